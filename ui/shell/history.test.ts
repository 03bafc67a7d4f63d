import { describe, expect, it } from 'vitest';
import {
  DAY_MS,
  SIZE_CAP,
  type VersionRecord,
  historyCopyName,
  historyKey,
  listHistoryFiles,
  moveHistory,
  parseIndex,
  pruneVersions,
  readIndex,
  setPrivate,
  storeVersion,
} from './history';
import { fakePlatform, memoryPrefs } from './fake-platform';

const NOW = new Date(2026, 5, 15, 12, 0, 0).getTime();
const HOUR = 3_600_000;

function version(id: string, ageMs: number, extra: Partial<VersionRecord> = {}): VersionRecord {
  return { id, time: NOW - ageMs, kind: 'auto', label: '', words: 0, size: 10, hash: id, ...extra };
}

const ids = (list: VersionRecord[]) => list.map((v) => v.id);

describe('pruning', () => {
  it('keeps the newest 150 unnamed versions of the last two days', () => {
    const list = Array.from({ length: 160 }, (_, i) => version(`r${i}`, i * 60_000));
    expect(ids(pruneVersions(list, NOW, 365))).toEqual(Array.from({ length: 10 }, (_, i) => `r${150 + i}`));
  });

  it('keeps the newest of each day for a month, then the newest of each month', () => {
    const list = [
      version('day5-late', 5 * DAY_MS - 2 * HOUR),
      version('day5-early', 5 * DAY_MS + 1 * HOUR),
      version('day6', 6 * DAY_MS),
      version('old-a', 60 * DAY_MS),
      version('old-b', 60 * DAY_MS + HOUR),
    ];
    expect(ids(pruneVersions(list, NOW, 365))).toEqual(['day5-early', 'old-b']);
  });

  it('deletes unnamed versions older than the days setting, never with 0', () => {
    const list = [version('young', DAY_MS), version('ancient', 400 * DAY_MS)];
    expect(ids(pruneVersions(list, NOW, 365))).toEqual(['ancient']);
    expect(ids(pruneVersions(list, NOW, 0))).toEqual([]);
  });

  it('never prunes named, labelled or the first opened version, even over the size cap', () => {
    const big = SIZE_CAP / 2;
    const list = [
      version('a1', 1 * HOUR, { size: big }),
      version('a2', 2 * HOUR, { size: big }),
      version('a3', 3 * HOUR, { size: big }),
      version('a4', 4 * HOUR, { size: 1 }),
      version('a5', 5 * HOUR, { size: 1 }),
      version('a6', 6 * HOUR, { size: 1 }),
      version('a7', 7 * HOUR, { size: big }),
      version('named', 8 * HOUR, { kind: 'named', size: SIZE_CAP * 2 }),
      version('labelled', 9 * HOUR, { kind: 'save', label: 'Final', size: SIZE_CAP }),
      version('later-open', 10 * HOUR, { kind: 'opened', size: 1 }),
      version('first', 400 * DAY_MS, { kind: 'opened', size: SIZE_CAP }),
    ];
    // Over 400 MiB: the oldest candidates go while more than five remain.
    expect(ids(pruneVersions(list, NOW, 365))).toEqual(['a6', 'a7', 'later-open']);
  });

  it('keeps at least five candidates whatever their size', () => {
    const list = Array.from({ length: 5 }, (_, i) => version(`b${i}`, i * HOUR, { size: SIZE_CAP }));
    expect(pruneVersions(list, NOW, 365)).toEqual([]);
  });
});

describe('storing versions', () => {
  const setup = (prefs = memoryPrefs()) => {
    const platform = fakePlatform();
    let now = NOW;
    const ctx = { platform, prefs, now: () => now, random: () => 0.5 };
    return { platform, ctx, advance: (ms: number) => (now += ms) };
  };
  const bytes = (...b: number[]) => new Uint8Array(b);

  it('stores a save once when nothing changed, but a named version every time', async () => {
    const { ctx, platform, advance } = setup();
    expect(await storeVersion(ctx, 'file:/a', bytes(1), 'save', 0, '', undefined)).not.toBeNull();
    advance(1000);
    expect(await storeVersion(ctx, 'file:/a', bytes(1), 'save', 0, '', undefined)).toBeNull();
    expect(await storeVersion(ctx, 'file:/a', bytes(1), 'named', 0, 'v1', undefined)).not.toBeNull();
    expect((await readIndex(platform, 'file:/a')).versions.map((v) => v.kind)).toEqual(['named', 'save']);
  });

  it('stores nothing when the same file is opened again, and an outside version when it changed', async () => {
    const { ctx, platform, advance } = setup();
    await storeVersion(ctx, 'file:/a', bytes(1), 'opened', 0, '', undefined);
    advance(1000);
    await storeVersion(ctx, 'file:/a', bytes(2), 'save', 0, '', undefined);
    advance(1000);
    expect(await storeVersion(ctx, 'file:/a', bytes(1), 'opened', 0, '', undefined)).toBeNull();
    const outside = await storeVersion(ctx, 'file:/a', bytes(3), 'opened', 0, '', undefined);
    expect(outside!.kind).toBe('outside');
    expect(platform.store.get(`file:/a\n${outside!.id}`)).toEqual(bytes(3));
  });

  it('keeps nothing with history off or for a private file', async () => {
    const off = setup(memoryPrefs({ 'vaxo-safety': '{"history":false}' }));
    expect(await storeVersion(off.ctx, 'file:/a', bytes(1), 'save', 0, '', undefined)).toBeNull();

    const priv = setup();
    await storeVersion(priv.ctx, 'file:/a', bytes(1), 'save', 0, '', undefined);
    await setPrivate(priv.ctx, 'file:/a', true);
    expect(priv.platform.store.size).toBe(0);
    expect(await storeVersion(priv.ctx, 'file:/a', bytes(2), 'save', 0, '', undefined)).toBeNull();
    await setPrivate(priv.ctx, 'file:/a', false);
    expect(await storeVersion(priv.ctx, 'file:/a', bytes(2), 'save', 0, '', undefined)).not.toBeNull();
  });

  it('moves an untitled history to the file key, merging and sorting, and drops the old key', async () => {
    const { ctx, platform, advance } = setup();
    await storeVersion(ctx, 'unsaved:Document1.docx#d1', bytes(1), 'auto', 0, '', { name: 'Document1.docx', app: 'write' });
    advance(1000);
    await storeVersion(ctx, 'file:/a.docx', bytes(2), 'save', 0, '', { name: 'a.docx', path: '/a.docx', app: 'write' });
    await moveHistory(platform, 'unsaved:Document1.docx#d1', 'file:/a.docx');
    const index = await readIndex(platform, 'file:/a.docx');
    expect(index.versions.map((v) => v.kind)).toEqual(['save', 'auto']);
    expect(index.meta).toEqual({ name: 'a.docx', path: '/a.docx', app: 'write' });
    for (const v of index.versions) expect(await platform.historyGet('file:/a.docx', v.id)).not.toBeNull();
    expect([...platform.store.keys()].some((k) => k.startsWith('unsaved:'))).toBe(false);
  });

  it('lists files with history, newest first, named from meta or key', async () => {
    const { ctx, platform, advance } = setup();
    await storeVersion(ctx, 'file:/docs/a.docx', bytes(1), 'save', 0, '', undefined);
    advance(1000);
    await storeVersion(ctx, 'unsaved:Draft.docx', bytes(2), 'save', 0, '', { name: 'Draft.docx', app: 'write' });
    await platform.historyWriteIndex('recovery:x', '{"slot":{}}');
    const files = await listHistoryFiles(platform);
    expect(files.map((f) => [f.name, f.path ?? null, f.count])).toEqual([
      ['Draft.docx', null, 1],
      ['a.docx', '/docs/a.docx', 1],
    ]);
  });
});

describe('history keys and names', () => {
  it.each([
    [['/Home/Me/A.DOCX', 'A.DOCX', null], 'file:/home/me/a.docx'],
    [[undefined, 'notes.docx', null], 'unsaved:notes.docx'],
    [[undefined, 'Document1.docx', 'k3'], 'unsaved:Document1.docx#k3'],
    [['/a.docx', 'a.docx', 'k3'], 'file:/a.docx'],
  ] as const)('%j gives %s', ([path, name, draft], key) => {
    expect(historyKey(path, name, draft)).toBe(key);
  });

  it.each([
    ['report.odt', 'docx', 'report (from history).docx'],
    ['report.docx', undefined, 'report (from history).docx'],
    ['README', undefined, 'README (from history)'],
  ])('a copy of %s stored as %s is named %s', (name, format, expected) => {
    expect(historyCopyName(name, format)).toBe(expected);
  });

  it.each([
    ['not json', 0],
    ['[{"id":"a","time":1},{"id":"b","time":2}]', 2],
    ['{"v":2,"versions":"no"}', 0],
  ])('reads index text %s as %i versions', (text, count) => {
    expect(parseIndex(text).versions).toHaveLength(count);
  });
});
