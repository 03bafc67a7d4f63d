// The Write screen: the document's pages, read-only for now, over the real
// engine, with the whole document lifecycle (open, save, save as, versions,
// recovery copies, the close prompt) running against real bytes.
import { useCallback, useEffect, useReducer, useRef, useState } from 'preact/hooks';
import type { Engine } from '../common/engine';
import { PageView } from '../write/PageView';
import { clampZoom } from '../write/page-geometry';
import { WriteDoc } from '../write/write-doc';
import type { AppProps } from './app-props';
import { DocGuard } from './docguard';
import { pagePrefs } from './history';
import { webLocks } from './recovery';
import { WRITE_SAVE_EXTENSIONS, baseName, extensionOf } from './routing';
import type { SaveTarget } from './platform';
import { askToSave } from './SavePrompt';
import { MORE_ENTRIES, TopBar, type TopBarAction } from './TopBar';
import { HistoryPanel } from './HistoryPanel';
import { stepTheme, theme } from './theme';
import { announce } from './announce';

const DOCX_FAMILY = ['docx', 'docm', 'dotx'];

interface WriteSession {
  engine: Engine | null;
  write: WriteDoc | null;
  name: string;
  path?: string;
  /** Raised on every change; the guard copies when it moves. */
  changes: number;
  everSaved: boolean;
  guard: DocGuard | null;
  /** Formats the user agreed to save in despite what they lose, this run. */
  confirmed: Set<string>;
}

declare global {
  // Lets browser tests mark the document changed until typing exists.
  var __pendraTest:
    | { markChanged(): void; tick(): Promise<void>; bytes(): Uint8Array; opened(): Uint8Array | null }
    | undefined;
}

export function writeTitle(name: string, modified: boolean): string {
  return `${modified ? '• ' : ''}${name.replace(/\.docx$/i, '')} — Pendra Write`;
}

export function WriteScreen({ platform, initial, onSwitch, registerGuard }: AppProps) {
  const doc = useRef<WriteSession>({
    engine: null,
    write: null,
    name: 'Document1.docx',
    changes: 0,
    everSaved: false,
    guard: null,
    confirmed: new Set(),
  }).current;
  const [status, setStatus] = useState(initial ? 'Opening…' : '');
  const [showHistory, setShowHistory] = useState(false);
  const [zoom, setZoomValue] = useState(1);
  const setZoom = useCallback((value: number) => setZoomValue(clampZoom(value)), []);
  const [, refresh] = useReducer((n: number) => n + 1, 0);

  const modified = () => !!doc.engine?.is_modified();

  useEffect(() => {
    const title = writeTitle(doc.name, modified());
    globalThis.__wpDirty = modified();
    platform.setTitle(title);
  });

  const save = async (saveAs: boolean): Promise<boolean> => {
    const engine = doc.engine;
    const guard = doc.guard;
    if (!engine || !guard) return false;
    const oldKey = guard.key;
    const ext = extensionOf(doc.name);
    let target: SaveTarget | null;
    if (doc.path && !saveAs && WRITE_SAVE_EXTENSIONS.includes(ext)) {
      target = { name: doc.name, path: doc.path };
    } else {
      target = await platform.pickSaveTarget(WRITE_SAVE_EXTENSIONS.includes(ext) ? doc.name : baseName(doc.name) + '.docx');
      if (!target) return false;
    }
    const chosen = extensionOf(target.name);
    const format = chosen || 'docx';
    const docxFamily = chosen === '' || DOCX_FAMILY.includes(chosen);
    if (!docxFamily && !doc.confirmed.has(format)) {
      const answer = await askToSave(
        `Some features (comments, tracked changes, page layout, complex formatting) can't be kept in .${format} files. Save anyway?`,
        { offerDiscard: false },
      );
      if (answer !== 'save') return false;
      doc.confirmed.add(format);
    }
    const wasModified = engine.is_modified();
    try {
      const version = docxFamily ? undefined : engine.snapshot();
      const bytes = engine.save_as(format, baseName(target.name));
      if (docxFamily) await guard.beforeWrite(target.path);
      try {
        await platform.writeTarget(bytes, target);
      } catch (err) {
        // Making the bytes cleared the modified flag; the file was not written.
        engine.set_modified(wasModified);
        throw err;
      }
      doc.name = target.name;
      doc.path = target.path;
      doc.everSaved = true;
      await guard.saved(bytes, oldKey, version);
      setStatus('Saved');
      announce('Saved');
      refresh(0);
      return true;
    } catch (err) {
      setStatus('Could not save: ' + (err instanceof Error ? err.message : String(err)));
      refresh(0);
      return false;
    }
  };

  const leave = async (): Promise<boolean> => {
    if (!doc.engine?.is_modified()) return true;
    const answer = await askToSave(`Do you want to save changes to ${doc.name}?`);
    if (answer === 'cancel') return false;
    if (answer === 'save') return save(false);
    await doc.guard?.closing(true);
    return true;
  };

  useEffect(() => {
    let gone = false;
    const guard = new DocGuard({
      platform,
      app: 'write',
      name: () => doc.name,
      path: () => doc.path,
      dirty: modified,
      stamp: () => doc.changes,
      snapshot: () => doc.engine!.snapshot(),
      prefs: pagePrefs(),
      locks: webLocks(),
    });
    doc.guard = guard;
    registerGuard(leave, () => !doc.path && !doc.everSaved && !modified());
    platform.onCloseRequested(leave);

    void (async () => {
      let write: WriteDoc;
      try {
        write = await WriteDoc.create(platform);
      } catch (err) {
        if (!gone) setStatus(`Could not open ${initial?.name ?? doc.name}: ${err instanceof Error ? err.message : String(err)}`);
        return;
      }
      if (gone) return write.dispose();
      const engine = write.engine;
      doc.engine = engine;
      doc.write = write;
      if (initial) {
        try {
          await write.open(initial.bytes, initial.name);
          doc.name = initial.name;
          doc.path = initial.path;
          if (initial.recovered) engine.set_modified(true);
          const version = DOCX_FAMILY.includes(extensionOf(initial.name)) ? undefined : engine.snapshot();
          await guard.opened(initial.bytes, {
            ...(initial.recovered ? { recovered: initial.recovered } : {}),
            ...(version ? { version } : {}),
          });
          setStatus('');
        } catch (err) {
          await write.newDocument();
          setStatus(`Could not open ${initial.name}: ${err instanceof Error ? err.message : String(err)}`);
          await guard.opened(null);
        }
      } else {
        await write.newDocument();
        await guard.opened(null);
      }
      await guard.start();
      globalThis.__pendraTest = {
        markChanged() {
          engine.set_modified(true);
          doc.changes += 1;
          refresh(0);
        },
        tick: () => guard.tick(),
        bytes: () => engine.snapshot(),
        opened: () => initial?.bytes ?? null,
      };
      refresh(0);
    })();

    return () => {
      gone = true;
      guard.stop();
      doc.write?.dispose();
      doc.write = null;
      doc.engine = null;
      globalThis.__pendraTest = undefined;
    };
  }, []);

  const onaction = async (action: TopBarAction) => {
    switch (action) {
      case 'home':
        return onSwitch('start');
      case 'new':
        if (!(await leave())) return;
        await doc.write?.newDocument();
        doc.name = 'Document1.docx';
        doc.path = undefined;
        doc.everSaved = false;
        doc.changes += 1;
        await doc.guard?.opened(null);
        setStatus('');
        return refresh(0);
      case 'open': {
        const file = await platform.openFile();
        if (file) onSwitch('write', file);
        return;
      }
      case 'save':
        return void (await save(false));
      case 'saveAs':
        return void (await save(true));
      case 'history':
        return setShowHistory(true);
      case 'theme':
        return stepTheme();
      default:
        // The More entries whose tools come with later builds.
        setStatus('That is not available in this build yet.');
        return;
    }
  };

  const engine = doc.engine;
  const write = doc.write;
  // Read here so that the status line follows every change of the document.
  const pages = write && write.version.value >= 0 ? engine!.page_count() : 0;
  const caretPage = write ? write.state().page : 0;
  return (
    <div class="appscreen wpscreen">
      <TopBar app="write" noun="document" loaded={!!engine} offerNew offerPrint={false} canUndo={false} canRedo={false} more={MORE_ENTRIES.write} onaction={onaction} />
      <main class="wpmain">
        <h1 class="visually-hidden">{doc.name}</h1>
        {write ? <PageView doc={write} zoom={zoom} onZoom={setZoom} dark={theme.value === 'black'} /> : <div class="wpview" />}
      </main>
      <footer class="wpstatus">
        {write && <span>{`Page ${Math.min(caretPage + 1, Math.max(pages, 1))} of ${Math.max(pages, 1)}`}</span>}
        <span class="wpstatus-file">{`${doc.path ?? doc.name}${modified() ? ' — edited' : ''}`}</span>
        <span class="status" role="status">{status}</span>
        <span class="wpstatus-zoom">
          <button type="button" title="Zoom out" aria-label="Zoom out" onClick={() => setZoom(Math.round((zoom - 0.1) * 10) / 10)}>
            −
          </button>
          <button type="button" title="Reset zoom" onClick={() => setZoom(1)}>{`${Math.round(zoom * 100)}%`}</button>
          <button type="button" title="Zoom in" aria-label="Zoom in" onClick={() => setZoom(Math.round((zoom + 0.1) * 10) / 10)}>
            +
          </button>
        </span>
      </footer>
      {showHistory && doc.guard && engine && write && (
        <HistoryPanel
          platform={platform}
          historyKey={doc.guard.key}
          name={doc.name}
          onClose={() => setShowHistory(false)}
          onKeep={(label) => doc.guard!.keep('named', label)}
          onRestore={async (bytes, when) => {
            await doc.guard!.keep('restore');
            try {
              await write.open(bytes, 'version.docx');
              engine.set_modified(true);
              doc.changes += 1;
              setStatus('');
            } catch (err) {
              setStatus(`Could not restore the version from ${when}: ${err instanceof Error ? err.message : String(err)}`);
            }
            refresh(0);
          }}
        />
      )}
    </div>
  );
}
