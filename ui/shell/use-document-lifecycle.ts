// The document lifecycle shared by the engine-backed screens: opening the
// first file, the guard that keeps versions and recovery copies, save and
// save as through the Save box, the close prompt, new document and version
// restore. Each screen passes only what differs: its engine object, its
// names, formats and texts.
import { useEffect, useReducer, useRef, useState } from 'preact/hooks';
import { loadEngine, type EngineModule } from '../common/engine';
import type { AppProps } from './app-props';
import { DocGuard } from './docguard';
import { pagePrefs } from './history';
import { webLocks } from './recovery';
import type { AppId } from './routing';
import { askToSave } from './SavePrompt';
import { announce } from './announce';
import { stepTheme } from './theme';
import type { TopBarAction } from './TopBar';

/** What the lifecycle needs of an engine document. */
export interface LifecycleDocument {
  open(bytes: Uint8Array | ArrayBuffer): void;
  save(): Uint8Array;
  snapshot(): Uint8Array;
  touch(): void;
  info(): string;
  undo(): boolean;
  redo(): boolean;
  delete(): void;
}

/** The minimum of every engine summary: the modified flag. */
export interface LifecycleInfo {
  modified: boolean;
}

/** Where a Save box save goes: the suggested file name, the filter label and format. */
export interface SaveTarget {
  name: string;
  label: string;
  format: string;
}

export interface LifecycleOptions<D extends LifecycleDocument, I extends LifecycleInfo> {
  app: Extract<AppId, 'sheets' | 'slides'>;
  /** The name of a new blank document. */
  newName: string;
  /** A new engine document, or null when this build lacks the engine. */
  create(engine: EngineModule): D | null;
  /** The error shown when `create` answers null while opening. */
  missingEngine: string;
  title(name: string, modified: boolean): string;
  /** Whether a plain save may write over the file at `path`. */
  savesInPlace(name: string, path: string | undefined, info: I | null): boolean;
  /** Where a save through the Save box goes. */
  saveTarget(name: string, info: I | null): SaveTarget;
  /** The status after a save; `outsideChange` when another program had written the file. */
  savedText(outsideChange: boolean): string;
  /** How long the saved status stays, in ms; undefined keeps it. */
  savedStatusFor?(outsideChange: boolean): number | undefined;
  /** Whether the close prompt shows its heading (default: as askToSave does). */
  promptHeading?: boolean;
}

export interface DocumentSession<D> {
  deck: D | null;
  name: string;
  path?: string;
  /** Raised on every change; the guard copies when it moves. */
  refreshes: number;
  guard: DocGuard | null;
}

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

function infoOf<I>(deck: LifecycleDocument | null): I | null {
  if (!deck) return null;
  try {
    return JSON.parse(deck.info()) as I;
  } catch {
    return null;
  }
}

export function useDocumentLifecycle<D extends LifecycleDocument, I extends LifecycleInfo>(
  { platform, initial, registerGuard, onSwitch }: Pick<AppProps, 'platform' | 'initial' | 'registerGuard' | 'onSwitch'>,
  options: LifecycleOptions<D, I>,
) {
  const doc = useRef<DocumentSession<D>>({ deck: null, name: options.newName, refreshes: 0, guard: null }).current;
  const [status, setStatus] = useState(initial ? 'Opening…' : '');
  const [showHistory, setShowHistory] = useState(false);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const refresh = () => {
    doc.refreshes += 1;
    redraw(0);
  };
  const info = infoOf<I>(doc.deck);
  const modified = () => !!infoOf<I>(doc.deck)?.modified;

  useEffect(() => {
    globalThis.__wpDirty = !!info?.modified;
    platform.setTitle(options.title(doc.name, !!info?.modified));
  });

  const save = async (saveAs: boolean): Promise<boolean> => {
    const { deck, guard } = doc;
    if (!deck || !guard) return false;
    const oldKey = guard.key;
    const current = infoOf<I>(deck);
    const inPlace = !saveAs && options.savesInPlace(doc.name, doc.path, current);
    let outsideChange = false;
    try {
      const bytes = deck.save();
      if (inPlace) {
        outsideChange = await guard.beforeWrite(doc.path);
        await platform.writeTarget(bytes, { name: doc.name, ...(doc.path ? { path: doc.path } : {}) });
      } else {
        const to = options.saveTarget(doc.name, current);
        const target = await platform.exportFile(bytes, to.name, to.label, to.format);
        if (!target) {
          // save() cleared the modified flag, but nothing was written.
          deck.touch();
          refresh();
          return false;
        }
        doc.name = target.name;
        doc.path = target.path;
      }
      await guard.saved(bytes, oldKey);
      const said = options.savedText(outsideChange);
      setStatus(said);
      announce(said);
      const keepFor = options.savedStatusFor?.(outsideChange);
      if (keepFor !== undefined) setTimeout(() => setStatus((s) => (s === said ? '' : s)), keepFor);
      refresh();
      return true;
    } catch (err) {
      deck.touch();
      setStatus(`Could not save: ${message(err)}`);
      refresh();
      return false;
    }
  };

  const leave = async (): Promise<boolean> => {
    if (!modified()) return true;
    const text = `Do you want to save changes to ${doc.name}?`;
    const answer = await (options.promptHeading === undefined ? askToSave(text) : askToSave(text, { heading: options.promptHeading }));
    if (answer === 'cancel') return false;
    if (answer === 'save') return save(false);
    await doc.guard?.closing(true);
    return true;
  };

  useEffect(() => {
    let gone = false;
    const guard = new DocGuard({
      platform,
      app: options.app,
      name: () => doc.name,
      path: () => doc.path,
      dirty: modified,
      stamp: () => doc.refreshes,
      snapshot: () => doc.deck!.snapshot(),
      prefs: pagePrefs(),
      locks: webLocks(),
    });
    doc.guard = guard;
    registerGuard(leave, () => !doc.path && !modified());
    platform.onCloseRequested(leave);

    void (async () => {
      let deck: D;
      try {
        const made = options.create(await loadEngine());
        if (!made) throw new Error(options.missingEngine);
        deck = made;
      } catch (err) {
        if (!gone) setStatus(`Could not open ${initial?.name ?? doc.name}: ${message(err)}`);
        return;
      }
      if (gone) {
        deck.delete();
        return;
      }
      doc.deck = deck;
      if (initial) {
        try {
          deck.open(initial.bytes);
          doc.name = initial.name;
          doc.path = initial.path;
          if (initial.recovered) deck.touch();
          await guard.opened(initial.bytes, initial.recovered ? { recovered: initial.recovered } : {});
          setStatus('');
        } catch (err) {
          setStatus(`Could not open ${initial.name}: ${message(err)}`);
          await guard.opened(null);
        }
      } else {
        await guard.opened(null);
      }
      await guard.start();
      refresh();
    })();

    return () => {
      gone = true;
      guard.stop();
      doc.deck?.delete();
      doc.deck = null;
    };
  }, []);

  /** Replaces the open document with a new blank one, after the close prompt. */
  const newDocument = async (): Promise<void> => {
    if (!(await leave())) return;
    const deck = options.create(await loadEngine());
    if (!deck) return;
    doc.deck?.delete();
    doc.deck = deck;
    doc.name = options.newName;
    doc.path = undefined;
    await doc.guard?.opened(null);
    setStatus('');
    refresh();
  };

  /** Puts a kept version back as an unsaved change; the current state is kept first. */
  const restore = async (bytes: Uint8Array): Promise<void> => {
    await doc.guard!.keep('restore');
    try {
      doc.deck!.open(bytes);
      doc.deck!.touch();
      setStatus('');
    } catch (err) {
      setStatus(`That version could not be restored: ${message(err)}`);
    }
    refresh();
  };

  // The top bar's actions; More entries whose tools come later say so.
  const onaction = async (action: TopBarAction | string) => {
    switch (action) {
      case 'home':
        return onSwitch('start');
      case 'new':
        return newDocument();
      case 'open': {
        const file = await platform.openFile();
        if (file) onSwitch(options.app, file);
        return;
      }
      case 'save':
        return void (await save(false));
      case 'saveAs':
        return void (await save(true));
      case 'history':
        return setShowHistory(true);
      case 'undo':
        doc.deck?.undo();
        return refresh();
      case 'redo':
        doc.deck?.redo();
        return refresh();
      case 'theme':
        return stepTheme();
      default:
        setStatus('That is not available in this build yet.');
        return;
    }
  };

  return { doc, info, status, setStatus, refresh, save, leave, newDocument, restore, showHistory, setShowHistory, onaction };
}
