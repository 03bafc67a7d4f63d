/** What Pendra says when it kept unsaved work from a crash. */
export function crashText(count: number): string {
  return count === 1
    ? 'Pendra closed unexpectedly last time and kept a file with unsaved work.'
    : `Pendra closed unexpectedly last time and kept ${count} files with unsaved work.`;
}
