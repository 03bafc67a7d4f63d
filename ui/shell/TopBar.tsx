// The bar over every application: back to the start screen, the file
// commands, undo and redo, the title and the theme switch.
import type { ComponentChildren } from 'preact';
import { Mark } from './mark';
import type { AppId } from './routing';
import { APP_NAME } from './routing';
import { shortTitle, titleStore } from './platform';
import { theme } from './theme';

export type TopBarAction = 'home' | 'new' | 'open' | 'save' | 'saveAs' | 'history' | 'print' | 'undo' | 'redo' | 'theme';

export interface TopBarProps {
  app: AppId;
  noun: string;
  loaded: boolean;
  offerNew: boolean;
  offerPrint: boolean;
  canUndo: boolean;
  canRedo: boolean;
  children?: ComponentChildren;
  onaction(action: TopBarAction): void;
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
      <button type="button" title="Undo (Ctrl+Z)" disabled={!p.canUndo} onClick={act('undo')}>Undo</button>
      <button type="button" title="Redo (Ctrl+Y)" disabled={!p.canRedo} onClick={act('redo')}>Redo</button>
      {p.children}
      <span class="title">{shortTitle(titleStore.value.text)}</span>
      <button type="button" title={`Light or dark: now ${theme.value}. Click to change.`} onClick={act('theme')}>
        Theme
      </button>
    </header>
  );
}
