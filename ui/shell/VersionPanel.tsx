// The version history of Sheets, Slides and PDF: keep a named version, then
// restore, copy out, name or delete one of the kept versions.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Platform } from './platform';
import { type Prefs, type VersionRecord, isPrivate, pagePrefs, readIndex, readSafety, setPrivate, versionLabel } from './history';
import { sizeText, whenText } from './texts';
import { useEscape } from './use-escape';
import { deleteVersion, renameVersion, versionCopyName } from './version-list';

export interface VersionPanelProps {
  platform: Platform;
  historyKey: string;
  name: string;
  /** The file was opened with a password: nothing of it is kept. */
  secret?: boolean;
  /** Extension and Save-box filter name of copies: the current file's. */
  ext: string;
  filterName: string;
  keep(label: string): Promise<boolean>;
  onRestore(bytes: Uint8Array): Promise<void>;
  onClose(): void;
  prefs?: Prefs;
}

const HINT = 'Kept only on this computer, in your own account. Restoring can be undone: the present state is kept first.';

export function VersionPanel(props: VersionPanelProps) {
  const { platform, historyKey, name, secret = false, ext, filterName, keep, onRestore, onClose, prefs = pagePrefs() } = props;
  const [versions, setVersions] = useState<VersionRecord[]>([]);
  const [privateFile, setPrivateFile] = useState(false);
  const [label, setLabel] = useState('');
  const [selected, setSelected] = useState<string | null>(null);
  const [status, setStatus] = useState('');
  const [renaming, setRenamingState] = useState<string | null>(null);
  const renameNow = useRef<string | null>(null);
  const setRenaming = (text: string | null) => {
    renameNow.current = text;
    setRenamingState(text);
  };
  const historyOn = readSafety(prefs).history;
  useEscape(onClose);

  const reload = async () => {
    setPrivateFile(await isPrivate(prefs, historyKey));
    const index = await readIndex(platform, historyKey);
    setVersions(index.versions);
    setSelected((id) => (index.versions.some((v) => v.id === id) ? id : null));
  };

  useEffect(() => {
    void reload();
  }, [historyKey]);

  const version = versions.find((v) => v.id === selected) ?? null;

  const keepNamed = async () => {
    setStatus('Keeping this version…');
    const kept = await keep(label.trim()).catch(() => false);
    setStatus(kept ? '' : 'That version could not be kept.');
    if (kept) setLabel('');
    await reload();
  };

  const bytesOf = async (v: VersionRecord) => {
    const bytes = await platform.historyGet(historyKey, v.id).catch(() => null);
    if (!bytes) setStatus('That version is no longer on this computer.');
    return bytes;
  };

  const restore = async (v: VersionRecord) => {
    const bytes = await bytesOf(v);
    if (!bytes) return;
    setStatus('Restoring…');
    await onRestore(bytes);
    onClose();
  };

  const saveCopy = async (v: VersionRecord) => {
    const bytes = await bytesOf(v);
    if (!bytes) return;
    try {
      await platform.exportFile(bytes, versionCopyName(name, v.time, ext), filterName, ext);
      setStatus('');
    } catch (err) {
      setStatus(`The copy could not be saved: ${err instanceof Error ? err.message : String(err)}`);
    }
  };

  const keepRename = async () => {
    const text = renameNow.current;
    if (text === null || !version) return;
    setRenaming(null);
    await renameVersion(platform, historyKey, version.id, text).catch((err) => console.warn('history:', err));
    await reload();
  };

  const toggleHistory = async (on: boolean) => {
    await setPrivate({ platform, prefs, now: () => Date.now() }, historyKey, !on).catch((err) => console.warn('history:', err));
    await reload();
  };

  const now = Date.now();
  let body;
  if (secret) body = <p>This file was opened with a password, so Pendra keeps no copies of it: no versions and no recovery copy.</p>;
  else if (!historyOn)
    body = (
      <p>
        Version history is switched off on this computer. You can switch it on from the start screen, under “File history and
        privacy”.
      </p>
    );
  else if (privateFile) body = <p>Pendra keeps no history of this file, because you asked it not to.</p>;
  else
    body = (
      <>
        <div class="naming">
          <input
            type="text"
            aria-label="Name for this version (optional)"
            placeholder="Name for this version (optional)"
            value={label}
            onInput={(e) => setLabel((e.currentTarget as HTMLInputElement).value)}
            onKeyDown={(e) => e.key === 'Enter' && void keepNamed()}
          />
          <button type="button" onClick={() => void keepNamed()}>
            Keep this version
          </button>
        </div>
        {versions.length === 0 ? (
          <p>No versions yet. One is kept when you open a file, each time you save, and every few minutes while you work.</p>
        ) : (
          <ul class="versions" aria-label="Versions">
            {versions.map((v) => (
              <li key={v.id}>
                {renaming !== null && selected === v.id ? (
                  <input
                    type="text"
                    aria-label="Name of this version"
                    value={renaming}
                    ref={(el) => el?.focus()}
                    onInput={(e) => setRenaming((e.currentTarget as HTMLInputElement).value)}
                    onBlur={() => void keepRename()}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') void keepRename();
                      if (e.key === 'Escape') {
                        e.stopPropagation();
                        setRenaming(null);
                      }
                    }}
                  />
                ) : (
                  <button type="button" class="version" aria-pressed={selected === v.id} onClick={() => setSelected(v.id)}>
                    <span class="label">{versionLabel(v)}</span>
                    <span class="meta">{`${whenText(v.time, now)} · ${sizeText(v.size)}`}</span>
                  </button>
                )}
              </li>
            ))}
          </ul>
        )}
        {version && (
          <div class="buttons version-actions">
            <button type="button" class="primary" onClick={() => void restore(version)}>
              Restore
            </button>
            <button type="button" onClick={() => void saveCopy(version)}>
              Save a copy…
            </button>
            <button type="button" onClick={() => setRenaming(version.label)}>
              Name
            </button>
            <button type="button" onClick={() => void deleteVersion(platform, historyKey, version.id).then(reload)}>
              Delete
            </button>
          </div>
        )}
      </>
    );

  return (
    <div class="backdrop">
      <div class="box history" aria-label={`Version history: ${name}`}>
        <div class="boxhead">
          <h2>Version history</h2>
          <button type="button" class="link" aria-label="Close" onClick={onClose}>
            ✕
          </button>
        </div>
        <p class="filename">{name}</p>
        {body}
        {!secret && historyOn && (
          <label class="keep-history">
            <input type="checkbox" checked={!privateFile} onChange={(e) => void toggleHistory((e.currentTarget as HTMLInputElement).checked)} />
            Keep history of this file
          </label>
        )}
        <p class="hint" role="status">
          {status || HINT}
        </p>
      </div>
    </div>
  );
}
