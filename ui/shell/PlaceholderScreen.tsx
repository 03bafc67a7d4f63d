// Sheets, Slides and PDF until their windows exist: the top bar and a plain notice.
import { useEffect } from 'preact/hooks';
import type { AppProps } from './app-props';
import type { AppId } from './routing';
import { APP_NAME, baseName, extensionOf } from './routing';
import { MORE_ENTRIES, TopBar, type TopBarAction } from './TopBar';
import { stepTheme } from './theme';

const NEW_NAME: Record<AppId, string> = { write: 'Document1.docx', sheets: 'Book1.xlsx', slides: 'Presentation1.pptx', pdf: '' };

/** The window title of each application for an unchanged document. */
export function appTitle(app: AppId, name: string): string {
  if (app === 'write') return `${name.replace(/\.docx$/i, '')} — Pendra Write`;
  if (app === 'sheets') return `${name.replace(/\.(xls|xlsx|xlsm)$/i, '')} — Pendra Sheets`;
  const bare = extensionOf(name) ? baseName(name) : name;
  return app === 'slides' ? `${bare} — Pendra Slides` : `${bare || 'PDF'} — Pendra PDF`;
}

const NOUN: Record<AppId, string> = { write: 'document', sheets: 'workbook', slides: 'presentation', pdf: 'PDF' };

export function PlaceholderScreen({ app, platform, initial, onSwitch, registerGuard }: AppProps & { app: AppId }) {
  useEffect(() => {
    registerGuard(async () => true, () => true);
    platform.setTitle(appTitle(app, initial ? initial.name : NEW_NAME[app]));
    globalThis.__wpDirty = false;
  }, []);

  const onaction = async (action: TopBarAction | string) => {
    if (action === 'home') onSwitch('start');
    else if (action === 'theme') stepTheme();
    else if (action === 'open') {
      const file = await platform.openFile();
      if (file) onSwitch(app, file);
    }
  };

  return (
    <div class="appscreen">
      <TopBar app={app} noun={NOUN[app]} loaded={false} offerNew={app !== 'pdf'} offerPrint={false} canUndo={false} canRedo={false} more={MORE_ENTRIES[app]} onaction={onaction} />
      <main class="minimal">
        <h1>{APP_NAME[app]}</h1>
        {initial && <p class="filename">{initial.name}</p>}
        <p>{APP_NAME[app]} is not yet available in this build.</p>
      </main>
    </div>
  );
}
