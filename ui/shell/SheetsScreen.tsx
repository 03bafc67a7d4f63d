// Pendra Sheets until its window exists: the workbook over the real engine
// with the document lifecycle (open, save, save as, versions, recovery copies,
// the close prompt), showing only its sheet names.
import type { SheetBook, SheetBookInfo } from '../common/engine-types';
import type { AppProps } from './app-props';
import { extensionOf } from './routing';
import { MORE_ENTRIES, TopBar } from './TopBar';
import { VersionPanel } from './VersionPanel';
import { useDocumentLifecycle } from './use-document-lifecycle';

const NEW_NAME = 'Book1.xlsx';
const OUTSIDE = 'Another program had changed this file since you opened it. That version is kept in the version history.';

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

export function SheetsScreen(props: AppProps) {
  const { platform } = props;
  const { doc, info, status, restore, showHistory, setShowHistory, onaction } = useDocumentLifecycle<SheetBook, SheetBookInfo>(props, {
    app: 'sheets',
    newName: NEW_NAME,
    create: (engine) => (engine.SheetBook ? new engine.SheetBook() : null),
    missingEngine: 'This build has no spreadsheet engine.',
    title: sheetsTitle,
    savesInPlace: (name, path) => savesInPlace(name, path),
    saveTarget: (name, current) => {
      const format = sheetsSaveFormat(name, !!current?.macros);
      const base = name.replace(/\.[^.]*$/, '') || name;
      return { name: `${base}.${format}`, label: format === 'xlsm' ? 'Excel Macro-Enabled Workbook' : 'Excel Workbook', format };
    },
    savedText: (outsideChange) => (outsideChange ? OUTSIDE : 'Saved'),
  });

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
          onRestore={restore}
          onClose={() => setShowHistory(false)}
        />
      )}
    </div>
  );
}
