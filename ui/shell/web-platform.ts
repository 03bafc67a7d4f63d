// The Platform in an ordinary browser: file inputs and downloads stand in for
// the Open and Save boxes, local storage holds the old single recovery copy
// and IndexedDB ("wp-history") the history store.
import type { NamedBytes, Platform } from './platform';
import { titleStore } from './platform';
import { ALL_FORMATS, extensionOf, mediaTypeFor } from './routing';

const RECOVERY_KEY = 'wp-recovery';
const INDEX_SUFFIX = '\nindex';

/** Asks for one file through a hidden file input; cancel answers null. */
function chooseFile(accept: string): Promise<NamedBytes | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.hidden = true;
    let settled = false;
    const finish = (value: NamedBytes | null) => {
      if (settled) return;
      settled = true;
      input.remove();
      resolve(value);
    };
    input.addEventListener('change', () => {
      const file = input.files?.[0];
      if (!file) return finish(null);
      file.arrayBuffer().then(
        (buffer) => finish({ name: file.name, bytes: new Uint8Array(buffer) }),
        () => finish(null),
      );
    });
    input.addEventListener('cancel', () => finish(null));
    document.body.append(input);
    input.click();
  });
}

function download(bytes: Uint8Array, name: string): void {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: mediaTypeFor(name) }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 5000);
}

function toBase64(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

function fromBase64(text: string): Uint8Array {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

/** One shared open of the history database; a failed open is tried again next time. */
function historyDatabase(factory: IDBFactory): () => Promise<IDBDatabase> {
  let opening: Promise<IDBDatabase> | null = null;
  return () => {
    opening ??= new Promise<IDBDatabase>((resolve, reject) => {
      const request = factory.open('wp-history', 1);
      request.onupgradeneeded = () => {
        if (!request.result.objectStoreNames.contains('v')) request.result.createObjectStore('v');
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error ?? new Error('The history store could not be opened.'));
    });
    opening.catch(() => {
      opening = null;
    });
    return opening;
  };
}

function finished<T>(request: IDBRequest<T>, tx: IDBTransaction, writes: boolean): Promise<T> {
  return new Promise((resolve, reject) => {
    // A write counts once its transaction is committed, not when the request succeeds.
    if (writes) tx.oncomplete = () => resolve(request.result);
    else request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
    tx.onabort = () => reject(tx.error ?? new Error('The history store refused the change.'));
  });
}

export function createWebHistory(factory: IDBFactory) {
  const db = historyDatabase(factory);
  const run = async <T>(writes: boolean, make: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> => {
    const tx = (await db()).transaction('v', writes ? 'readwrite' : 'readonly');
    return finished(make(tx.objectStore('v')), tx, writes);
  };
  return {
    get: (name: string) => run(false, (s) => s.get(name) as IDBRequest<unknown>),
    put: (name: string, value: string | Uint8Array) => run(true, (s) => s.put(value, name)),
    remove: (name: string) => run(true, (s) => s.delete(name)),
    removeRange: (from: string, to: string) => run(true, (s) => s.delete(IDBKeyRange.bound(from, to))),
    /** Every index entry (names ending in a line feed and "index"); version bytes are not read. */
    async indexes(): Promise<Array<[string, unknown]>> {
      const keys = await run(false, (s) => s.getAllKeys());
      const names = keys.map(String).filter((k) => k.endsWith(INDEX_SUFFIX));
      const values = await Promise.all(names.map((n) => run(false, (s) => s.get(n) as IDBRequest<unknown>)));
      return names.map((n, i) => [n, values[i]]);
    },
  };
}

export function createWebPlatform(factory: IDBFactory = indexedDB): Platform {
  const store = createWebHistory(factory);
  let watchingUnload = false;

  return {
    kind: 'web',

    async openFile() {
      return chooseFile(ALL_FORMATS.map((e) => '.' + e).join(','));
    },

    async readPath() {
      return null;
    },

    async pickSaveTarget(suggested) {
      const answer = window.prompt(
        'Save as (the extension picks the format: .docx, .odt, .rtf, .html, .md, .txt)',
        suggested,
      );
      if (!answer) return null;
      return { name: extensionOf(answer) ? answer : answer + '.docx' };
    },

    async writeTarget(bytes, target) {
      download(bytes, target.name);
    },

    async exportFile(bytes, suggested) {
      download(bytes, suggested);
      return { name: suggested };
    },

    pickImage: () => chooseFile('image/png,image/jpeg,image/gif,image/bmp'),

    async openLink(url) {
      if (!/^(https?|mailto):/i.test(url)) return;
      window.open(url, '_blank', 'noopener,noreferrer');
    },

    pickFile: (_label, extensions) => chooseFile(extensions.map((e) => '.' + e).join(',')),

    async fontIndex() {
      try {
        const response = await fetch('/__dev/fonts/index');
        if (!response.ok) return {};
        const index = (await response.json()) as unknown;
        return index && typeof index === 'object' ? (index as Record<string, number>) : {};
      } catch {
        return {};
      }
    },

    async fontFile(family, n) {
      try {
        const response = await fetch(`/__dev/fonts/file?family=${encodeURIComponent(family)}&n=${n}`);
        return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
      } catch {
        return null;
      }
    },

    async startupFile() {
      return null;
    },

    setTitle(text) {
      titleStore.value = { text };
      document.title = text;
    },

    setIcon(_rgba, _width, _height, pngDataUrl) {
      try {
        let link = document.querySelector<HTMLLinkElement>('link[rel="icon"]');
        if (!link) {
          link = document.createElement('link');
          link.rel = 'icon';
          document.head.append(link);
        }
        link.href = pngDataUrl;
      } catch {
        // The icon is decoration.
      }
    },

    onCloseRequested() {
      if (watchingUnload) return;
      watchingUnload = true;
      window.addEventListener('beforeunload', (event) => {
        if (globalThis.__wpDirty) event.preventDefault();
      });
    },

    async saveRecovery(bytes, name) {
      try {
        localStorage.setItem(RECOVERY_KEY, JSON.stringify({ name, data: toBase64(bytes) }));
      } catch {
        // A full store loses the copy; the history store keeps the real ones.
      }
    },

    async loadRecovery() {
      try {
        const text = localStorage.getItem(RECOVERY_KEY);
        if (!text) return null;
        const copy = JSON.parse(text) as { name?: unknown; data?: unknown };
        if (typeof copy.name !== 'string' || typeof copy.data !== 'string') return null;
        return { name: copy.name, bytes: fromBase64(copy.data) };
      } catch {
        return null;
      }
    },

    async clearRecovery() {
      localStorage.removeItem(RECOVERY_KEY);
    },

    async historyIndex(key) {
      const value = await store.get(key + INDEX_SUFFIX);
      return typeof value === 'string' ? value : null;
    },

    async historyWriteIndex(key, json) {
      await store.put(key + INDEX_SUFFIX, json);
    },

    async historyPut(key, id, bytes) {
      await store.put(`${key}\n${id}`, bytes);
    },

    async historyGet(key, id) {
      try {
        const value = await store.get(`${key}\n${id}`);
        return value instanceof Uint8Array ? value : null;
      } catch {
        return null;
      }
    },

    async historyDelete(key, id) {
      await store.remove(`${key}\n${id}`);
    },

    async historyAll() {
      const pairs: Array<[string, string]> = [];
      for (const [name, value] of await store.indexes()) {
        if (typeof value === 'string') {
          pairs.push([name.slice(0, -INDEX_SUFFIX.length), value]);
        }
      }
      return pairs;
    },

    async historyDrop(key) {
      await store.removeRange(`${key}\n`, `${key}\n\uffff`);
    },
  };
}
