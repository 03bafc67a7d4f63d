// Pendra PDF until its viewer exists: the file over the engine's PDF calls
// with the document lifecycle (open with a password, save, save as, versions,
// recovery copies, the close prompt, password copies), showing the page count.
import { useEffect, useReducer, useRef, useState } from 'preact/hooks';
import { loadEngine, type EngineModule } from '../common/engine';
import type { AppProps } from './app-props';
import { DocGuard } from './docguard';
import { pagePrefs } from './history';
import { webLocks } from './recovery';
import { baseName, extensionOf } from './routing';
import { askToSave } from './SavePrompt';
import { MORE_ENTRIES, PDF_SECRET_ENTRIES, TopBar, type TopBarAction } from './TopBar';
import { VersionPanel } from './VersionPanel';
import { stepTheme } from './theme';
import { announce } from './announce';

/** The engine's PDF calls this screen uses; each throws its one-sentence failure. */
interface PdfCalls {
  pdf_locked(bytes: Uint8Array): boolean;
  pdf_unlock(bytes: Uint8Array, password: string): Uint8Array;
  pdf_protect(bytes: Uint8Array, password: string): Uint8Array;
  pdf_info(bytes: Uint8Array, password: string): string;
}

/** The part of the engine's summary shown here. */
export interface PdfSummary {
  encrypted?: boolean;
  unlocked?: boolean;
  message?: string;
  pages?: unknown[];
}

function pdfCalls(engine: EngineModule): PdfCalls {
  const calls = engine as unknown as Partial<PdfCalls>;
  if (!calls.pdf_info || !calls.pdf_locked || !calls.pdf_unlock || !calls.pdf_protect) throw new Error('This build has no PDF tools.');
  return calls as PdfCalls;
}

/** The title: the name without its extension, or "PDF" when there is none. */
export function pdfTitle(name: string): string {
  const bare = extensionOf(name) ? baseName(name) : name;
  return `${bare || 'PDF'} — Pendra PDF`;
}

export function pageCountText(pages: number): string {
  return pages === 1 ? '1 page' : `${pages} pages`;
}

/**
 * The base of a password copy's name: the name without its extension and
 * without a trailing " (protected)" or " (no password)", or "Document".
 */
export function copyBase(name: string): string {
  let base = extensionOf(name) ? baseName(name) : name;
  base = base.replace(/ \((protected|no password)\)$/, '');
  return base || 'Document';
}

/** What the second password field's check answers, or '' when the pair is good. */
export function passwordPairProblem(first: string, second: string): string {
  if (!first) return 'Type a password.';
  if (first !== second) return 'The two passwords are not the same.';
  return '';
}

/** The history stamp: it moves only while unsaved changes are held, every 30 s. */
export function pdfStamp(dirty: boolean, now: number): string {
  return `${dirty ? 1 : 0}:0:${dirty ? Math.floor(now / 30_000) : 0}`;
}

interface PdfSession {
  calls: PdfCalls | null;
  /** The bytes last opened or saved (still encrypted for a file opened with a password). */
  bytes: Uint8Array | null;
  password: string;
  /** A password was entered to open it: nothing of it is kept. */
  secret: boolean;
  summary: PdfSummary | null;
  name: string;
  path?: string;
  dirty: boolean;
  guard: DocGuard | null;
}

type Question =
  | { kind: 'password'; retry: boolean; answer(pw: string | null): void }
  | { kind: 'protect'; secret: boolean; answer(pw: string | null): void }
  | { kind: 'unprotect'; answer(ok: boolean): void };

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

function PasswordBox({ retry, answer }: { retry: boolean; answer(pw: string | null): void }) {
  const [password, setPassword] = useState('');
  return (
    <div class="backdrop" onKeyDown={(e) => e.key === 'Escape' && answer(null)}>
      {/* The box is the dialog; a form may not carry that role. */}
      <div class="box" aria-labelledby="pdf-password-text">
        <form
          onSubmit={(e) => {
            e.preventDefault();
            answer(password);
          }}
        >
          <p id="pdf-password-text">{retry ? 'That password did not work. Try again.' : 'This PDF is protected. Enter its password to open it.'}</p>
          <label>
            Password <input type="password" autoFocus value={password} onInput={(e) => setPassword(e.currentTarget.value)} />
          </label>
          <div class="buttons">
            <button type="button" onClick={() => answer(null)}>Cancel</button>
            <button type="submit" class="primary">Open</button>
          </div>
        </form>
      </div>
    </div>
  );
}

function ProtectBox({ secret, answer }: { secret: boolean; answer(pw: string | null): void }) {
  const [first, setFirst] = useState('');
  const [second, setSecond] = useState('');
  const [problem, setProblem] = useState('');
  return (
    <div class="backdrop" onKeyDown={(e) => e.key === 'Escape' && answer(null)}>
      <div class="box">
        <form
          onSubmit={(e) => {
            e.preventDefault();
            const why = passwordPairProblem(first, second);
            setProblem(why);
            if (!why) answer(first);
          }}
        >
          <h2>{secret ? 'Save a copy with a new password' : 'Save a copy that needs a password to open'}</h2>
          <label>
            Password <input type="password" autoFocus value={first} onInput={(e) => setFirst(e.currentTarget.value)} />
          </label>
          <label>
            Password again <input type="password" value={second} onInput={(e) => setSecond(e.currentTarget.value)} />
          </label>
          <p class="error" role="alert">
            {problem}
          </p>
          <p>There is no way to open the copy without the password. Keep it somewhere safe.</p>
          <div class="buttons">
            <button type="button" onClick={() => answer(null)}>Cancel</button>
            <button type="submit" class="primary">Save a copy…</button>
          </div>
        </form>
      </div>
    </div>
  );
}

function UnprotectBox({ answer }: { answer(ok: boolean): void }) {
  return (
    <div class="backdrop" onKeyDown={(e) => e.key === 'Escape' && answer(false)}>
      <div class="box prompt" aria-labelledby="pdf-unprotect-text">
        <p id="pdf-unprotect-text">Save a copy without the password?</p>
        <p>Anyone who has the copy can open it. The file you opened keeps its password.</p>
        <div class="buttons">
          <button type="button" onClick={() => answer(false)}>Cancel</button>
          <button type="button" class="primary" onClick={() => answer(true)}>Save a copy…</button>
        </div>
      </div>
    </div>
  );
}

export function PdfScreen({ platform, initial, onSwitch, registerGuard }: AppProps) {
  const doc = useRef<PdfSession>({ calls: null, bytes: null, password: '', secret: false, summary: null, name: '', dirty: false, guard: null }).current;
  const [status, setStatus] = useState(initial ? 'Opening…' : '');
  const [showHistory, setShowHistory] = useState(false);
  const [question, setQuestion] = useState<Question | null>(null);
  const [, redraw] = useReducer((n: number) => n + 1, 0);

  useEffect(() => {
    globalThis.__wpDirty = doc.dirty;
    platform.setTitle(pdfTitle(doc.name));
  });

  const ask = <T,>(make: (answer: (value: T) => void) => Question): Promise<T> =>
    new Promise((resolve) =>
      setQuestion(
        make((value) => {
          setQuestion(null);
          resolve(value);
        }),
      ),
    );

  /** The summary of `bytes` read with `password`; throws when it is not a PDF. */
  const summarize = (bytes: Uint8Array, password: string): PdfSummary => JSON.parse(doc.calls!.pdf_info(bytes, password)) as PdfSummary;

  /**
   * Reads a file's summary, asking for its password while one is needed.
   * Answers null when the user cancelled the password box.
   */
  const unlockAndRead = async (bytes: Uint8Array): Promise<{ summary: PdfSummary; password: string } | null> => {
    let password = '';
    let summary = summarize(bytes, password);
    let retry = false;
    while (summary.encrypted && summary.unlocked === false) {
      const entered = await ask<string | null>((answer) => ({ kind: 'password', retry, answer }));
      if (entered === null) return null;
      password = entered;
      summary = summarize(bytes, password);
      retry = true;
    }
    return { summary, password };
  };

  /** Shows `bytes` as the open document (the same file: name and path stay). */
  const show = (bytes: Uint8Array, summary: PdfSummary, password: string) => {
    doc.bytes = bytes;
    doc.summary = summary;
    doc.password = password;
  };

  const save = async (saveAs: boolean): Promise<boolean> => {
    const { bytes, guard } = doc;
    if (!bytes || !guard) return false;
    const oldKey = guard.key;
    let outsideChange = false;
    setStatus('Saving…');
    try {
      if (doc.path && !saveAs) {
        outsideChange = await guard.beforeWrite(doc.path);
        await platform.writeTarget(bytes, { name: doc.name, path: doc.path });
      } else {
        const target = await platform.exportFile(bytes, doc.name || 'Document.pdf', 'PDF', 'pdf');
        if (!target) {
          setStatus('');
          return false;
        }
        doc.name = target.name;
        doc.path = target.path;
      }
      show(bytes, summarize(bytes, doc.password), doc.password);
      doc.dirty = false;
      await guard.saved(bytes, oldKey);
      const said = outsideChange ? 'Another program had changed this file since you opened it. That version is kept in the version history.' : '';
      setStatus(said);
      if (said) announce(said);
      redraw(0);
      return true;
    } catch (err) {
      setStatus(`Could not save: ${message(err)}`);
      redraw(0);
      return false;
    }
  };

  const leave = async (): Promise<boolean> => {
    if (!doc.dirty) return true;
    const answer = await askToSave(`Do you want to save changes to ${doc.name}?`, { heading: false });
    if (answer === 'cancel') return false;
    if (answer === 'save') return save(false);
    await doc.guard?.closing(true);
    return true;
  };

  /** Offers a password copy; once written it becomes the open document. */
  const saveCopy = async (copy: Uint8Array, suggested: string, password: string): Promise<void> => {
    const target = await platform.exportFile(copy, suggested, 'PDF', 'pdf');
    if (!target) {
      setStatus('');
      return;
    }
    const summary = summarize(copy, password);
    show(copy, summary, password);
    doc.name = target.name;
    doc.path = target.path;
    doc.dirty = false;
    doc.secret = password !== '';
    await doc.guard?.opened(copy, doc.secret ? { secret: true } : {});
    setStatus('');
  };

  const protect = async () => {
    if (!doc.bytes || !doc.calls) return;
    const password = await ask<string | null>((answer) => ({ kind: 'protect', secret: doc.secret, answer }));
    if (password === null) return;
    setStatus('Locking…');
    try {
      const plain = doc.summary?.encrypted ? doc.calls.pdf_unlock(doc.bytes, doc.password) : doc.bytes;
      const locked = doc.calls.pdf_protect(plain, password);
      await saveCopy(locked, `${copyBase(doc.name)} (protected).pdf`, password);
    } catch (err) {
      setStatus(`The password could not be set: ${message(err)}`);
    }
    redraw(0);
  };

  const unprotect = async () => {
    if (!doc.bytes || !doc.calls) return;
    if (!(await ask<boolean>((answer) => ({ kind: 'unprotect', answer })))) return;
    setStatus('Taking the password off…');
    try {
      const plain = doc.calls.pdf_unlock(doc.bytes, doc.password);
      await saveCopy(plain, `${copyBase(doc.name)} (no password).pdf`, '');
    } catch (err) {
      setStatus(`The password could not be taken off: ${message(err)}`);
    }
    redraw(0);
  };

  useEffect(() => {
    let gone = false;
    const guard = new DocGuard({
      platform,
      app: 'pdf',
      name: () => doc.name,
      path: () => doc.path,
      dirty: () => doc.dirty,
      stamp: () => pdfStamp(doc.dirty, Date.now()),
      snapshot: () => doc.bytes!,
      prefs: pagePrefs(),
      locks: webLocks(),
    });
    doc.guard = guard;
    registerGuard(leave, () => !doc.bytes);
    platform.onCloseRequested(leave);

    void (async () => {
      try {
        doc.calls = pdfCalls(await loadEngine());
      } catch (err) {
        if (!gone && initial) setStatus(`This file could not be opened as a PDF: ${message(err)}`);
        return;
      }
      if (gone) return;
      if (initial) {
        try {
          const read = await unlockAndRead(initial.bytes);
          if (gone) return;
          if (read) {
            show(initial.bytes, read.summary, read.password);
            doc.name = initial.name;
            doc.path = initial.path;
            doc.secret = read.password !== '';
            doc.dirty = !!initial.recovered;
            // A secret file keeps nothing, so its recovery slot is not adopted.
            await guard.opened(initial.bytes, doc.secret ? { secret: true } : initial.recovered ? { recovered: initial.recovered } : {});
          } else {
            await guard.opened(null);
          }
          setStatus('');
        } catch (err) {
          setStatus(`This file could not be opened as a PDF: ${message(err)}`);
          await guard.opened(null);
        }
      } else {
        await guard.opened(null);
      }
      await guard.start();
      redraw(0);
    })();

    return () => {
      gone = true;
      guard.stop();
    };
  }, []);

  const onaction = async (action: TopBarAction | string) => {
    switch (action) {
      case 'home':
        return onSwitch('start');
      case 'open': {
        const file = await platform.openFile();
        if (file) onSwitch('pdf', file);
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
      case 'copyWithPassword':
      case 'copyNewPassword':
        return protect();
      case 'copyNoPassword':
        return unprotect();
      default:
        setStatus('That is not available in this build yet.');
        return;
    }
  };

  const pages = doc.summary?.pages?.length;
  return (
    <div class="appscreen">
      <TopBar
        app="pdf"
        noun="PDF"
        loaded={!!doc.bytes}
        offerNew={false}
        offerPrint={false}
        canUndo={false}
        canRedo={false}
        more={doc.secret ? PDF_SECRET_ENTRIES : MORE_ENTRIES.pdf}
        onaction={(a) => void onaction(a)}
      />
      <main class="minimal">
        <h1>Pendra PDF</h1>
        {doc.name && <p class="filename">{doc.name}</p>}
        {pages !== undefined && <p>{pageCountText(pages)}</p>}
        {doc.secret && <p>Opened with a password: no versions or recovery copies are kept.</p>}
        <p class="status" role="status">
          {status}
        </p>
      </main>
      {question?.kind === 'password' && <PasswordBox retry={question.retry} answer={question.answer} />}
      {question?.kind === 'protect' && <ProtectBox secret={question.secret} answer={question.answer} />}
      {question?.kind === 'unprotect' && <UnprotectBox answer={question.answer} />}
      {showHistory && doc.guard && doc.bytes && (
        <VersionPanel
          platform={platform}
          historyKey={doc.guard.key}
          name={doc.name}
          secret={doc.secret}
          ext="pdf"
          filterName="PDF"
          keep={(label) => doc.guard!.keep('named', label)}
          onRestore={async (bytes) => {
            await doc.guard!.keep('restore');
            try {
              show(bytes, summarize(bytes, doc.password), doc.password);
              doc.dirty = true;
              setStatus('');
            } catch (err) {
              setStatus(`That version could not be restored: ${message(err)}`);
            }
            redraw(0);
          }}
          onClose={() => setShowHistory(false)}
        />
      )}
    </div>
  );
}
