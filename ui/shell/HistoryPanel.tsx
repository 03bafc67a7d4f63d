// The version history of one file: its versions, newest first; one can be restored.
import { useEffect, useState } from 'preact/hooks';
import type { Platform } from './platform';
import { type VersionRecord, readIndex, versionLabel } from './history';
import { sizeText, whenText } from './texts';

export interface HistoryPanelProps {
  platform: Platform;
  historyKey: string;
  name: string;
  onClose(): void;
  onRestore(bytes: Uint8Array, when: string): Promise<void>;
}

export function HistoryPanel({ platform, historyKey, name, onClose, onRestore }: HistoryPanelProps) {
  const [versions, setVersions] = useState<VersionRecord[] | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [status, setStatus] = useState('');

  useEffect(() => {
    void readIndex(platform, historyKey).then((index) => setVersions(index.versions));
  }, [historyKey]);

  const restore = async () => {
    const version = versions?.find((v) => v.id === selected);
    if (!version) return;
    setStatus('Restoring…');
    const bytes = await platform.historyGet(historyKey, version.id);
    if (!bytes) {
      setStatus('This version could not be read.');
      return;
    }
    await onRestore(bytes, new Date(version.time).toLocaleString());
    onClose();
  };

  const now = Date.now();
  return (
    <div class="backdrop" onKeyDown={(e) => e.key === 'Escape' && onClose()}>
      <div class="box history">
        <h2>Version history</h2>
        <p class="filename">{name}</p>
        {versions && versions.length === 0 && <p>No versions yet. One is kept each time you save.</p>}
        {versions && versions.length > 0 && (
          <ul class="versions" aria-label="Versions">
            {versions.map((v) => (
              <li key={v.id}>
                <button
                  type="button"
                  class="version"
                  aria-pressed={selected === v.id}
                  onClick={() => setSelected(v.id)}
                >
                  <span class="label">{versionLabel(v)}</span>
                  <span class="meta">{`${whenText(v.time, now)} · ${sizeText(v.size)}`}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
        <p class="status" role="status">{status}</p>
        <div class="buttons">
          <button type="button" onClick={onClose}>Close</button>
          <button type="button" class="primary" disabled={!selected} onClick={() => void restore()}>Restore</button>
        </div>
      </div>
    </div>
  );
}
