// An in-memory Platform for unit tests: a history store with the web
// implementation's naming, files by path, and a log of what was written.
import type { OpenedFile, Platform, SaveTarget } from './platform';
import { lastPathPart } from './routing';

export interface FakePlatform extends Platform {
  store: Map<string, string | Uint8Array>;
  files: Map<string, Uint8Array>;
  written: Array<{ target: SaveTarget; bytes: Uint8Array }>;
  /** Makes the next history_put fail, as a full disk would. */
  failNextPut: boolean;
}

export function fakePlatform(): FakePlatform {
  const store = new Map<string, string | Uint8Array>();
  const files = new Map<string, Uint8Array>();
  const written: FakePlatform['written'] = [];
  const self: FakePlatform = {
    kind: 'web',
    store,
    files,
    written,
    failNextPut: false,
    openFile: async () => null,
    readPath: async (path) => {
      const bytes = files.get(path);
      return bytes ? ({ name: lastPathPart(path), path, bytes } satisfies OpenedFile) : null;
    },
    pickSaveTarget: async (name) => ({ name }),
    writeTarget: async (bytes, target) => {
      if (target.path) files.set(target.path, bytes);
      written.push({ target, bytes });
    },
    exportFile: async (_b, name) => ({ name }),
    pickImage: async () => null,
    openLink: async () => {},
    pickFile: async () => null,
    fontIndex: async () => ({}),
    fontFile: async () => null,
    startupFile: async () => null,
    setTitle: () => {},
    setIcon: () => {},
    onCloseRequested: () => {},
    saveRecovery: async () => {},
    loadRecovery: async () => null,
    clearRecovery: async () => {},
    historyIndex: async (key) => {
      const v = store.get(key + '\nindex');
      return typeof v === 'string' ? v : null;
    },
    historyWriteIndex: async (key, json) => void store.set(key + '\nindex', json),
    historyPut: async (key, id, bytes) => {
      if (self.failNextPut) {
        self.failNextPut = false;
        throw new Error('The disk is full.');
      }
      store.set(`${key}\n${id}`, bytes.slice());
    },
    historyGet: async (key, id) => {
      const v = store.get(`${key}\n${id}`);
      return v instanceof Uint8Array ? v : null;
    },
    historyDelete: async (key, id) => void store.delete(`${key}\n${id}`),
    historyAll: async () =>
      [...store]
        .filter(([k, v]) => k.endsWith('\nindex') && typeof v === 'string')
        .map(([k, v]) => [k.slice(0, -6), v as string]),
    historyDrop: async (key) => {
      for (const k of [...store.keys()]) if (k.startsWith(key + '\n')) store.delete(k);
    },
  };
  return self;
}

/** A map-backed preference store. */
export function memoryPrefs(initial: Record<string, string> = {}) {
  const map = new Map(Object.entries(initial));
  return { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v), map };
}
