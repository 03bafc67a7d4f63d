// The browser platform's history store over an in-memory IndexedDB.
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { beforeAll, describe, expect, it } from 'vitest';
import { listHistoryFiles, moveHistory, readIndex, storeVersion } from './history';
import { memoryPrefs } from './fake-platform';
import { createWebHistory, createWebPlatform } from './web-platform';

beforeAll(() => {
  // The store builds key ranges through the global, as in a page.
  globalThis.IDBKeyRange ??= IDBKeyRange as unknown as typeof globalThis.IDBKeyRange;
});

const bytes = (...b: number[]) => new Uint8Array(b);
const fresh = () => createWebPlatform(new IDBFactory() as unknown as globalThis.IDBFactory);

describe('the history store in IndexedDB', () => {
  it.each([
    ['a plain path key', 'file:/home/ana/plan.docx'],
    ['an untitled draft key', 'unsaved:Document1.docx#k3j2h1g0'],
    ['a key with spaces and non-Latin letters', 'file:/home/ana/Отчёт 2026 (final).docx'],
    ['a recovery slot', 'recovery:mj3k2a8xq1z9'],
  ])('keeps the index and bytes of %s apart from every other key', async (_what, key) => {
    const platform = fresh();
    await platform.historyWriteIndex(key, '{"v":2,"versions":[]}');
    await platform.historyPut(key, 'v1', bytes(1, 2, 3));
    await platform.historyPut(`${key}x`, 'v1', bytes(9));
    await expect(platform.historyIndex(key)).resolves.toBe('{"v":2,"versions":[]}');
    await expect(platform.historyGet(key, 'v1')).resolves.toEqual(bytes(1, 2, 3));
    await expect(platform.historyGet(key, 'v2')).resolves.toBeNull();
    await expect(platform.historyIndex(`${key}x`)).resolves.toBeNull();
  });

  it('stores a view of a larger buffer as just its own bytes', async () => {
    const platform = fresh();
    const whole = bytes(0, 1, 2, 3, 4, 5);
    await platform.historyPut('file:/a', 'v', whole.subarray(2, 4));
    const back = await platform.historyGet('file:/a', 'v');
    expect(back && [...back]).toEqual([2, 3]);
  });

  it('drops one key entirely, leaving keys that merely start the same', async () => {
    const platform = fresh();
    for (const key of ['file:/a', 'file:/a.docx', 'file:/a/b']) {
      await platform.historyWriteIndex(key, `{"v":2,"versions":[],"k":"${key}"}`);
      await platform.historyPut(key, 'v1', bytes(1));
    }
    await platform.historyDrop('file:/a');
    await expect(platform.historyIndex('file:/a')).resolves.toBeNull();
    await expect(platform.historyGet('file:/a', 'v1')).resolves.toBeNull();
    expect((await platform.historyAll()).map(([k]) => k).sort()).toEqual(['file:/a.docx', 'file:/a/b']);
    await expect(platform.historyGet('file:/a.docx', 'v1')).resolves.toEqual(bytes(1));
  });

  it('lists indexes only, and deletes single versions', async () => {
    const platform = fresh();
    await platform.historyWriteIndex('file:/x', '{}');
    await platform.historyPut('file:/x', 'v1', bytes(1));
    await platform.historyPut('file:/x', 'v2', bytes(2));
    await platform.historyDelete('file:/x', 'v1');
    await expect(platform.historyAll()).resolves.toEqual([['file:/x', '{}']]);
    await expect(platform.historyGet('file:/x', 'v1')).resolves.toBeNull();
    await expect(platform.historyGet('file:/x', 'v2')).resolves.toEqual(bytes(2));
  });

  it('answers null for a value that is not bytes, as a damaged store would hold', async () => {
    const factory = new IDBFactory() as unknown as globalThis.IDBFactory;
    const raw = createWebHistory(factory);
    await raw.put('file:/x\nv1', 'not bytes');
    const platform = createWebPlatform(factory);
    await expect(platform.historyGet('file:/x', 'v1')).resolves.toBeNull();
    await raw.put('file:/x\nindex', bytes(1) as unknown as string);
    await expect(platform.historyIndex('file:/x')).resolves.toBeNull();
  });

  it('carries the versions, the move and the file list through the real store', async () => {
    const platform = fresh();
    let now = Date.UTC(2026, 11, 17, 12);
    const ctx = { platform, prefs: memoryPrefs(), now: () => now, random: () => 0.5 };
    await storeVersion(ctx, 'unsaved:Doc.docx#a', bytes(1), 'save', 2, '', { name: 'Doc.docx', app: 'write' });
    now += 60_000;
    await storeVersion(ctx, 'unsaved:Doc.docx#a', bytes(2), 'save', 3, '', { name: 'Doc.docx', app: 'write' });
    await moveHistory(platform, 'unsaved:Doc.docx#a', 'file:/home/ana/doc.docx');

    const index = await readIndex(platform, 'file:/home/ana/doc.docx');
    expect(index.versions.map((v) => v.size)).toEqual([1, 1]);
    expect(await platform.historyGet('file:/home/ana/doc.docx', index.versions[0].id)).toEqual(bytes(2));
    await expect(platform.historyIndex('unsaved:Doc.docx#a')).resolves.toBeNull();
    const files = await listHistoryFiles(platform);
    expect(files.map((f) => [f.key, f.count])).toEqual([['file:/home/ana/doc.docx', 2]]);
  });
});
