// Pendra Slides until its window exists: the deck over the real engine with
// the document lifecycle (open, save, save as, versions, recovery copies, the
// close prompt), showing only the slide count.
import { useEffect, useReducer, useRef, useState } from 'preact/hooks';
import { loadEngine, type EngineModule } from '../common/engine';
import type { SlideDeck, SlideDeckInfo } from '../common/engine-types';
import type { AppProps } from './app-props';
import { DocGuard } from './docguard';
import { pagePrefs } from './history';
import { webLocks } from './recovery';
import { SLIDES_FORMATS, baseName, extensionOf } from './routing';
import { askToSave } from './SavePrompt';
import { MORE_ENTRIES, TopBar, type TopBarAction } from './TopBar';
import { VersionPanel } from './VersionPanel';
import { stepTheme } from './theme';
import { announce } from './announce';

const NEW_NAME = 'Presentation1.pptx';

interface SlidesSession {
  deck: SlideDeck | null;
  name: string;
  path?: string;
  /** Raised on every refresh of the view; the guard copies when it moves. */
  refreshes: number;
  guard: DocGuard | null;
}

/** The title: the name without its extension, " •" when modified. */
export function slidesTitle(name: string, modified: boolean): string {
  const bare = extensionOf(name) ? baseName(name) : name;
  return `${bare}${modified ? ' •' : ''} — Pendra Slides`;
}

function infoOf(deck: SlideDeck | null): SlideDeckInfo | null {
  if (!deck) return null;
  try {
    return JSON.parse(deck.info()) as SlideDeckInfo;
  } catch {
    return null;
  }
}

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

export function SlidesScreen({ platform, initial, onSwitch, registerGuard }: AppProps) {
  const doc = useRef<SlidesSession>({ deck: null, name: NEW_NAME, refreshes: 0, guard: null }).current;
  const [status, setStatus] = useState(initial ? 'Opening…' : '');
  const [showHistory, setShowHistory] = useState(false);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const refresh = () => {
    doc.refreshes += 1;
    redraw(0);
  };
  const info = infoOf(doc.deck);
  const modified = () => !!infoOf(doc.deck)?.modified;

  useEffect(() => {
    globalThis.__wpDirty = !!info?.modified;
    platform.setTitle(slidesTitle(doc.name, !!info?.modified));
  });

  const save = async (saveAs: boolean): Promise<boolean> => {
    const { deck, guard } = doc;
    if (!deck || !guard) return false;
    const oldKey = guard.key;
    const ext = extensionOf(doc.name);
    // This build writes PowerPoint files only; an .odp file is saved as a new .pptx.
    const inPlace = !!doc.path && !saveAs && SLIDES_FORMATS.includes(ext) && ext !== 'odp';
    let outsideChange = false;
    try {
      const bytes = deck.save();
      if (inPlace) {
        outsideChange = await guard.beforeWrite(doc.path);
        await platform.writeTarget(bytes, { name: doc.name, ...(doc.path ? { path: doc.path } : {}) });
      } else {
        const target = await platform.exportFile(bytes, `${baseName(doc.name)}.${ext === 'pptm' ? 'pptm' : 'pptx'}`, 'PowerPoint Presentation', ext === 'pptm' ? 'pptm' : 'pptx');
        if (!target) {
          deck.touch();
          refresh();
          return false;
        }
        doc.name = target.name;
        doc.path = target.path;
      }
      await guard.saved(bytes, oldKey);
      const said = outsideChange ? 'Saved. Another program had changed this file; that version is in the history.' : 'Saved';
      setStatus(said);
      announce(said);
      setTimeout(() => setStatus((s) => (s === said ? '' : s)), outsideChange ? 9_000 : 2_500);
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
    const answer = await askToSave(`Do you want to save changes to ${doc.name}?`, { heading: false });
    if (answer === 'cancel') return false;
    if (answer === 'save') return save(false);
    await doc.guard?.closing(true);
    return true;
  };

  useEffect(() => {
    let gone = false;
    const guard = new DocGuard({
      platform,
      app: 'slides',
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
      let engine: EngineModule;
      try {
        engine = await loadEngine();
        if (!engine.SlideDeck) throw new Error('This build has no presentation engine.');
      } catch (err) {
        if (!gone) setStatus(`Could not open ${initial?.name ?? doc.name}: ${message(err)}`);
        return;
      }
      if (gone) return;
      const deck = new engine.SlideDeck();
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

  const onaction = async (action: TopBarAction | string) => {
    const deck = doc.deck;
    switch (action) {
      case 'home':
        return onSwitch('start');
      case 'new': {
        if (!(await leave())) return;
        const engine = await loadEngine();
        if (!engine.SlideDeck) return;
        doc.deck?.delete();
        doc.deck = new engine.SlideDeck();
        doc.name = NEW_NAME;
        doc.path = undefined;
        await doc.guard?.opened(null);
        setStatus('');
        return refresh();
      }
      case 'open': {
        const file = await platform.openFile();
        if (file) onSwitch('slides', file);
        return;
      }
      case 'save':
        return void (await save(false));
      case 'saveAs':
        return void (await save(true));
      case 'history':
        return setShowHistory(true);
      case 'undo':
        deck?.undo();
        return refresh();
      case 'redo':
        deck?.redo();
        return refresh();
      case 'theme':
        return stepTheme();
      default:
        setStatus('That is not available in this build yet.');
        return;
    }
  };

  return (
    <div class="appscreen">
      <TopBar
        app="slides"
        noun="presentation"
        loaded={!!doc.deck}
        offerNew
        offerPrint={false}
        canUndo={!!info?.undo}
        canRedo={!!info?.redo}
        more={MORE_ENTRIES.slides}
        onaction={(a) => void onaction(a)}
      />
      <main class="minimal">
        <h1>Pendra Slides</h1>
        <p class="filename">{doc.name}</p>
        {info && <p>{info.slides === 1 ? '1 slide' : `${info.slides} slides`}</p>}
        <p class="status" role="status">
          {status}
        </p>
      </main>
      {showHistory && doc.guard && doc.deck && (
        <VersionPanel
          platform={platform}
          historyKey={doc.guard.key}
          name={doc.name}
          ext={extensionOf(doc.name) === 'pptm' ? 'pptm' : 'pptx'}
          filterName="PowerPoint Presentation"
          keep={(label) => doc.guard!.keep('named', label)}
          onRestore={async (bytes) => {
            await doc.guard!.keep('restore');
            try {
              doc.deck!.open(bytes);
              doc.deck!.touch();
              setStatus('');
            } catch (err) {
              setStatus(`That version could not be restored: ${message(err)}`);
            }
            refresh();
          }}
          onClose={() => setShowHistory(false)}
        />
      )}
    </div>
  );
}

