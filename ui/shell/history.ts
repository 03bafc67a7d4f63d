// The version store: one index per history key, kept through the Platform's
// history operations, with the pruning rules that keep it small.
import type { Platform } from './platform';
import type { AppId } from './routing';
import { baseName, extensionOf, lastPathPart } from './routing';
import { contentHash } from './hash';

export type VersionKind = 'opened' | 'outside' | 'save' | 'auto' | 'named' | 'restore';

export interface VersionRecord {
  id: string;
  time: number;
  kind: VersionKind;
  label: string;
  words: number;
  size: number;
  hash: string;
  /** Extension of the stored bytes (a Write file in another format is stored as DOCX). */
  format?: string;
}

export interface DocMeta {
  name: string;
  path?: string;
  app: AppId;
}

export interface VersionIndex {
  v: 2;
  meta?: DocMeta;
  versions: VersionRecord[];
}

export interface SafetySettings {
  history: boolean;
  recovery: boolean;
  keepDiscarded: boolean;
  days: number;
}

export const DEFAULT_SAFETY: SafetySettings = { history: true, recovery: true, keepDiscarded: true, days: 365 };

export type Prefs = Pick<Storage, 'getItem' | 'setItem'>;

/** Local storage where there is one; tests and odd hosts get a private map. */
export function pagePrefs(): Prefs {
  try {
    if (globalThis.localStorage) return globalThis.localStorage;
  } catch {
    // Storage refused (private modes): fall through.
  }
  const map = new Map<string, string>();
  return { getItem: (k) => map.get(k) ?? null, setItem: (k, v) => void map.set(k, v) };
}

export function readSafety(prefs: Prefs): SafetySettings {
  try {
    const stored = JSON.parse(prefs.getItem('vaxo-safety') ?? '{}') as Partial<SafetySettings>;
    return { ...DEFAULT_SAFETY, ...(stored && typeof stored === 'object' ? stored : {}) };
  } catch {
    return { ...DEFAULT_SAFETY };
  }
}

export const DAY_MS = 86_400_000;
export const SIZE_CAP = 419_430_400;
const RECENT_KEEP = 150;

/**
 * The history key: "file:" and the lower-cased path, else "unsaved:" and the
 * name. A new document carries a draft id after its name, so two untitled
 * "Document1.docx" drafts never share one history.
 */
export function historyKey(path: string | undefined, name: string, draft?: string | null): string {
  if (path) return 'file:' + path.toLowerCase();
  return 'unsaved:' + name + (draft ? '#' + draft : '');
}

export function randomBase36(count: number, random: () => number = Math.random): string {
  let text = '';
  for (let i = 0; i < count; i++) text += Math.floor(random() * 36).toString(36);
  return text;
}

export function versionLabel(v: Pick<VersionRecord, 'label' | 'kind'>): string {
  if (v.label) return v.label;
  const labels: Record<string, string> = {
    save: 'Saved',
    auto: 'Autosaved',
    named: 'Version',
    restore: 'Before restore',
    opened: 'As first opened here',
    outside: 'Changed by another program',
  };
  return labels[v.kind] ?? 'Version';
}

/** Parses an index; a bare array is a version list without meta, and anything unreadable is empty. */
export function parseIndex(text: string | null): VersionIndex {
  if (!text) return { v: 2, versions: [] };
  try {
    const value = JSON.parse(text) as unknown;
    if (Array.isArray(value)) return { v: 2, versions: sortVersions(value as VersionRecord[]) };
    if (value && typeof value === 'object' && Array.isArray((value as VersionIndex).versions)) {
      const index = value as VersionIndex;
      return { v: 2, ...(index.meta ? { meta: index.meta } : {}), versions: sortVersions(index.versions) };
    }
  } catch {
    // Unreadable: start again.
  }
  return { v: 2, versions: [] };
}

function sortVersions(list: VersionRecord[]): VersionRecord[] {
  return list.filter((v) => v && typeof v.id === 'string').sort((a, b) => b.time - a.time);
}

function localDayBucket(time: number): string {
  const d = new Date(time);
  return `d${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
}

function localMonthBucket(time: number): string {
  const d = new Date(time);
  return `m${d.getFullYear()}-${d.getMonth()}`;
}

/** The versions to delete, from a list sorted newest first. */
export function pruneVersions(versions: VersionRecord[], now: number, days: number): VersionRecord[] {
  const firstOpened = [...versions].reverse().find((v) => v.kind === 'opened');
  const candidates = versions.filter((v) => v.kind !== 'named' && !v.label && v !== firstOpened);
  const pruned = new Set<VersionRecord>();
  const seen = new Set<string>();
  let recent = 0;
  for (const v of candidates) {
    const age = now - v.time;
    if (days > 0 && age > days * DAY_MS) {
      pruned.add(v);
    } else if (age <= 2 * DAY_MS) {
      recent += 1;
      if (recent > RECENT_KEEP) pruned.add(v);
    } else {
      const bucket = age <= 30 * DAY_MS ? localDayBucket(v.time) : localMonthBucket(v.time);
      if (seen.has(bucket)) pruned.add(v);
      else seen.add(bucket);
    }
  }
  const left = candidates.filter((v) => !pruned.has(v));
  let total = left.reduce((sum, v) => sum + v.size, 0);
  // Oldest first, but never below five.
  while (total > SIZE_CAP && left.length > 5) {
    const oldest = left.pop()!;
    total -= oldest.size;
    pruned.add(oldest);
  }
  return versions.filter((v) => pruned.has(v));
}

export interface StoreContext {
  platform: Platform;
  prefs: Prefs;
  now: () => number;
  random?: () => number;
}

export async function readIndex(platform: Platform, key: string): Promise<VersionIndex> {
  try {
    return parseIndex(await platform.historyIndex(key));
  } catch {
    return { v: 2, versions: [] };
  }
}

export async function writeIndex(platform: Platform, key: string, index: VersionIndex): Promise<void> {
  await platform.historyWriteIndex(key, JSON.stringify(index));
}

export async function privateHashes(prefs: Prefs): Promise<string[]> {
  try {
    const list = JSON.parse(prefs.getItem('vaxo-private') ?? '[]') as unknown;
    return Array.isArray(list) ? list.filter((x): x is string => typeof x === 'string') : [];
  } catch {
    return [];
  }
}

export async function isPrivate(prefs: Prefs, key: string): Promise<boolean> {
  const list = await privateHashes(prefs);
  return list.length > 0 && list.includes(await contentHash(new TextEncoder().encode(key)));
}

export async function setPrivate(ctx: StoreContext, key: string, makePrivate: boolean): Promise<void> {
  const hash = await contentHash(new TextEncoder().encode(key));
  const list = (await privateHashes(ctx.prefs)).filter((h) => h !== hash);
  if (makePrivate) list.push(hash);
  ctx.prefs.setItem('vaxo-private', JSON.stringify(list.slice(-2000)));
  if (makePrivate) await ctx.platform.historyDrop(key);
}

/** Stores one version and prunes; answers the record, or null when nothing was stored. */
export async function storeVersion(
  ctx: StoreContext,
  key: string,
  bytes: Uint8Array,
  kind: VersionKind,
  words: number,
  label: string,
  meta: DocMeta | undefined,
  format?: string,
): Promise<VersionRecord | null> {
  const settings = readSafety(ctx.prefs);
  if (!settings.history || (await isPrivate(ctx.prefs, key))) return null;
  const index = await readIndex(ctx.platform, key);
  const hash = await contentHash(bytes);
  if (kind !== 'named' && index.versions[0]?.hash === hash) return null;
  if (kind === 'opened' && index.versions.some((v) => v.hash === hash)) return null;
  if (kind === 'opened' && index.versions.length > 0) kind = 'outside';
  const time = ctx.now();
  const record: VersionRecord = {
    id: `${time.toString(36)}-${randomBase36(4, ctx.random)}`,
    time,
    kind,
    label,
    words,
    size: bytes.length,
    hash,
    ...(format ? { format } : {}),
  };
  await ctx.platform.historyPut(key, record.id, bytes);
  index.versions.unshift(record);
  if (meta) index.meta = meta;
  for (const old of pruneVersions(index.versions, time, settings.days)) {
    await ctx.platform.historyDelete(key, old.id);
    index.versions.splice(index.versions.indexOf(old), 1);
  }
  await writeIndex(ctx.platform, key, index);
  return record;
}

/** Carries an untitled document's versions over to the key it has now that it was saved. */
export async function moveHistory(platform: Platform, from: string, to: string): Promise<void> {
  if (from === to) return;
  const old = await readIndex(platform, from);
  if (old.versions.length === 0) return;
  const target = await readIndex(platform, to);
  const have = new Set(target.versions.map((v) => v.id));
  for (const v of old.versions) {
    const bytes = await platform.historyGet(from, v.id);
    if (!bytes) continue;
    await platform.historyPut(to, v.id, bytes);
    if (!have.has(v.id)) target.versions.push(v);
  }
  const meta = target.meta ?? old.meta;
  await writeIndex(platform, to, {
    v: 2,
    ...(meta ? { meta } : {}),
    versions: target.versions.sort((a, b) => b.time - a.time),
  });
  await platform.historyDrop(from);
}

/**
 * The name of a copy made from a stored version: its extension is the format
 * that was stored, which for a Write file kept in another format is DOCX.
 */
export function historyCopyName(name: string, storedFormat?: string): string {
  const ext = storedFormat || extensionOf(name);
  const base = extensionOf(name) ? baseName(name) : name;
  return ext ? `${base} (from history).${ext}` : `${name} (from history)`;
}

export interface HistoryFile {
  key: string;
  name: string;
  path?: string;
  app?: AppId;
  count: number;
  size: number;
  newest: VersionRecord;
}

export async function listHistoryFiles(platform: Platform): Promise<HistoryFile[]> {
  const files: HistoryFile[] = [];
  for (const [key, text] of await platform.historyAll()) {
    const isFile = key.startsWith('file:');
    if (!isFile && !key.startsWith('unsaved:')) continue;
    const index = parseIndex(text);
    if (index.versions.length === 0) continue;
    const path = index.meta?.path ?? (isFile ? key.slice(5) : undefined);
    const name = index.meta?.name ?? (path ? lastPathPart(path) : key.slice(8));
    files.push({
      key,
      name,
      ...(path ? { path } : {}),
      ...(index.meta?.app ? { app: index.meta.app } : {}),
      count: index.versions.length,
      size: index.versions.reduce((s, v) => s + v.size, 0),
      newest: index.versions[0]!,
    });
  }
  return files.sort((a, b) => b.newest.time - a.newest.time);
}
