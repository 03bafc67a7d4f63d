// Recovery slots: copies of unsaved work kept in the history store under
// "recovery:" + slot id, and the list of them offered after a crash.
import type { Platform } from './platform';
import type { AppId } from './routing';
import { DAY_MS, randomBase36 } from './history';

export interface SlotRecord {
  id: string;
  name: string;
  path?: string;
  app: AppId;
  time: number;
  size: number;
  state: 'open' | 'discarded';
}

export const slotKey = (id: string) => 'recovery:' + id;
export const slotLockName = (id: string) => 'vaxo-slot:' + id;
/** Where held locks cannot be asked for, a crash copy this young is taken as living. */
export const LIVE_WITHOUT_LOCKS_MS = 90_000;

export function newSlotId(now: number, random?: () => number): string {
  return now.toString(36) + randomBase36(6, random);
}

/** The named locks that hold slots. Each method may be missing or fail; callers ignore failures. */
export interface SlotLocks {
  /** Holds the lock until the answered release is called. */
  hold(name: string): Promise<() => void>;
  /** Names held now anywhere in this browser, or null when that cannot be known. */
  held(): Promise<string[] | null>;
}

export function webLocks(): SlotLocks {
  const locks = (globalThis.navigator as Navigator | undefined)?.locks;
  return {
    async hold(name) {
      if (!locks) return () => {};
      let release!: () => void;
      const released = new Promise<void>((resolve) => (release = resolve));
      await new Promise<void>((granted, refused) => {
        locks.request(name, () => {
          granted();
          return released;
        }).catch(refused);
      });
      return release;
    },
    async held() {
      if (!locks?.query) return null;
      try {
        const state = await locks.query();
        return (state.held ?? []).map((l) => l.name ?? '').filter(Boolean);
      } catch {
        return null;
      }
    },
  };
}

export async function writeSlot(platform: Platform, record: SlotRecord, bytes: Uint8Array | null): Promise<void> {
  if (bytes) await platform.historyPut(slotKey(record.id), 'data', bytes);
  await platform.historyWriteIndex(slotKey(record.id), JSON.stringify({ slot: record }));
}

/** The kept copies not owned by a living window, newest first; expired ones are deleted. */
export async function listSlots(platform: Platform, locks: SlotLocks, now: number): Promise<SlotRecord[]> {
  const held = await locks.held().catch(() => null);
  const slots: SlotRecord[] = [];
  for (const [key, text] of await platform.historyAll()) {
    if (!key.startsWith('recovery:')) continue;
    let slot: SlotRecord | undefined;
    try {
      slot = (JSON.parse(text) as { slot?: SlotRecord }).slot;
    } catch {
      continue;
    }
    if (!slot || typeof slot.name !== 'string') continue;
    const id = key.slice('recovery:'.length);
    const age = now - slot.time;
    if (held ? held.includes(slotLockName(id)) : slot.state === 'open' && age < LIVE_WITHOUT_LOCKS_MS) continue;
    if (age > (slot.state === 'discarded' ? 30 : 90) * DAY_MS) {
      await platform.historyDrop(key).catch(() => {});
      continue;
    }
    slots.push({ ...slot, id });
  }
  return slots.sort((a, b) => b.time - a.time);
}

/** Moves the old single recovery copy into a slot of its own. */
export async function carryOverOldRecovery(platform: Platform, now: number): Promise<void> {
  try {
    const old = await platform.loadRecovery();
    if (!old) return;
    const id = 'old' + now.toString(36);
    await writeSlot(platform, { id, name: old.name, app: 'write', time: now, size: old.bytes.length, state: 'open' }, old.bytes);
    await platform.clearRecovery();
  } catch (err) {
    console.warn('recovery:', err);
  }
}
