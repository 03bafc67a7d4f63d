// The font picker of the tool bars: a combo box over the host's family names.
// It never talks to an engine; the host hears about a choice through onpick.
import { useEffect, useId, useRef, useState } from 'preact/hooks';
import { enterChoice, faceOf, indexIgnoringCase, isNewPick, leaveChoice, movedHighlight, shownFonts } from './font-list';

export interface FontPickerProps {
  value: string;
  fonts: readonly string[];
  disabled?: boolean;
  width?: number;
  onpick(name: string): void;
  oncancel?(): void;
}

interface PickerState {
  text: string;
  open: boolean;
  typed: boolean;
  highlighted: number;
}

export function FontPicker({ value, fonts, disabled = false, width = 160, onpick, oncancel }: FontPickerProps) {
  const listId = useId();
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  // Kept in a ref as well, so key and blur handlers fired in one turn see each other's changes.
  const state = useRef<PickerState>({ text: value, open: false, typed: false, highlighted: -1 });
  const [, redraw] = useState(0);
  const scrollTo = useRef<'middle' | 'nearest' | null>(null);

  const update = (change: Partial<PickerState>) => {
    state.current = { ...state.current, ...change };
    redraw((n) => n + 1);
  };

  // While closed the field follows the value the host gives.
  useEffect(() => {
    if (!state.current.open) update({ text: value });
  }, [value]);

  const s = state.current;
  const shown = shownFonts(fonts, s.text, s.typed);

  useEffect(() => {
    const where = scrollTo.current;
    scrollTo.current = null;
    if (!where || !list.current || s.highlighted < 0) return;
    const item = list.current.children[s.highlighted] as HTMLElement | undefined;
    item?.scrollIntoView?.({ block: where === 'middle' ? 'center' : 'nearest' });
  });

  const open = () => {
    if (disabled || state.current.open) return;
    scrollTo.current = 'middle';
    update({ open: true, typed: false, highlighted: indexIgnoringCase(fonts, value) });
  };

  const leave = () => {
    field.current?.blur();
  };

  const pick = (name: string) => {
    update({ open: false, typed: false, highlighted: -1, text: value });
    if (isNewPick(name, value)) {
      const chosen = name.trim();
      update({ text: chosen });
      onpick(chosen);
    }
    leave();
  };

  const cancel = () => {
    update({ open: false, typed: false, highlighted: -1, text: value });
    leave();
    oncancel?.();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const now = state.current;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (!now.open) return open();
      const rows = shownFonts(fonts, now.text, now.typed);
      scrollTo.current = 'nearest';
      update({ highlighted: movedHighlight(now.highlighted, e.key === 'ArrowDown' ? 1 : -1, rows.length) });
    } else if (e.key === 'Enter') {
      e.preventDefault();
      pick(enterChoice(now.open, now.highlighted, shownFonts(fonts, now.text, now.typed), now.text));
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      cancel();
    }
  };

  const onInput = (e: Event) => {
    if (disabled) return;
    const text = (e.currentTarget as HTMLInputElement).value;
    scrollTo.current = 'nearest';
    update({ text, open: true, typed: true, highlighted: shownFonts(fonts, text, true).length > 0 ? 0 : -1 });
  };

  const onBlur = () => {
    const now = state.current;
    if (!now.open) return;
    const choice = leaveChoice(now.open, now.typed, now.text, fonts);
    if (choice !== null) pick(choice);
    else update({ open: false, typed: false, highlighted: -1, text: value });
  };

  const onArrow = (e: MouseEvent) => {
    e.preventDefault();
    if (disabled) return;
    if (state.current.open) update({ open: false, typed: false, highlighted: -1, text: value });
    else field.current?.focus();
  };

  const optionId = (i: number) => `${listId}-${i}`;
  return (
    <div class="font-picker" style={{ width: `${width}px` }}>
      <input
        ref={field}
        type="text"
        role="combobox"
        title="Font"
        aria-label="Font"
        aria-controls={listId}
        aria-expanded={s.open}
        aria-autocomplete="none"
        aria-activedescendant={s.open && s.highlighted >= 0 ? optionId(s.highlighted) : undefined}
        autocomplete="off"
        spellcheck={false}
        disabled={disabled}
        value={s.text}
        onFocus={(e) => {
          (e.currentTarget as HTMLInputElement).select();
          open();
        }}
        onMouseDown={() => {
          if (document.activeElement === field.current) open();
        }}
        onInput={onInput}
        onKeyDown={onKeyDown}
        onBlur={onBlur}
      />
      <button type="button" class="font-picker-arrow" tabIndex={-1} aria-label="Show all fonts" disabled={disabled} onMouseDown={onArrow}>
        ▾
      </button>
      <ul id={listId} ref={list} role="listbox" aria-label="Fonts" class="font-picker-list" hidden={!s.open}>
        {s.open &&
          shown.map((name, i) => (
            <li
              key={name}
              id={optionId(i)}
              role="option"
              aria-selected={i === s.highlighted}
              style={{ fontFamily: faceOf(name) }}
              onMouseDown={(e) => {
                e.preventDefault();
                pick(name);
              }}
            >
              {name}
            </li>
          ))}
        {s.open && shown.length === 0 && (
          <li class="font-picker-empty" role="option" aria-selected={false} aria-disabled="true">
            No font with that name. Press Enter to use it anyway.
          </li>
        )}
      </ul>
    </div>
  );
}
