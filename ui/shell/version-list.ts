// What the version-history panels show and do with the stored versions:
// day headings, the two-version selection, copy names, renaming and deleting.
import type { Platform } from './platform';
import { readIndex, writeIndex, type VersionRecord } from './history';
import { baseName, extensionOf } from './routing';

const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

function midnight(d: Date): number {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/** The heading of the day a version belongs to, in local time. */
export function dayHeading(time: number, now: number): string {
  const d = new Date(time);
  const today = new Date(now);
  const days = Math.round((midnight(today) - midnight(d)) / 86_400_000);
  if (days <= 0) return 'Today';
  if (days === 1) return 'Yesterday';
  const text = `${WEEKDAYS[d.getDay()]}, ${MONTHS[d.getMonth()]} ${d.getDate()}`;
  return d.getFullYear() === today.getFullYear() ? text : `${text}, ${d.getFullYear()}`;
}

/** Versions (newest first) under their day headings, in order. */
export function groupByDay(versions: readonly VersionRecord[], now: number): Array<{ day: string; versions: VersionRecord[] }> {
  const groups: Array<{ day: string; versions: VersionRecord[] }> = [];
  for (const v of versions) {
    const day = dayHeading(v.time, now);
    const last = groups[groups.length - 1];
    if (last && last.day === day) last.versions.push(v);
    else groups.push({ day, versions: [v] });
  }
  return groups;
}

/**
 * The selection after a click: a plain click selects just that version; with
 * Ctrl, Shift or Meta it is added or removed, and at most two stay (the
 * earliest picked one gives way).
 */
export function clickSelection(selected: readonly string[], id: string, additive: boolean): string[] {
  if (!additive) return [id];
  if (selected.includes(id)) return selected.filter((s) => s !== id);
  return [...selected, id].slice(-2);
}

function two(n: number): string {
  return String(n).padStart(2, '0');
}

/** "<base> (<YYYY-MM-DD HH.MM>).<ext>": a copy of a version saved beside the file. */
export function versionCopyName(name: string, time: number, ext: string): string {
  const d = new Date(time);
  const stamp = `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}.${two(d.getMinutes())}`;
  const base = extensionOf(name) ? baseName(name) : name;
  return `${base} (${stamp}).${ext}`;
}

/** The size a Write version shows: its word count, else kilobytes (at least 1). */
export function versionAmount(v: Pick<VersionRecord, 'words' | 'size'>): string {
  if (v.words > 0) return `${v.words} ${v.words === 1 ? 'word' : 'words'}`;
  return `${Math.max(1, Math.round(v.size / 1024))} KB`;
}

/** A short local date and time, for naming a version in messages and compare titles. */
export function shortWhen(time: number): string {
  const d = new Date(time);
  return `${d.getDate()} ${MONTHS[d.getMonth()].slice(0, 3)} ${d.getFullYear()}, ${d.getHours()}:${two(d.getMinutes())}`;
}

export async function renameVersion(platform: Platform, key: string, id: string, label: string): Promise<void> {
  const index = await readIndex(platform, key);
  const v = index.versions.find((x) => x.id === id);
  if (!v) return;
  v.label = label.trim();
  await writeIndex(platform, key, index);
}

export async function deleteVersion(platform: Platform, key: string, id: string): Promise<void> {
  const index = await readIndex(platform, key);
  const at = index.versions.findIndex((x) => x.id === id);
  if (at < 0) return;
  index.versions.splice(at, 1);
  await platform.historyDelete(key, id);
  await writeIndex(platform, key, index);
}
