// The shell: picks the platform, decides which application is shown, routes
// files to the application that handles them and draws the shell's own bars.
import { signal } from '@preact/signals';
import { useEffect, useState } from 'preact/hooks';
import { loadEngine } from '../common/engine';
import type { AppProps, LeaveHook } from './app-props';
import { CrashBar, UpdateBar } from './Bars';
import { HostChannel, createDesktopPlatform, hostUpdateCheck, hostUpdateInstall } from './desktop-platform';
import { installDialogHelper } from './dialogs';
import { pagePrefs } from './history';
import { drawIcon } from './mark';
import type { OpenedFile, Platform } from './platform';
import { hostChannelPresent } from './platform';
import { carryOverOldRecovery, listSlots, webLocks } from './recovery';
import { type AppId, type ShellState, appForName, convertedTemplateName, isTemplateFile, opensInNewWindow } from './routing';
import { PlaceholderScreen } from './PlaceholderScreen';
import { HistoryBox } from './HistoryBox';
import { UpdatesBox } from './UpdatesBox';
import { SavePrompt } from './SavePrompt';
import { StartScreen, type TemplateEntry, parseTemplates } from './StartScreen';
import { loadTheme } from './theme';
import { type Updater, checkForUpdates, installUpdate } from './updates';
import { SheetsScreen } from './SheetsScreen';
import { SlidesScreen } from './SlidesScreen';
import { PdfScreen } from './PdfScreen';
import { deckTemplateBytes, deckTemplates, templateFile } from './templates';
import { WriteScreen } from './WriteScreen';
import { announce } from './announce';

export const shellState = signal<ShellState>('loading');

interface Shown {
  initial: OpenedFile | null;
  /** Raised on every show, so a change of file builds a fresh screen. */
  serial: number;
}

export interface ShellRuntime {
  platform: Platform;
  updater: Updater | null;
}

/** Chooses the platform once: the host's channel when present, else the browser. */
export function choosePlatform(webPlatform: () => Platform): ShellRuntime {
  if (!hostChannelPresent()) return { platform: webPlatform(), updater: null };
  const host = new HostChannel((u, i) => fetch(u, i), location.href);
  return {
    platform: createDesktopPlatform(host),
    updater: { check: () => hostUpdateCheck(host), install: () => hostUpdateInstall(host) },
  };
}

const EXT_OF_APP: Record<string, string> = { write: 'docx', sheets: 'xlsx', slides: 'pptx' };

export function Shell({ runtime }: { runtime: ShellRuntime }) {
  const { platform, updater } = runtime;
  const [shown, setShown] = useState<Shown>({ initial: null, serial: 0 });
  const [templates, setTemplates] = useState<TemplateEntry[]>([]);
  const [crashCount, setCrashCount] = useState(0);
  const [notice, setNotice] = useState('');
  const [historyBox, setHistoryBox] = useState(false);
  const [updatesBox, setUpdatesBox] = useState(false);
  const state = shellState.value;
  const guard = useState<{ leave: LeaveHook | null; pristine: (() => boolean) | null; iconFor: string }>(() => ({
    leave: null,
    pristine: null,
    iconFor: '',
  }))[0];

  const show = async (app: AppId | 'start', file?: OpenedFile) => {
    if (file && isTemplateFile(file)) {
      try {
        const engine = await loadEngine();
        if (!engine.convert_template) throw new Error('This build cannot open templates yet.');
        const bytes = engine.convert_template(file.bytes, file.name);
        file = { name: convertedTemplateName(file.name), bytes };
      } catch (err) {
        setNotice(`Could not open ${file.name}: ${err instanceof Error ? err.message : String(err)}`);
        return;
      }
    }
    guard.leave = null;
    guard.pristine = null;
    if (app === 'start') {
      globalThis.__wpDirty = false;
      platform.setTitle('Pendra Office');
    }
    setShown((s) => ({ initial: file ?? null, serial: s.serial + 1 }));
    shellState.value = app;
  };

  const onSwitch = async (app: AppId | 'start', file?: OpenedFile) => {
    const target = file ? appForName(file.name) : app;
    const pristine = !!guard.pristine && guard.pristine();
    if (file && platform.openWindow && opensInNewWindow(file, true, shellState.value, pristine)) {
      try {
        await platform.openWindow(file.path!);
      } catch (err) {
        setNotice(`Could not open ${file.name}: ${err instanceof Error ? err.message : String(err)}`);
      }
      return;
    }
    if (guard.leave && !(await guard.leave())) return;
    await show(target, file);
  };

  const registerGuard: AppProps['registerGuard'] = (leave, pristine) => {
    guard.leave = leave;
    guard.pristine = pristine ?? null;
  };

  useEffect(() => {
    void (async () => {
      await carryOverOldRecovery(platform, Date.now());
      // Until an application takes over the close request, closing just closes.
      platform.onCloseRequested(async () => true);
      let file: OpenedFile | null = null;
      try {
        file = await platform.startupFile();
      } catch (err) {
        console.warn('start:', err);
      }
      if (file) {
        const count = await listSlots(platform, webLocks(), Date.now())
          .then((slots) => slots.filter((s) => s.state === 'open').length)
          .catch(() => 0);
        setCrashCount(count);
        await show(appForName(file.name), file);
      } else {
        await show('start');
      }
    })();
    loadEngine().then(
      (engine) => setTemplates([...(engine.templates ? parseTemplates(engine.templates()) : []), ...deckTemplates(engine)]),
      () => {},
    );
    const timer = setTimeout(() => void checkForUpdates(updater, pagePrefs(), Date.now(), false).then((report) => report && announce(report)), 15_000);
    return () => clearTimeout(timer);
  }, []);

  // The window icon follows the shown application.
  useEffect(() => {
    if (state === 'loading' || state === guard.iconFor) return;
    guard.iconFor = state;
    const icon = drawIcon(state);
    if (icon) platform.setIcon(icon.rgba, 64, 64, icon.png);
    const root = document.documentElement;
    for (const app of ['sheets', 'slides', 'pdf']) root.classList.toggle(`app-${app}`, state === app);
  }, [state]);

  const openTemplate = async (t: TemplateEntry) => {
    try {
      const engine = await loadEngine();
      const bytes = t.app === 'slides' && engine.SlideDeck ? deckTemplateBytes(engine, t.id) : templateFile(engine, t);
      await show(t.app, { name: `${t.title}.${EXT_OF_APP[t.app]}`, bytes });
    } catch (err) {
      setNotice(`Could not open ${t.title}: ${err instanceof Error ? err.message : String(err)}`);
    }
  };

  const props: AppProps = {
    platform,
    initial: shown.initial,
    onSwitch: (app, file) => void onSwitch(app, file),
    registerGuard,
  };

  let body = null;
  if (state === 'start') {
    body = (
      <StartScreen
        platform={platform}
        templates={templates}
        show={(app, file) => void show(app, file)}
        openTemplate={(t) => void openTemplate(t)}
        openHistoryBox={() => setHistoryBox(true)}
        {...(updater ? { openUpdatesBox: () => setUpdatesBox(true) } : {})}
      />
    );
  } else if (state === 'write') {
    body = <WriteScreen key={shown.serial} {...props} />;
  } else if (state === 'sheets') {
    body = <SheetsScreen key={shown.serial} {...props} />;
  } else if (state === 'slides') {
    body = <SlidesScreen key={shown.serial} {...props} />;
  } else if (state === 'pdf') {
    body = <PdfScreen key={shown.serial} {...props} />;
  } else if (state !== 'loading') {
    body = <PlaceholderScreen key={shown.serial} app={state} {...props} />;
  }

  return (
    <>
      <UpdateBar onInstall={() => void installUpdate(updater)} />
      {state !== 'start' && state !== 'loading' && (
        <CrashBar count={crashCount} platform={platform} setCount={setCrashCount} onOpen={(file) => void onSwitch(appForName(file.name), file)} />
      )}
      {notice && (
        <p class="shell-notice" role="alert">
          {notice} <button type="button" onClick={() => setNotice('')}>Close</button>
        </p>
      )}
      {body}
      {historyBox && state === 'start' && (
        <HistoryBox
          platform={platform}
          prefs={pagePrefs()}
          onClose={() => setHistoryBox(false)}
          onOpen={(file) => {
            setHistoryBox(false);
            void show(appForName(file.name), file);
          }}
        />
      )}
      {updatesBox && updater && <UpdatesBox updater={updater} prefs={pagePrefs()} onClose={() => setUpdatesBox(false)} />}
      <SavePrompt />
    </>
  );
}

/** Everything that must happen once per page before the shell is drawn. */
export function prepareShell(webPlatform: () => Platform): ShellRuntime {
  installDialogHelper();
  loadTheme();
  return choosePlatform(webPlatform);
}
