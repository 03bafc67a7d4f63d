// Unsaved work Pendra kept: crash copies and work closed without saving.
import { useEffect, useState } from 'preact/hooks';
import type { OpenedFile, Platform } from './platform';
import { type SlotRecord, listSlots, slotKey, webLocks } from './recovery';
import { APP_KIND } from './routing';
import { sizeText, whenText } from './texts';
import { crashText } from './crash-text';

export function RecoveryList({
  platform,
  onOpen,
  onEmpty,
  tellCrash = false,
}: {
  platform: Platform;
  onOpen(file: OpenedFile): void;
  onEmpty?(): void;
  /** Says first that Pendra closed unexpectedly, where no crash bar does (the start screen). */
  tellCrash?: boolean;
}) {
  const [slots, setSlots] = useState<SlotRecord[]>([]);
  const [error, setError] = useState('');

  const reload = async () => {
    try {
      const list = await listSlots(platform, webLocks(), Date.now());
      setSlots(list);
      if (list.length === 0) onEmpty?.();
    } catch (err) {
      console.warn('recovery:', err);
    }
  };
  useEffect(() => void reload(), []);

  const remove = async (ids: string[]) => {
    for (const id of ids) await platform.historyDrop(slotKey(id)).catch((err) => console.warn('recovery:', err));
    await reload();
  };

  const open = async (slot: SlotRecord) => {
    const bytes = await platform.historyGet(slotKey(slot.id), 'data');
    if (!bytes) {
      setError(`The copy of ${slot.name} could not be read.`);
      return;
    }
    onOpen({ name: slot.name, ...(slot.path ? { path: slot.path } : {}), bytes, recovered: slot.id });
  };

  if (slots.length === 0) return error ? <p class="status">{error}</p> : null;
  const now = Date.now();
  const crashed = slots.filter((s) => s.state === 'open').length;
  return (
    <section class="recovery" aria-labelledby="recovery-heading">
      {tellCrash && crashed > 0 && <p class="crash">{crashText(crashed)}</p>}
      <div class="recovery-head">
        <h2 id="recovery-heading">Unsaved work Pendra kept for you</h2>
        <button type="button" class="link" onClick={() => void remove(slots.map((s) => s.id))}>Delete all</button>
      </div>
      <ul>
        {slots.map((s) => (
          <li key={s.id} class="slot">
            <span class="name">{s.name}</span>
            <span class="meta">
              {[
                s.state === 'open' ? 'Pendra closed unexpectedly' : 'Closed without saving',
                APP_KIND[s.app] ?? 'File',
                whenText(s.time, now),
                sizeText(s.size),
              ].join(' · ')}
            </span>
            <button type="button" onClick={() => void open(s)} aria-label={`Open ${s.name}`}>Open</button>
            <button type="button" onClick={() => void remove([s.id])} aria-label={`Delete ${s.name}`}>Delete</button>
          </li>
        ))}
      </ul>
      {error && <p class="status">{error}</p>}
      <p class="hint">Opening one does not change your file until you save. Work closed without saving is kept for 30 days.</p>
    </section>
  );
}
