// The per-document guard: recovery copies while there is unsaved work,
// versions on open, save, every five minutes and on request.
import type { Platform } from './platform';
import type { AppId } from './routing';
import { extensionOf } from './routing';
import {
  type DocMeta,
  type Prefs,
  type StoreContext,
  type VersionKind,
  historyKey,
  isPrivate,
  moveHistory,
  randomBase36,
  readSafety,
  storeVersion,
} from './history';
import { contentHash } from './hash';
import { type SlotLocks, type SlotRecord, newSlotId, slotKey, slotLockName, writeSlot } from './recovery';

export const TICK_MS = 5_000;
export const AUTO_VERSION_MS = 300_000;
const MIN_GAP_MS = 10_000;
const MAX_GAP_MS = 120_000;

/** The native format each application's snapshot is in. */
const NATIVE_FORMAT: Record<AppId, string> = { write: 'docx', sheets: 'xlsx', slides: 'pptx', pdf: 'pdf' };

export interface Clock {
  now(): number;
  every(ms: number, run: () => void): () => void;
}

export const realClock: Clock = {
  now: () => Date.now(),
  every(ms, run) {
    const timer = setInterval(run, ms);
    return () => clearInterval(timer);
  },
};

export interface DocGuardOptions {
  platform: Platform;
  app: AppId;
  name(): string;
  path(): string | undefined;
  dirty(): boolean;
  stamp(): unknown;
  snapshot(): Uint8Array | Promise<Uint8Array>;
  words?(): number;
  onkept?(): void;
  clock?: Clock;
  prefs: Prefs;
  locks: SlotLocks;
  random?: () => number;
}

export interface OpenedOptions {
  recovered?: string;
  secret?: boolean;
  /** The bytes to keep as the first version when the file itself is in another format. */
  version?: Uint8Array;
}

const UNSET = Symbol('unset');

export class DocGuard {
  private readonly clock: Clock;
  private slot: string;
  private stopTimer: (() => void) | null = null;
  private release: (() => void) | null = null;
  private copied: unknown = UNSET;
  private copiedAt = 0;
  private gap = MIN_GAP_MS;
  private hasSlot = false;
  private busy = false;
  private versionAt: number;
  private versionStamp: unknown = UNSET;
  private disk: string | null = null;
  private secret = false;
  /** Set for a document that has never been a file, so its history is its own. */
  private draft: string | null = null;

  constructor(private readonly o: DocGuardOptions) {
    this.clock = o.clock ?? realClock;
    this.slot = newSlotId(this.clock.now(), o.random);
    this.versionAt = this.clock.now();
  }

  get key(): string {
    return historyKey(this.o.path(), this.o.name(), this.draft);
  }

  get slotId(): string {
    return this.slot;
  }

  private get ctx(): StoreContext {
    return { platform: this.o.platform, prefs: this.o.prefs, now: () => this.clock.now(), ...(this.o.random ? { random: this.o.random } : {}) };
  }

  private meta(): DocMeta {
    const path = this.o.path();
    return { name: this.o.name(), ...(path ? { path } : {}), app: this.o.app };
  }

  async start(): Promise<void> {
    await this.lock();
    this.stopTimer = this.clock.every(TICK_MS, () => void this.tick());
  }

  stop(): void {
    this.stopTimer?.();
    this.stopTimer = null;
    this.release?.();
    this.release = null;
  }

  private async lock(): Promise<void> {
    this.release?.();
    this.release = null;
    try {
      this.release = await this.o.locks.hold(slotLockName(this.slot));
    } catch {
      // Without locks the slot's fresh time tells other windows it lives.
    }
  }

  async opened(bytes: Uint8Array | null, options: OpenedOptions = {}): Promise<void> {
    try {
      if (this.hasSlot && !options.recovered) await this.dropSlot();
      this.hasSlot = false;
      this.secret = !!options.secret;
      this.copied = this.o.stamp();
      this.versionStamp = this.copied;
      this.versionAt = this.clock.now();
      this.disk = null;
      const path = this.o.path();
      // Each new document starts a history of its own, whatever its name.
      this.draft = !bytes && !options.recovered ? randomBase36(8, this.o.random) : null;
      if (options.recovered) {
        this.slot = options.recovered;
        this.hasSlot = true;
        this.copied = UNSET;
        await this.lock();
      } else if (bytes && !this.secret && path) {
        this.disk = await contentHash(bytes);
        const kept = options.version ?? bytes;
        const format = options.version ? NATIVE_FORMAT[this.o.app] : extensionOf(this.o.name());
        await storeVersion(this.ctx, this.key, kept, 'opened', this.o.words?.() ?? 0, '', this.meta(), format);
        this.o.onkept?.();
      }
    } catch (err) {
      console.warn('history:', err);
    }
  }

  async beforeWrite(path: string | undefined): Promise<boolean> {
    if (!path || this.secret) return false;
    try {
      const file = await this.o.platform.readPath(path);
      if (!file) return false;
      const hash = await contentHash(file.bytes);
      if (hash === this.disk) return false;
      const known = this.disk !== null;
      this.disk = hash;
      const meta: DocMeta = { name: file.name, path, app: this.o.app };
      const stored = await storeVersion(this.ctx, historyKey(path, file.name), file.bytes, 'outside', 0, '', meta, extensionOf(file.name));
      return known && stored !== null;
    } catch (err) {
      console.warn('history:', err);
      return false;
    }
  }

  async saved(bytes: Uint8Array, oldKey?: string, versionBytes?: Uint8Array): Promise<void> {
    this.copied = this.o.stamp();
    await this.dropSlot();
    if (this.secret) return;
    try {
      const path = this.o.path();
      this.disk = path ? await contentHash(bytes) : null;
      if (path) this.draft = null;
      const key = this.key;
      if (oldKey && oldKey !== key && oldKey.startsWith('unsaved:')) await moveHistory(this.o.platform, oldKey, key);
      const format = versionBytes ? NATIVE_FORMAT[this.o.app] : extensionOf(this.o.name()) || NATIVE_FORMAT[this.o.app];
      await storeVersion(this.ctx, key, versionBytes ?? bytes, 'save', this.o.words?.() ?? 0, '', this.meta(), format);
      this.versionAt = this.clock.now();
      this.versionStamp = this.o.stamp();
      this.o.onkept?.();
    } catch (err) {
      console.warn('history:', err);
    }
  }

  async keep(kind: VersionKind, label = ''): Promise<boolean> {
    if (this.secret) return false;
    try {
      const bytes = await this.o.snapshot();
      const stored = await storeVersion(this.ctx, this.key, bytes, kind, this.o.words?.() ?? 0, label, this.meta(), NATIVE_FORMAT[this.o.app]);
      this.versionAt = this.clock.now();
      this.versionStamp = this.o.stamp();
      this.o.onkept?.();
      return stored !== null;
    } catch (err) {
      console.warn('history:', err);
      return false;
    }
  }

  async closing(discard: boolean): Promise<void> {
    const stamp = this.o.stamp();
    try {
      const settings = readSafety(this.o.prefs);
      if (discard && this.o.dirty() && !this.secret && settings.recovery && settings.keepDiscarded && !(await isPrivate(this.o.prefs, this.key))) {
        await this.writeCopy('discarded');
        // The kept copy owns that slot now; this window starts afresh.
        this.hasSlot = false;
        this.slot = newSlotId(this.clock.now(), this.o.random);
        await this.lock();
      } else {
        await this.dropSlot();
      }
    } catch (err) {
      console.warn('recovery:', err);
    }
    this.copied = stamp;
  }

  private async writeCopy(state: SlotRecord['state']): Promise<void> {
    const started = this.clock.now();
    const bytes = await this.o.snapshot();
    this.gap = Math.min(MAX_GAP_MS, Math.max(MIN_GAP_MS, (this.clock.now() - started) * 25));
    await this.o.platform.historyPut(slotKey(this.slot), 'data', bytes);
    await writeSlot(this.o.platform, this.slotRecord(state, bytes.length), null);
    this.hasSlot = true;
    this.copiedAt = this.clock.now();
  }

  private lastSize = 0;
  private lastState: SlotRecord['state'] = 'open';

  private slotRecord(state: SlotRecord['state'], size: number): SlotRecord {
    this.lastSize = size;
    this.lastState = state;
    const path = this.o.path();
    return { id: this.slot, name: this.o.name(), ...(path ? { path } : {}), app: this.o.app, time: this.clock.now(), size, state };
  }

  async tick(): Promise<void> {
    if (this.busy || this.secret) return;
    this.busy = true;
    try {
      const dirty = this.o.dirty();
      const stamp = this.o.stamp();
      const now = this.clock.now();
      if (dirty) {
        const settings = readSafety(this.o.prefs);
        if (settings.recovery && stamp !== this.copied && now - this.copiedAt >= this.gap && !(await isPrivate(this.o.prefs, this.key))) {
          await this.writeCopy('open');
          // Only a copy that reached the store counts as copied.
          this.copied = stamp;
        } else if (this.hasSlot) {
          // A living window's slot stays young, so no other window takes it for a crash's.
          await writeSlot(this.o.platform, this.slotRecord(this.lastState, this.lastSize), null);
        }
      } else if (this.hasSlot) {
        await this.dropSlot();
      }
      if (dirty && this.o.stamp() !== this.versionStamp && this.clock.now() - this.versionAt >= AUTO_VERSION_MS) {
        await this.keep('auto');
      }
    } catch (err) {
      console.warn('recovery:', err);
    } finally {
      this.busy = false;
    }
  }

  private async dropSlot(): Promise<void> {
    if (!this.hasSlot) return;
    this.hasSlot = false;
    await this.o.platform.historyDrop(slotKey(this.slot)).catch(() => {});
  }
}
