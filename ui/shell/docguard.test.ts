import { describe, expect, it, vi } from 'vitest';
import { AUTO_VERSION_MS, DocGuard } from './docguard';
import { fakePlatform, memoryPrefs } from './fake-platform';
import { readIndex } from './history';
import { type SlotLocks, type SlotRecord, listSlots, slotKey } from './recovery';

const START = Date.UTC(2026, 5, 15, 9);

/** A document, a fake clock and a guard over the fake platform. */
function setup(options: { prefs?: Record<string, string>; snapshotMs?: number; locks?: 'none' | 'real' } = {}) {
  const platform = fakePlatform();
  const prefs = memoryPrefs(options.prefs);
  const held = new Set<string>();
  const locks: SlotLocks = {
    async hold(name) {
      held.add(name);
      return () => held.delete(name);
    },
    held: async () => (options.locks === 'none' ? null : [...held]),
  };
  let now = START;
  const doc = { name: 'Document1.docx', path: undefined as string | undefined, dirty: false, stamp: 0, bytes: new Uint8Array([1]) };
  const guard = new DocGuard({
    platform,
    app: 'write',
    name: () => doc.name,
    path: () => doc.path,
    dirty: () => doc.dirty,
    stamp: () => doc.stamp,
    snapshot: () => {
      now += options.snapshotMs ?? 0;
      return doc.bytes;
    },
    clock: { now: () => now, every: () => () => {} },
    prefs,
    locks,
  });
  const edit = () => {
    doc.dirty = true;
    doc.stamp += 1;
    doc.bytes = new Uint8Array([doc.stamp, 7]);
  };
  const slot = (): SlotRecord | undefined => {
    const text = platform.store.get(slotKey(guard.slotId) + '\nindex');
    return typeof text === 'string' ? (JSON.parse(text) as { slot: SlotRecord }).slot : undefined;
  };
  return { platform, prefs, guard, doc, edit, slot, held, locks, advance: (ms: number) => (now += ms), now: () => now };
}

describe('recovery copies', () => {
  it('copies on the first tick with changes, then no sooner than the gap', async () => {
    const t = setup();
    await t.guard.opened(null);
    await t.guard.start();
    await t.guard.tick();
    expect(t.slot()).toBeUndefined();

    t.edit();
    t.advance(5_000);
    await t.guard.tick();
    expect(t.slot()).toMatchObject({ state: 'open', name: 'Document1.docx', app: 'write', size: 2, time: t.now() });
    const firstCopy = t.now();

    t.edit();
    t.advance(5_000);
    await t.guard.tick();
    expect(t.platform.store.get(slotKey(t.guard.slotId) + '\ndata')).toEqual(new Uint8Array([1, 7]));
    t.advance(5_000);
    await t.guard.tick();
    expect(t.platform.store.get(slotKey(t.guard.slotId) + '\ndata')).toEqual(new Uint8Array([2, 7]));
    expect(t.slot()!.time).toBe(firstCopy + 10_000);
  });

  it.each([
    [0, 10_000],
    [1_000, 25_000],
    [10_000, 120_000],
  ])('after a snapshot of %i ms waits %i ms before the next copy', async (snapshotMs, gap) => {
    const t = setup({ snapshotMs });
    await t.guard.opened(null);
    t.edit();
    await t.guard.tick();
    const copiedAt = t.now();
    t.edit();
    t.advance(gap - 1 - (t.now() - copiedAt));
    await t.guard.tick();
    expect(t.platform.store.get(slotKey(t.guard.slotId) + '\ndata')).toEqual(new Uint8Array([1, 7]));
    t.advance(1);
    await t.guard.tick();
    expect(t.platform.store.get(slotKey(t.guard.slotId) + '\ndata')).toEqual(new Uint8Array([2, 7]));
  });

  it('tries again on the next tick when a copy could not be written', async () => {
    const t = setup();
    await t.guard.opened(null);
    t.edit();
    t.platform.failNextPut = true;
    const logged = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await t.guard.tick();
    expect(logged).toHaveBeenCalledWith('recovery:', expect.any(Error));
    logged.mockRestore();
    expect(t.slot()).toBeUndefined();
    t.advance(5_000);
    await t.guard.tick();
    expect(t.slot()).toMatchObject({ state: 'open', size: 2 });
  });

  it('keeps a living slot young, so a window without lock queries never lists it', async () => {
    const t = setup({ locks: 'none' });
    await t.guard.opened(null);
    t.edit();
    await t.guard.tick();
    for (let i = 0; i < 30; i++) {
      t.advance(5_000);
      await t.guard.tick();
    }
    expect(t.slot()!.time).toBe(t.now());
    expect(await listSlots(t.platform, t.locks, t.now() + 5_000)).toEqual([]);
    // The window died: after 90 seconds without ticks, the copy is offered.
    expect((await listSlots(t.platform, t.locks, t.now() + 91_000)).map((s) => s.id)).toEqual([t.guard.slotId]);
  });

  it('skips a slot whose lock is held and lists it once released', async () => {
    const t = setup();
    await t.guard.opened(null);
    await t.guard.start();
    t.edit();
    await t.guard.tick();
    expect(await listSlots(t.platform, t.locks, t.now())).toEqual([]);
    t.guard.stop();
    expect((await listSlots(t.platform, t.locks, t.now())).map((s) => s.state)).toEqual(['open']);
  });

  it('drops the slot once the document is saved or clean again', async () => {
    const t = setup();
    await t.guard.opened(null);
    t.edit();
    await t.guard.tick();
    expect(t.slot()).toBeDefined();
    t.doc.dirty = false;
    t.advance(5_000);
    await t.guard.tick();
    expect(t.slot()).toBeUndefined();
  });

  it('keeps work closed without saving only while recovery and keeping are on', async () => {
    const kept = setup();
    await kept.guard.opened(null);
    kept.edit();
    const oldSlot = kept.guard.slotId;
    await kept.guard.closing(true);
    expect(kept.guard.slotId).not.toBe(oldSlot);
    const listed = await listSlots(kept.platform, kept.locks, kept.now());
    expect(listed.map((s) => [s.id, s.state])).toEqual([[oldSlot, 'discarded']]);

    const off = setup({ prefs: { 'vaxo-safety': '{"recovery":false}' } });
    await off.guard.opened(null);
    off.edit();
    await off.guard.closing(true);
    expect(off.platform.store.size).toBe(0);
  });

  it('adopts a recovered copy and writes its next copy into that slot', async () => {
    const t = setup();
    await t.guard.opened(new Uint8Array([9]), { recovered: 'abc123' });
    expect(t.guard.slotId).toBe('abc123');
    expect(t.held.has('vaxo-slot:abc123')).toBe(true);
    t.doc.dirty = true;
    await t.guard.tick();
    expect(t.platform.store.get('recovery:abc123\ndata')).toEqual(new Uint8Array([1]));
  });

  it('drops old slots: discarded after 30 days, crash copies after 90', async () => {
    const t = setup();
    const day = 86_400_000;
    const put = (id: string, state: SlotRecord['state'], age: number) =>
      t.platform.historyWriteIndex(slotKey(id), JSON.stringify({ slot: { id, name: 'a.docx', app: 'write', time: t.now() - age, size: 1, state } }));
    await put('d-young', 'discarded', 29 * day);
    await put('d-old', 'discarded', 31 * day);
    await put('o-young', 'open', 89 * day);
    await put('o-old', 'open', 91 * day);
    expect((await listSlots(t.platform, t.locks, t.now())).map((s) => s.id)).toEqual(['d-young', 'o-young']);
    expect((await t.platform.historyAll()).map(([k]) => k).sort()).toEqual(['recovery:d-young', 'recovery:o-young']);
  });
});

describe('versions', () => {
  it('keeps an automatic version after five minutes of editing', async () => {
    const t = setup();
    t.doc.path = '/docs/a.docx';
    t.doc.name = 'a.docx';
    await t.guard.opened(new Uint8Array([1]));
    t.edit();
    t.advance(AUTO_VERSION_MS - 1);
    await t.guard.tick();
    expect((await readIndex(t.platform, 'file:/docs/a.docx')).versions.map((v) => v.kind)).toEqual(['opened']);
    t.advance(1);
    await t.guard.tick();
    expect((await readIndex(t.platform, 'file:/docs/a.docx')).versions.map((v) => v.kind)).toEqual(['auto', 'opened']);
  });

  it('gives every new document its own history and carries it to the file on first save', async () => {
    const a = setup();
    const b = setup();
    await a.guard.opened(null);
    await b.guard.opened(null);
    expect(a.guard.key).toMatch(/^unsaved:Document1\.docx#/);
    expect(a.guard.key).not.toBe(b.guard.key);

    a.edit();
    await a.guard.keep('named', 'draft');
    const oldKey = a.guard.key;
    a.doc.path = '/docs/Plan.docx';
    a.doc.name = 'Plan.docx';
    a.advance(1000);
    await a.guard.saved(new Uint8Array([5]), oldKey);
    const index = await readIndex(a.platform, 'file:/docs/plan.docx');
    expect(index.versions.map((v) => [v.kind, v.label])).toEqual([['save', ''], ['named', 'draft']]);
    expect(await readIndex(a.platform, oldKey)).toEqual({ v: 2, versions: [] });
  });

  it('stores a DOCX first version of a file in another format under its stored format', async () => {
    const t = setup();
    t.doc.path = '/docs/n.odt';
    t.doc.name = 'n.odt';
    await t.guard.opened(new Uint8Array([1]), { version: new Uint8Array([2]) });
    const [first] = (await readIndex(t.platform, 'file:/docs/n.odt')).versions;
    expect(first).toMatchObject({ kind: 'opened', format: 'docx' });
    expect(await t.platform.historyGet('file:/docs/n.odt', first!.id)).toEqual(new Uint8Array([2]));
  });

  it('keeps what another program wrote before overwriting it', async () => {
    const t = setup();
    t.doc.path = '/docs/a.docx';
    t.doc.name = 'a.docx';
    t.platform.files.set('/docs/a.docx', new Uint8Array([1]));
    await t.guard.opened(new Uint8Array([1]));
    expect(await t.guard.beforeWrite('/docs/a.docx')).toBe(false);
    t.platform.files.set('/docs/a.docx', new Uint8Array([3]));
    expect(await t.guard.beforeWrite('/docs/a.docx')).toBe(true);
    expect((await readIndex(t.platform, 'file:/docs/a.docx')).versions.map((v) => v.kind)).toEqual(['outside', 'opened']);
  });

  it('keeps nothing for a file opened with a password', async () => {
    const t = setup();
    t.doc.path = '/docs/s.pdf';
    await t.guard.opened(new Uint8Array([1]), { secret: true });
    t.edit();
    t.advance(AUTO_VERSION_MS);
    await t.guard.tick();
    expect(await t.guard.keep('named')).toBe(false);
    expect(t.platform.store.size).toBe(0);
  });
});
