// How the interface reaches everything outside the page. One object, two
// implementations: the desktop host's commands, or what a plain browser offers.
import { signal } from '@preact/signals';

export interface OpenedFile {
  name: string;
  /** Absent when the file did not come from a path (the web, a template, a copy from history). */
  path?: string;
  bytes: Uint8Array;
  /** The recovery slot id when this is a kept copy of unsaved work. */
  recovered?: string;
}

export interface SaveTarget {
  name: string;
  path?: string;
}

export interface NamedBytes {
  name: string;
  bytes: Uint8Array;
}

/** Family name → number of font files. */
export type FontIndex = Record<string, number>;

export type CloseHook = () => Promise<boolean> | boolean;

export interface Platform {
  readonly kind: 'desktop' | 'web';
  openFile(): Promise<OpenedFile | null>;
  readPath(path: string): Promise<OpenedFile | null>;
  pickSaveTarget(suggested: string): Promise<SaveTarget | null>;
  writeTarget(bytes: Uint8Array, target: SaveTarget): Promise<void>;
  exportFile(bytes: Uint8Array, suggested: string, filterName: string, extension: string): Promise<SaveTarget | null>;
  pickImage(): Promise<NamedBytes | null>;
  openLink(url: string): Promise<void>;
  pickFile(label: string, extensions: string[]): Promise<NamedBytes | null>;
  fontIndex(): Promise<FontIndex>;
  fontFile(family: string, n: number): Promise<Uint8Array | null>;
  startupFile(): Promise<OpenedFile | null>;
  setTitle(text: string): void;
  setIcon(rgba: Uint8ClampedArray, width: number, height: number, pngDataUrl: string): void;
  /** Only where a second window can be started. */
  openWindow?(path: string): Promise<void>;
  onCloseRequested(hook: CloseHook): void;
  saveRecovery(bytes: Uint8Array, name: string): Promise<void>;
  loadRecovery(): Promise<NamedBytes | null>;
  clearRecovery(): Promise<void>;
  historyIndex(key: string): Promise<string | null>;
  historyWriteIndex(key: string, json: string): Promise<void>;
  historyPut(key: string, id: string, bytes: Uint8Array): Promise<void>;
  historyGet(key: string, id: string): Promise<Uint8Array | null>;
  historyDelete(key: string, id: string): Promise<void>;
  historyAll(): Promise<Array<[string, string]>>;
  historyDrop(key: string): Promise<void>;
}

/** The current window title, shared by every top bar. */
export const titleStore = signal<{ text: string }>({ text: 'Pendra Office' });

/** The part of a window title the top bar shows: before the first " — ". */
export function shortTitle(text: string): string {
  const cut = text.indexOf(' — ');
  return cut < 0 ? text : text.slice(0, cut);
}

declare global {
  // True while the shown document has unsaved changes; the web platform's unload warning reads it.
  var __wpDirty: boolean | undefined;
}

/** The desktop host serves the page under its own scheme, which carries its command channel. */
export function hostChannelPresent(): boolean {
  return typeof location !== 'undefined' && location.protocol === 'pendra:';
}
