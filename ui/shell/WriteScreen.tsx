// A minimal Write screen until the real window exists: it opens, saves and
// keeps versions and recovery copies through the real engine, so the whole
// document lifecycle runs against real bytes.
import { useEffect, useReducer, useRef, useState } from 'preact/hooks';
import { loadEngine, type Engine } from '../common/engine';
import type { AppProps } from './app-props';
import { DocGuard } from './docguard';
import { pagePrefs } from './history';
import { webLocks } from './recovery';
import { WRITE_SAVE_EXTENSIONS, baseName, extensionOf } from './routing';
import type { SaveTarget } from './platform';
import { askToSave } from './SavePrompt';
import { TopBar, type TopBarAction } from './TopBar';
import { HistoryPanel } from './HistoryPanel';
import { stepTheme } from './theme';
import { announce } from './announce';

const DOCX_FAMILY = ['docx', 'docm', 'dotx'];

interface WriteDoc {
  engine: Engine | null;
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
  const doc = useRef<WriteDoc>({
    engine: null,
    name: 'Document1.docx',
    changes: 0,
    everSaved: false,
    guard: null,
    confirmed: new Set(),
  }).current;
  const [status, setStatus] = useState(initial ? 'Opening…' : '');
  const [showHistory, setShowHistory] = useState(false);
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
      let engine: Engine;
      try {
        engine = new (await loadEngine()).Engine();
      } catch (err) {
        if (!gone) setStatus(`Could not open ${initial?.name ?? doc.name}: ${err instanceof Error ? err.message : String(err)}`);
        return;
      }
      if (gone) return engine.delete();
      doc.engine = engine;
      if (initial) {
        try {
          engine.open(initial.bytes, initial.name);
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
          engine.new_document();
          setStatus(`Could not open ${initial.name}: ${err instanceof Error ? err.message : String(err)}`);
          await guard.opened(null);
        }
      } else {
        engine.new_document();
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
      doc.engine?.delete();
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
        doc.engine?.new_document();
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
        return;
    }
  };

  const engine = doc.engine;
  return (
    <div class="appscreen">
      <TopBar app="write" noun="document" loaded={!!engine} offerNew offerPrint={false} canUndo={false} canRedo={false} onaction={onaction} />
      <main class="minimal">
        <h1>{doc.name}</h1>
        {engine && (
          <p>
            {engine.page_count() === 1 ? '1 page' : `${engine.page_count()} pages`}
            {modified() ? ' · unsaved changes' : ''}
          </p>
        )}
        <p class="note">The full Write window is on its way; this screen opens, saves and keeps versions of documents.</p>
        <p class="status" role="status">{status}</p>
      </main>
      {showHistory && doc.guard && engine && (
        <HistoryPanel
          platform={platform}
          historyKey={doc.guard.key}
          name={doc.name}
          onClose={() => setShowHistory(false)}
          onRestore={async (bytes, when) => {
            await doc.guard!.keep('restore');
            try {
              engine.open(bytes, 'version.docx');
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
