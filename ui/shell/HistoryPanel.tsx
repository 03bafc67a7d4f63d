// Write's version history: the versions under day headings; one can be
// restored, named or deleted, two (or one and the present text) compared.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Platform } from './platform';
import { type Prefs, type VersionRecord, isPrivate, pagePrefs, readIndex, setPrivate, versionLabel } from './history';
import { useEscape } from './use-escape';
import { clickSelection, deleteVersion, groupByDay, renameVersion, shortWhen, versionAmount } from './version-list';

export interface HistoryPanelProps {
  platform: Platform;
  historyKey: string;
  name: string;
  onClose(): void;
  onRestore(bytes: Uint8Array, when: string): Promise<void>;
  /** Stores a named version of the present text; answers whether one was stored. */
  onKeep?(label: string): Promise<boolean>;
  /** Shows the comparison of `older` with `newer` (null: the present text) under `title`. */
  onCompare?(older: Uint8Array, newer: Uint8Array | null, title: string): Promise<void>;
  prefs?: Prefs;
}

type Asking = { what: 'restore' | 'delete'; version: VersionRecord } | null;

function clock(time: number): string {
  const d = new Date(time);
  return `${d.getHours()}:${String(d.getMinutes()).padStart(2, '0')}`;
}

function shortName(v: VersionRecord): string {
  return v.label || shortWhen(v.time);
}

export function HistoryPanel({ platform, historyKey, name, onClose, onRestore, onKeep, onCompare, prefs = pagePrefs() }: HistoryPanelProps) {
  const [versions, setVersions] = useState<VersionRecord[] | null>(null);
  const [privateFile, setPrivateFile] = useState(false);
  const [selected, setSelected] = useState<string[]>([]);
  const [status, setStatus] = useState('');
  const [naming, setNaming] = useState<string | null>(null);
  const [renaming, setRenamingState] = useState<{ id: string; text: string } | null>(null);
  // The edit as of now: removing the box fires a blur that must not keep a dropped edit.
  const renameNow = useRef<{ id: string; text: string } | null>(null);
  const setRenaming = (edit: { id: string; text: string } | null) => {
    renameNow.current = edit;
    setRenamingState(edit);
  };
  const [asking, setAsking] = useState<Asking>(null);

  const reload = async () => {
    setPrivateFile(await isPrivate(prefs, historyKey));
    const index = await readIndex(platform, historyKey);
    setVersions(index.versions);
    setSelected((s) => s.filter((id) => index.versions.some((v) => v.id === id)));
  };

  useEffect(() => {
    void reload();
  }, [historyKey]);

  const byId = (id: string) => versions?.find((v) => v.id === id);
  const chosen = selected.map(byId).filter((v): v is VersionRecord => !!v);

  const saveNamed = async () => {
    if (!onKeep || naming === null) return;
    setStatus('Saving…');
    const kept = await onKeep(naming.trim()).catch(() => false);
    setNaming(null);
    setStatus(kept ? '' : 'That version could not be kept.');
    await reload();
  };

  const keepRename = async () => {
    const edit = renameNow.current;
    if (!edit) return;
    const { id, text } = edit;
    setRenaming(null);
    await renameVersion(platform, historyKey, id, text).catch((err) => console.warn('history:', err));
    await reload();
  };

  const restore = async (version: VersionRecord) => {
    setStatus('Restoring…');
    const bytes = await platform.historyGet(historyKey, version.id).catch(() => null);
    if (!bytes) {
      setStatus('This version could not be read.');
      return;
    }
    await onRestore(bytes, new Date(version.time).toLocaleString());
    onClose();
  };

  const remove = async (version: VersionRecord) => {
    await deleteVersion(platform, historyKey, version.id).catch((err) => console.warn('history:', err));
    await reload();
  };

  const compare = async () => {
    if (!onCompare || chosen.length === 0) return;
    const [older, newer] = [...chosen].sort((a, b) => a.time - b.time);
    const a = await platform.historyGet(historyKey, older.id).catch(() => null);
    const b = newer ? await platform.historyGet(historyKey, newer.id).catch(() => null) : null;
    if (!a || (newer && !b)) {
      setStatus('This version could not be read.');
      return;
    }
    setStatus('');
    try {
      await onCompare(a, b, `${shortName(older)} → ${newer ? shortName(newer) : 'now'}`);
    } catch (err) {
      setStatus(err instanceof Error ? err.message : String(err));
    }
  };

  const toggleHistory = async (keep: boolean) => {
    try {
      await setPrivate({ platform, prefs, now: () => Date.now() }, historyKey, !keep);
    } catch (err) {
      console.warn('history:', err);
    }
    await reload();
  };

  const answer = async (yes: boolean) => {
    const question = asking;
    setAsking(null);
    if (!yes || !question) return;
    if (question.what === 'restore') await restore(question.version);
    else await remove(question.version);
  };

  useEscape(() => {
    if (asking) setAsking(null);
    else onClose();
  });

  const now = Date.now();
  return (
    <div class="backdrop">
      <div class="box history" aria-label="Version history">
        <div class="boxhead">
          <h2>Version history</h2>
          <button type="button" class="link" onClick={onClose}>
            Close
          </button>
        </div>
        <p class="filename">{name}</p>
        {onKeep &&
          (naming === null ? (
            <button type="button" onClick={() => setNaming('')}>
              Save this version…
            </button>
          ) : (
            <div class="naming">
              <input
                type="text"
                aria-label="Name (optional)"
                placeholder="Name (optional)"
                value={naming}
                ref={(el) => el?.focus()}
                onInput={(e) => setNaming((e.currentTarget as HTMLInputElement).value)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') void saveNamed();
                  if (e.key === 'Escape') {
                    e.stopPropagation();
                    setNaming(null);
                  }
                }}
              />
              <button type="button" onClick={() => void saveNamed()}>
                Save
              </button>
            </div>
          ))}
        <p class="hint">
          Versions are kept only on this computer, in your own account: when you open a file, each time you save, and every few
          minutes while you edit. Ctrl+click a second version to compare the two.
        </p>
        <label class="keep-history">
          <input type="checkbox" checked={!privateFile} onChange={(e) => void toggleHistory((e.currentTarget as HTMLInputElement).checked)} />
          Keep history of this file
        </label>
        {versions && versions.length === 0 && (
          <p>{privateFile ? 'Pendra keeps no history of this file, because you asked it not to.' : 'No versions yet. One is kept each time you save.'}</p>
        )}
        {versions &&
          groupByDay(versions, now).map((group) => (
            <section key={group.day} class="version-day">
              <h3>{group.day}</h3>
              <ul class="versions">
                {group.versions.map((v) => (
                  <li key={v.id} class="version-row">
                    {renaming?.id === v.id ? (
                      <input
                        type="text"
                        aria-label="Name of this version"
                        value={renaming.text}
                        ref={(el) => el?.focus()}
                        onInput={(e) => setRenaming({ id: v.id, text: (e.currentTarget as HTMLInputElement).value })}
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
                      <button
                        type="button"
                        class={`version${v.label || v.kind === 'named' ? ' named' : ''}`}
                        aria-pressed={selected.includes(v.id)}
                        onClick={(e) => setSelected((s) => clickSelection(s, v.id, e.ctrlKey || e.shiftKey || e.metaKey))}
                      >
                        <span class="time">{clock(v.time)}</span> <span class="label">{versionLabel(v)}</span>{' '}
                        <span class="meta">{versionAmount(v)}</span>
                      </button>
                    )}
                    <button type="button" class="link" title="Name this version" onClick={() => setRenaming({ id: v.id, text: v.label })}>
                      Rename
                    </button>
                    <button type="button" class="link" title="Delete this version" onClick={() => setAsking({ what: 'delete', version: v })}>
                      Delete
                    </button>
                  </li>
                ))}
              </ul>
            </section>
          ))}
        {asking && (
          <div class="ask" role="group" aria-label="Confirm">
            <p>
              {asking.what === 'restore'
                ? `Restore the version from ${shortWhen(asking.version.time)}? The current text is kept as a version first, so you can go back.`
                : `Delete the version from ${shortWhen(asking.version.time)}? This can't be undone.`}
            </p>
            <button type="button" onClick={() => void answer(false)}>
              Cancel
            </button>
            <button type="button" class="primary" ref={(el) => el?.focus()} onClick={() => void answer(true)}>
              {asking.what === 'restore' ? 'Yes, restore' : 'Yes, delete'}
            </button>
          </div>
        )}
        <p class="status" role="status">
          {status}
        </p>
        <div class="buttons">
          {onCompare && (
            <button type="button" disabled={chosen.length === 0} onClick={() => void compare()}>
              {chosen.length === 2 ? 'Compare the two' : 'Compare with now'}
            </button>
          )}
          <button
            type="button"
            class="primary"
            disabled={chosen.length !== 1}
            onClick={() => chosen.length === 1 && setAsking({ what: 'restore', version: chosen[0] })}
          >
            Restore
          </button>
        </div>
      </div>
    </div>
  );
}
