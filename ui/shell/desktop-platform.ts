// The Platform on the desktop host: every operation is one named command,
// a POST to /__cmd/<name> with JSON arguments, or raw bytes with the other
// arguments in URI-encoded headers.
import type { CloseHook, NamedBytes, OpenedFile, Platform, SaveTarget } from './platform';
import { titleStore } from './platform';
import { OPEN_FILTERS, lastPathPart, writeSaveBox, type FileFilter } from './routing';

export type Fetch = (url: string, init: RequestInit) => Promise<Response>;

/** Sends host commands; answers JSON values or bytes, and throws the host's message on refusal. */
export class HostChannel {
  constructor(
    private readonly fetcher: Fetch,
    private readonly base: string,
  ) {}

  async call(name: string, args: object = {}): Promise<unknown> {
    return this.send(name, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    });
  }

  async callWithBytes(name: string, bytes: Uint8Array, headers: Record<string, string>): Promise<unknown> {
    const encoded: Record<string, string> = { 'Content-Type': 'application/octet-stream' };
    for (const [key, value] of Object.entries(headers)) encoded[key] = encodeURIComponent(value);
    return this.send(name, { method: 'POST', headers: encoded, body: bytes as BodyInit });
  }

  private async send(name: string, init: RequestInit): Promise<unknown> {
    const response = await this.fetcher(new URL(`/__cmd/${name}`, this.base).href, init);
    if (!response.ok) throw new Error(await response.text());
    const type = response.headers.get('Content-Type') ?? '';
    if (type.startsWith('application/json')) return response.json();
    return new Uint8Array(await response.arrayBuffer());
  }
}

function asBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  throw new Error('The host answered without the file.');
}

function dataUrlBytes(url: string): Uint8Array | null {
  const comma = url.indexOf(',');
  if (!url.startsWith('data:') || comma < 0 || !url.slice(0, comma).endsWith(';base64')) return null;
  const text = atob(url.slice(comma + 1));
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

export function createDesktopPlatform(host: HostChannel, events: EventTarget = window): Platform {
  let closeHook: CloseHook | null = null;
  let watchingClose = false;

  const readPath = async (path: string): Promise<OpenedFile | null> => {
    const bytes = asBytes(await host.call('read_file', { path }));
    return { name: lastPathPart(path), path, bytes };
  };

  const pickOne = async (filters: FileFilter[]): Promise<NamedBytes | null> => {
    const path = (await host.call('pick_open', { filters })) as string | null;
    if (typeof path !== 'string') return null;
    const file = await readPath(path);
    return file && { name: file.name, bytes: file.bytes };
  };

  const write = async (bytes: Uint8Array, path: string) => {
    await host.callWithBytes('write_file', bytes, { path });
  };

  return {
    kind: 'desktop',

    async openFile() {
      const path = (await host.call('pick_open', { filters: OPEN_FILTERS })) as string | null;
      return typeof path === 'string' ? readPath(path) : null;
    },

    readPath,

    async pickSaveTarget(suggested) {
      const path = (await host.call('pick_save', writeSaveBox(suggested))) as string | null;
      return typeof path === 'string' ? { name: lastPathPart(path), path } : null;
    },

    async writeTarget(bytes, target: SaveTarget) {
      if (!target.path) throw new Error('no path');
      await write(bytes, target.path);
    },

    async exportFile(bytes, suggested, filterName, extension) {
      const path = (await host.call('pick_save', {
        name: suggested,
        filters: [{ name: filterName, extensions: [extension] }],
        known: [extension],
        fallback: extension,
      })) as string | null;
      if (typeof path !== 'string') return null;
      await write(bytes, path);
      return { name: lastPathPart(path), path };
    },

    pickImage: () => pickOne([{ name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'gif', 'bmp'] }]),

    async openLink(url) {
      await host.call('open_link', { url });
    },

    pickFile: (label, extensions) => pickOne(extensions.length > 0 ? [{ name: label, extensions }] : []),

    async fontIndex() {
      return (await host.call('font_index')) as Record<string, number>;
    },

    async fontFile(family, n) {
      try {
        return asBytes(await host.call('font_file', { family, n }));
      } catch {
        return null;
      }
    },

    async startupFile() {
      const path = (await host.call('startup_file')) as string | null;
      return typeof path === 'string' ? readPath(path) : null;
    },

    setTitle(text) {
      titleStore.value = { text };
      host.call('set_title', { title: text }).catch(() => {});
    },

    setIcon(_rgba, _width, _height, pngDataUrl) {
      // The host decodes the PNG itself; the pixels are for platforms that want them raw.
      const png = dataUrlBytes(pngDataUrl);
      if (png) host.callWithBytes('set_icon', png, {}).catch(() => {});
    },

    async openWindow(path) {
      await host.call('open_window', { path });
    },

    onCloseRequested(hook) {
      closeHook = hook;
      if (watchingClose) return;
      watchingClose = true;
      events.addEventListener('pendra-close-requested', () => {
        void (async () => {
          let allowed = true;
          try {
            allowed = (await closeHook?.()) !== false;
          } catch (err) {
            // A hook that fails must not trap the user in the window.
            console.warn('close:', err);
          }
          if (allowed) await host.call('window_close').catch(() => {});
        })();
      });
      host.call('watch_close').catch(() => {});
    },

    async saveRecovery(bytes, name) {
      await host.callWithBytes('save_recovery', bytes, { name });
    },

    async loadRecovery() {
      const name = await host.call('load_recovery_info');
      if (typeof name !== 'string') return null;
      return { name, bytes: asBytes(await host.call('load_recovery')) };
    },

    async clearRecovery() {
      await host.call('clear_recovery');
    },

    async historyIndex(key) {
      const text = await host.call('history_index', { key });
      return typeof text === 'string' ? text : null;
    },

    async historyWriteIndex(key, json) {
      await host.call('history_write_index', { key, json });
    },

    async historyPut(key, id, bytes) {
      await host.callWithBytes('history_put', bytes, { key, id });
    },

    async historyGet(key, id) {
      try {
        return asBytes(await host.call('history_get', { key, id }));
      } catch {
        return null;
      }
    },

    async historyDelete(key, id) {
      await host.call('history_delete', { key, id });
    },

    async historyAll() {
      const pairs = (await host.call('history_all')) as unknown;
      if (!Array.isArray(pairs)) return [];
      return pairs.filter(
        (p): p is [string, string] => Array.isArray(p) && typeof p[0] === 'string' && typeof p[1] === 'string',
      );
    },

    async historyDrop(key) {
      await host.call('history_drop', { key });
    },
  };
}

/** The host's updater, through the same channel. */
export interface UpdateInfo {
  version: string;
  notes: string;
}

export async function hostUpdateCheck(host: HostChannel): Promise<UpdateInfo | null> {
  const found = (await host.call('update_check')) as { version?: unknown; notes?: unknown } | null;
  if (!found || typeof found.version !== 'string') return null;
  return { version: found.version, notes: typeof found.notes === 'string' ? found.notes : '' };
}

export async function hostUpdateInstall(host: HostChannel): Promise<void> {
  await host.call('update_download');
}
