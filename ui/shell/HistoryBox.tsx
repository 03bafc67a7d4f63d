// "File history and privacy": what Pendra keeps, the settings for it, and
// every file with kept versions (also files that are gone from disk).
import { useEffect, useState } from 'preact/hooks';
import type { OpenedFile, Platform } from './platform';
import { type HistoryFile, type Prefs, type SafetySettings, historyCopyName, listHistoryFiles, readSafety } from './history';
import { sizeText, whenText } from './texts';

const DAY_CHOICES: Array<[number, string]> = [
  [30, '30 days'],
  [90, '90 days'],
  [365, '1 year'],
  [0, 'never'],
];

/** Deletes every version and every recovery copy. */
export async function deleteAllHistory(platform: Platform): Promise<void> {
  for (const [key] of await platform.historyAll()) await platform.historyDrop(key);
  await platform.clearRecovery();
}

export function HistoryBox({ platform, prefs, onClose, onOpen }: { platform: Platform; prefs: Prefs; onClose(): void; onOpen(file: OpenedFile): void }) {
  const [settings, setSettings] = useState<SafetySettings>(() => readSafety(prefs));
  const [files, setFiles] = useState<HistoryFile[] | null>(null);
  const [filter, setFilter] = useState('');
  const [confirming, setConfirming] = useState(false);
  const [status, setStatus] = useState('');

  const reload = () =>
    listHistoryFiles(platform).then(setFiles, (err) => {
      console.warn('history:', err);
      setFiles([]);
    });
  useEffect(() => void reload(), []);

  const change = (patch: Partial<SafetySettings>) => {
    const next = { ...settings, ...patch };
    setSettings(next);
    prefs.setItem('vaxo-safety', JSON.stringify(next));
  };

  const openNewest = async (f: HistoryFile) => {
    const bytes = await platform.historyGet(f.key, f.newest.id);
    if (!bytes) {
      setStatus(`The newest version of ${f.name} could not be read.`);
      return;
    }
    onOpen({ name: historyCopyName(f.name, f.newest.format), bytes });
  };

  const needle = filter.trim().toLowerCase();
  const shown = (files ?? []).filter((f) => !needle || f.name.toLowerCase().includes(needle) || (f.path ?? '').toLowerCase().includes(needle));
  const total = (files ?? []).reduce((s, f) => s + f.size, 0);
  const now = Date.now();

  return (
    <div class="backdrop" onKeyDown={(e) => e.key === 'Escape' && (confirming ? setConfirming(false) : onClose())}>
      <div class="box historybox">
        <div class="boxhead">
          <h2>File history and privacy</h2>
          <button type="button" aria-label="Close" title="Close" onClick={onClose}>✕</button>
        </div>
        <p>
          Pendra keeps earlier versions of your files and copies of unsaved work so nothing is lost. They stay on this
          computer, inside your own Windows account; nothing is sent anywhere, and other accounts on this computer cannot
          open them.
        </p>
        <label class="check">
          <input type="checkbox" checked={settings.history} onChange={(e) => change({ history: e.currentTarget.checked })} />
          Keep earlier versions of files
        </label>
        <label class="check">
          <input type="checkbox" checked={settings.recovery} onChange={(e) => change({ recovery: e.currentTarget.checked })} />
          Keep a recovery copy of unsaved work
        </label>
        <label class={`check${settings.recovery ? '' : ' dim'}`}>
          <input
            type="checkbox"
            checked={settings.keepDiscarded}
            disabled={!settings.recovery}
            onChange={(e) => change({ keepDiscarded: e.currentTarget.checked })}
          />
          Keep work I close without saving for 30 days
        </label>
        <label class="check">
          Delete unnamed versions after{' '}
          <select value={String(settings.days)} onChange={(e) => change({ days: Number(e.currentTarget.value) })}>
            {DAY_CHOICES.map(([days, label]) => (
              <option key={days} value={String(days)}>{label}</option>
            ))}
          </select>
        </label>
        <p class="hint">
          Files opened with a password are never copied. To keep no history of one file, open it and untick “Keep history of
          this file” in its version history.
        </p>
        <div class="filesbar">
          <span>{files ? `${files.length} ${files.length === 1 ? 'file' : 'files'} with history` : ''}</span>
          <span>{files ? sizeText(total) : ''}</span>
          <input type="search" aria-label="Find a file" placeholder="Find a file" value={filter} onInput={(e) => setFilter(e.currentTarget.value)} />
        </div>
        {files && shown.length === 0 && <p>{needle ? 'No file matches.' : 'Nothing is kept yet.'}</p>}
        <ul class="historyfiles">
          {shown.map((f) => {
            const folder = f.path ? f.path.slice(0, Math.max(0, f.path.search(/[/\\][^/\\]*$/))) : 'Never saved to a file';
            return (
              <li key={f.key}>
                <span class="name">{f.name}</span>
                <span class="folder" title={f.path ?? ''}>{folder}</span>
                <span class="meta">{`${f.count} ${f.count === 1 ? 'version' : 'versions'} · ${sizeText(f.size)} · newest ${whenText(f.newest.time, now)}`}</span>
                <button type="button" title="Opens the newest kept version as a copy. Use this when the file itself is gone." onClick={() => void openNewest(f)}>
                  Open newest
                </button>
                <button
                  type="button"
                  onClick={() => void platform.historyDrop(f.key).catch((err) => console.warn('history:', err)).then(reload)}
                >
                  Delete history
                </button>
              </li>
            );
          })}
        </ul>
        {status && <p class="status" role="status">{status}</p>}
        <p class="hint">Your files themselves are never touched by any of this.</p>
        {confirming ? (
          <div class="confirm">
            <p>Delete every version and every recovery copy? This can't be undone.</p>
            <button type="button" onClick={() => setConfirming(false)}>Keep them</button>
            <button
              type="button"
              class="danger"
              onClick={() =>
                void deleteAllHistory(platform)
                  .catch((err) => console.warn('history:', err))
                  .then(() => {
                    setConfirming(false);
                    return reload();
                  })
              }
            >
              Delete everything
            </button>
          </div>
        ) : (
          <button type="button" class="link" onClick={() => setConfirming(true)}>Delete all history…</button>
        )}
      </div>
    </div>
  );
}
