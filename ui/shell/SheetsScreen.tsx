// Pendra Sheets until its window exists: the workbook over the real engine
// with the document lifecycle (open, save, save as, versions, recovery copies,
// the close prompt), showing only its sheet names.
import { useEffect, useReducer, useRef, useState } from 'preact/hooks';
import { loadEngine, type EngineModule } from '../common/engine';
import type { SheetBook, SheetBookInfo } from '../common/engine-types';
import type { AppProps } from './app-props';
import { DocGuard } from './docguard';
import { pagePrefs } from './history';
import { webLocks } from './recovery';
import { extensionOf } from './routing';
import { askToSave } from './SavePrompt';
import { MORE_ENTRIES, TopBar, type TopBarAction } from './TopBar';
import { VersionPanel } from './VersionPanel';
import { stepTheme } from './theme';
import { announce } from './announce';

const NEW_NAME = 'Book1.xlsx';
const OUTSIDE = 'Another program had changed this file since you opened it. That version is kept in the version history.';

interface SheetsSession {
  deck: SheetBook | null;
  name: string;
  path?: string;
  /** Raised on every change; the guard copies when it moves. */
  refreshes: number;
  guard: DocGuard | null;
}

export function sheetsTitle(name: string, modified: boolean): string {
  return `${modified ? '• ' : ''}${name.replace(/\.(xls|xlsx|xlsm)$/i, '')} — Pendra Sheets`;
}

/** The format a workbook is saved in: xlsm for macro workbooks, else xlsx. */
export function sheetsSaveFormat(name: string, macros: boolean): 'xlsx' | 'xlsm' {
  const ext = extensionOf(name);
  return ext === 'xlsm' || (ext === 'xls' && macros) ? 'xlsm' : 'xlsx';
}

/**
 * Whether a plain save may write over the file itself: only a workbook file.
 * A CSV, an old .xls or a template is saved through the Save box as a new workbook.
 */
export function savesInPlace(name: string, path: string | undefined): boolean {
  return !!path && ['xlsx', 'xlsm'].includes(extensionOf(name));
}

function infoOf(deck: SheetBook | null): SheetBookInfo | null {
  if (!deck) return null;
  try {
    return JSON.parse(deck.info()) as SheetBookInfo;
  } catch {
    return null;
  }
}

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

export function SheetsScreen({ platform, initial, onSwitch, registerGuard }: AppProps) {
  const doc = useRef<SheetsSession>({ deck: null, name: NEW_NAME, refreshes: 0, guard: null }).current;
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
    platform.setTitle(sheetsTitle(doc.name, !!info?.modified));
  });

  const save = async (saveAs: boolean): Promise<boolean> => {
    const { deck, guard } = doc;
    if (!deck || !guard) return false;
    const oldKey = guard.key;
    const format = sheetsSaveFormat(doc.name, !!infoOf(deck)?.macros);
    const inPlace = !saveAs && savesInPlace(doc.name, doc.path);
    let outsideChange = false;
    try {
      const bytes = deck.save();
      if (inPlace) {
        outsideChange = await guard.beforeWrite(doc.path);
        await platform.writeTarget(bytes, { name: doc.name, ...(doc.path ? { path: doc.path } : {}) });
      } else {
        const base = doc.name.replace(/\.[^.]*$/, '') || doc.name;
        const label = format === 'xlsm' ? 'Excel Macro-Enabled Workbook' : 'Excel Workbook';
        const target = await platform.exportFile(bytes, `${base}.${format}`, label, format);
        if (!target) {
          deck.touch();
          refresh();
          return false;
        }
        doc.name = target.name;
        doc.path = target.path;
      }
      await guard.saved(bytes, oldKey);
      const said = outsideChange ? OUTSIDE : 'Saved';
      setStatus(said);
      announce(said);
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
      app: 'sheets',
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
        if (!engine.SheetBook) throw new Error('This build has no spreadsheet engine.');
      } catch (err) {
        if (!gone) setStatus(`Could not open ${initial?.name ?? doc.name}: ${message(err)}`);
        return;
      }
      if (gone) return;
      const deck = new engine.SheetBook();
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
        if (!engine.SheetBook) return;
        doc.deck?.delete();
        doc.deck = new engine.SheetBook();
        doc.name = NEW_NAME;
        doc.path = undefined;
        await doc.guard?.opened(null);
        setStatus('');
        return refresh();
      }
      case 'open': {
        const file = await platform.openFile();
        if (file) onSwitch('sheets', file);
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
        app="sheets"
        noun="workbook"
        loaded={!!doc.deck}
        offerNew
        offerPrint={false}
        canUndo={!!info?.undo}
        canRedo={!!info?.redo}
        more={MORE_ENTRIES.sheets}
        onaction={(a) => void onaction(a)}
      />
      <main class="minimal">
        <h1>Pendra Sheets</h1>
        <p class="filename">{doc.name}</p>
        {info && <p>{`Sheets: ${info.sheets.map((sh) => sh.name).join(', ')}`}</p>}
        <p class="status" role="status">
          {status}
        </p>
      </main>
      {showHistory && doc.guard && doc.deck && (
        <VersionPanel
          platform={platform}
          historyKey={doc.guard.key}
          name={doc.name}
          ext={sheetsSaveFormat(doc.name, !!info?.macros)}
          filterName="Excel Workbook"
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

