// The launcher: the four applications, the templates, opening a file, the
// history box, the notices, the theme and the unsaved work kept after a crash.
import { useEffect, useState } from 'preact/hooks';
import type { OpenedFile, Platform } from './platform';
import type { AppId } from './routing';
import { APP_COLOUR, APP_KIND, APP_NAME, appForName } from './routing';
import { Mark } from './mark';
import { RecoveryList } from './RecoveryList';
import { NoticesDialog } from './Notices';
import { THEME_LABEL, stepTheme, theme } from './theme';
import { WindowButtons } from './WindowButtons';

export interface TemplateEntry {
  app: AppId;
  id: string;
  title: string;
  about: string;
}

/** The engine's template list, keeping only well-formed entries of known applications. */
export function parseTemplates(json: string): TemplateEntry[] {
  try {
    const list = JSON.parse(json) as unknown;
    if (!Array.isArray(list)) return [];
    return list.filter(
      (t): t is TemplateEntry =>
        !!t && ['write', 'sheets', 'slides'].includes(t.app) && typeof t.id === 'string' && typeof t.title === 'string',
    ).map((t) => ({ ...t, about: typeof t.about === 'string' ? t.about : '' }));
  } catch {
    return [];
  }
}

export interface StartScreenProps {
  platform: Platform;
  templates: TemplateEntry[];
  show(app: AppId, file?: OpenedFile): void;
  openTemplate(t: TemplateEntry): void;
  openHistoryBox(): void;
  /** Only where the program can update itself. */
  openUpdatesBox?: () => void;
}

const LAUNCH: AppId[] = ['write', 'sheets', 'slides', 'pdf'];

export function StartScreen({ platform, templates, show, openTemplate, openHistoryBox, openUpdatesBox }: StartScreenProps) {
  const [notices, setNotices] = useState(false);

  useEffect(() => {
    document.querySelector<HTMLElement>('.start .launch button')?.focus();
  }, []);

  const launch = async (app: AppId) => {
    if (app !== 'pdf') return show(app);
    // PDF starts from a file; without one the viewer opens empty.
    const file = await platform.openFile();
    show(file ? appFor(file) : 'pdf', file ?? undefined);
  };

  const openAny = async () => {
    const file = await platform.openFile();
    if (file) show(appFor(file), file);
  };

  return (
    <div class="startpage">
      {platform.kind === 'desktop' && <WindowButtons />}
      <main class="start">
        <div class="brandline">
          <Mark app="start" size={34} />
          <h1>Pendra Office</h1>
        </div>
        <p class="lead">What would you like to make?</p>
        <div class="launch">
          {LAUNCH.map((app) => (
            <button key={app} type="button" class={`launch-${app}`} style={{ '--accent': APP_COLOUR[app] }} onClick={() => void launch(app)}>
              <Mark app={app} size={40} />
              <b>{APP_KIND[app]}</b>
              <span>{APP_NAME[app]}</span>
            </button>
          ))}
        </div>
        {templates.length > 0 && (
          <section class="templates" aria-labelledby="templates-heading">
            <h2 id="templates-heading">Start from a template</h2>
            <div class="template-list">
              {templates.map((t) => (
                <button key={`${t.app}:${t.id}`} type="button" title={t.about} style={{ '--accent': APP_COLOUR[t.app] }} onClick={() => openTemplate(t)}>
                  <b>{t.title}</b>
                  <span>{APP_KIND[t.app]}</span>
                </button>
              ))}
            </div>
          </section>
        )}
        <div class="row">
          <button type="button" onClick={() => void openAny()}>Open a file…</button>
          <button type="button" title="Earlier versions of every file, lost files, and what Pendra keeps" onClick={openHistoryBox}>
            File history and privacy…
          </button>
          <button type="button" title="The open-source libraries inside Pendra Office and their licences" onClick={() => setNotices(true)}>
            Open-source notices
          </button>
          {openUpdatesBox && (
            <button type="button" onClick={openUpdatesBox}>Updates…</button>
          )}
          <span class="grow" />
          <button type="button" class="theme" onClick={stepTheme}>{THEME_LABEL[theme.value]}</button>
        </div>
        <RecoveryList platform={platform} tellCrash onOpen={(file) => show(appFor(file), file)} />
      </main>
      {notices && <NoticesDialog onClose={() => setNotices(false)} />}
    </div>
  );
}

function appFor(file: OpenedFile): AppId {
  return appForName(file.name);
}
