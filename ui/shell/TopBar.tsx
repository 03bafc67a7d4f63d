// The bar over every application: back to the start screen, the file
// commands, undo and redo, the title and the theme switch.
import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Mark } from './mark';
import type { AppId } from './routing';
import { APP_NAME } from './routing';
import { shortTitle, titleStore } from './platform';
import { theme } from './theme';

export type TopBarAction = 'home' | 'new' | 'open' | 'save' | 'saveAs' | 'history' | 'print' | 'undo' | 'redo' | 'theme';

/** One entry of the "More" menu; its action goes to onaction like the bar's own. */
export interface MoreEntry {
  action: string;
  label: string;
  key?: string;
}

/** The "More" entries each application offers. */
export const MORE_ENTRIES: Record<AppId, MoreEntry[]> = {
  write: [
    { action: 'exportPdf', label: 'Export as PDF…' },
    { action: 'pageSetup', label: 'Page setup…' },
    { action: 'compare', label: 'Compare with another file…' },
  ],
  sheets: [
    { action: 'exportPdf', label: 'Save as PDF…' },
    { action: 'exportCsv', label: 'Save this sheet as CSV…' },
  ],
  slides: [
    { action: 'exportPdf', label: 'Save as PDF…' },
    { action: 'saveOdp', label: 'Save as OpenDocument (.odp)…' },
    { action: 'slidePicture', label: 'Save this slide as a picture…' },
    { action: 'allPictures', label: 'Save every slide as a picture…' },
  ],
  pdf: [{ action: 'copyWithPassword', label: 'Save a copy that needs a password…' }],
};

/** The PDF application's entries for a file that was opened with a password. */
export const PDF_SECRET_ENTRIES: MoreEntry[] = [
  { action: 'copyNewPassword', label: 'Save a copy with a new password…' },
  { action: 'copyNoPassword', label: 'Save a copy without the password…' },
];

export interface TopBarProps {
  app: AppId;
  noun: string;
  loaded: boolean;
  offerNew: boolean;
  offerPrint: boolean;
  canUndo: boolean;
  canRedo: boolean;
  more?: MoreEntry[];
  children?: ComponentChildren;
  /** Controls after the title, on the right. */
  right?: ComponentChildren;
  onaction(action: TopBarAction | string): void;
}

function MoreMenu({ noun, entries, disabled, onaction }: { noun: string; entries: MoreEntry[]; disabled: boolean; onaction(action: string): void }) {
  const [open, setOpen] = useState(false);
  const holder = useRef<HTMLSpanElement>(null);
  const button = useRef<HTMLButtonElement>(null);

  // Attached as the menu is drawn, so that a quick press outside right
  // after opening it already closes it.
  useLayoutEffect(() => {
    if (!open) return;
    // A press anywhere outside the menu closes it.
    const outside = (e: MouseEvent) => {
      if (!holder.current?.contains(e.target as Node)) setOpen(false);
    };
    // Escape closes it wherever the focus went meanwhile.
    const escape = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      setOpen(false);
      button.current?.focus();
    };
    document.addEventListener('mousedown', outside);
    document.addEventListener('keydown', escape, true);
    holder.current?.querySelector<HTMLElement>('[role=menuitem]')?.focus();
    return () => {
      document.removeEventListener('mousedown', outside);
      document.removeEventListener('keydown', escape, true);
    };
  }, [open]);

  const close = () => {
    setOpen(false);
    button.current?.focus();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const items = [...(holder.current?.querySelectorAll<HTMLElement>('[role=menuitem]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      items[(at + step + items.length) % items.length]?.focus();
    } else if (e.key === 'Tab') {
      setOpen(false);
    }
  };

  return (
    <span class="more" ref={holder} onKeyDown={open ? onKeyDown : undefined}>
      <button
        type="button"
        ref={button}
        title={`More to do with this ${noun}`}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => setOpen(!open)}
      >
        More
      </button>
      {open && (
        <div class="more-menu" role="menu" aria-label="More">
          {entries.map((entry) => (
            <button
              key={entry.action}
              type="button"
              role="menuitem"
              tabIndex={-1}
              onClick={() => {
                close();
                onaction(entry.action);
              }}
            >
              <span>{entry.label}</span>
              {entry.key && <span class="key">{entry.key}</span>}
            </button>
          ))}
        </div>
      )}
    </span>
  );
}

export function TopBar(p: TopBarProps) {
  const act = (action: TopBarAction) => () => p.onaction(action);
  return (
    <header class="topbar">
      <button type="button" class="brand" title="Pendra Office: back to all the apps" onClick={act('home')}>
        <Mark app={p.app} size={26} />
        <span>Pendra Office</span>
      </button>
      <span class="appname" aria-hidden="true">→ {APP_NAME[p.app].split(' ').slice(1).join(' ')}</span>
      {p.offerNew && (
        <button type="button" title={`New ${p.noun} (Ctrl+N)`} onClick={act('new')}>New</button>
      )}
      <button type="button" title="Open a file (Ctrl+O)" onClick={act('open')}>Open</button>
      <button type="button" title="Save (Ctrl+S)" disabled={!p.loaded} onClick={act('save')}>Save</button>
      <button type="button" title="Save under another name or kind (Ctrl+Shift+S)" disabled={!p.loaded} onClick={act('saveAs')}>
        Save as
      </button>
      <button type="button" title={`Earlier versions of this ${p.noun}: look, restore, save a copy`} disabled={!p.loaded} onClick={act('history')}>
        History
      </button>
      {p.offerPrint && (
        <button type="button" title="Print (Ctrl+P)" disabled={!p.loaded} onClick={act('print')}>Print</button>
      )}
      {p.more && p.more.length > 0 && <MoreMenu noun={p.noun} entries={p.more} disabled={!p.loaded} onaction={p.onaction} />}
      <button type="button" title="Undo (Ctrl+Z)" disabled={!p.canUndo} onClick={act('undo')}>Undo</button>
      <button type="button" title="Redo (Ctrl+Y)" disabled={!p.canRedo} onClick={act('redo')}>Redo</button>
      {p.children}
      <span class="title">{shortTitle(titleStore.value.text)}</span>
      {p.right}
      <button type="button" title={`Light or dark: now ${theme.value}. Click to change.`} onClick={act('theme')}>
        Theme
      </button>
    </header>
  );
}
