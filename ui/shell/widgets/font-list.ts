// What the font picker shows and decides, apart from the page: the filtered
// list, highlight moves and what a pick, Enter or leaving the field means.

/** Index of the name equal to `name` ignoring case, or -1. */
export function indexIgnoringCase(names: readonly string[], name: string): number {
  const wanted = name.toLowerCase();
  return names.findIndex((n) => n.toLowerCase() === wanted);
}

/**
 * The names on offer. While filtering with a non-blank text: those that begin
 * with it, then those that contain it elsewhere, each in the given order.
 */
export function shownFonts(fonts: readonly string[], text: string, filtering: boolean): string[] {
  if (!filtering || text.trim() === '') return [...fonts];
  const needle = text.toLowerCase();
  const starts: string[] = [];
  const inside: string[] = [];
  for (const name of fonts) {
    const at = name.toLowerCase().indexOf(needle);
    if (at === 0) starts.push(name);
    else if (at > 0) inside.push(name);
  }
  return starts.concat(inside);
}

/** The highlight after ↓ (+1) or ↑ (-1), stopping at the ends of the list. */
export function movedHighlight(current: number, step: 1 | -1, count: number): number {
  if (count === 0) return -1;
  if (current < 0) return step > 0 ? 0 : count - 1;
  return Math.min(count - 1, Math.max(0, current + step));
}

/** The name Enter picks: the highlighted entry while the list is open, else the typed text. */
export function enterChoice(open: boolean, highlighted: number, shown: readonly string[], text: string): string {
  if (open && highlighted >= 0 && highlighted < shown.length) return shown[highlighted];
  return text;
}

/** Whether picking `name` is a change worth reporting to the host. */
export function isNewPick(name: string, value: string): boolean {
  const trimmed = name.trim();
  return trimmed !== '' && trimmed.toLowerCase() !== value.trim().toLowerCase();
}

/**
 * Leaving the field: with the list open and a non-blank typed text, the name
 * to pick (a listed family matching the text, else the text); otherwise null,
 * meaning close and put the value back.
 */
export function leaveChoice(open: boolean, typed: boolean, text: string, fonts: readonly string[]): string | null {
  if (!open || !typed || text.trim() === '') return null;
  const at = indexIgnoringCase(fonts, text.trim());
  return at >= 0 ? fonts[at] : text;
}

/** A CSS font-family value that shows the entry in its own face. */
export function faceOf(name: string): string {
  return `"${name.replace(/["\\]/g, (c) => `\\${c}`)}", sans-serif`;
}
