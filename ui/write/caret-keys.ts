// Keys that move the caret, as the engine's move_caret names them.

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey?: boolean;
  altKey: boolean;
}

const PLAIN: Record<string, string> = {
  ArrowLeft: 'left',
  ArrowRight: 'right',
  ArrowUp: 'up',
  ArrowDown: 'down',
  Home: 'home',
  End: 'end',
  PageUp: 'pageUp',
  PageDown: 'pageDown',
};

const WITH_CTRL: Record<string, string> = {
  ArrowLeft: 'wordLeft',
  ArrowRight: 'wordRight',
  ArrowUp: 'paraUp',
  ArrowDown: 'paraDown',
  Home: 'docStart',
  End: 'docEnd',
  PageUp: 'pageUp',
  PageDown: 'pageDown',
};

/** The caret unit for a key press, or null when the key is not a caret key (Alt turns them all off). */
export function caretUnit(event: KeyLike): string | null {
  if (event.altKey) return null;
  const table = event.ctrlKey || event.metaKey ? WITH_CTRL : PLAIN;
  return table[event.key] ?? null;
}
