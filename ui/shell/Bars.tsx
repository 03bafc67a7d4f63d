// Bars that belong to no application: the update bar and the crash bar.
import { useState } from 'preact/hooks';
import type { OpenedFile, Platform } from './platform';
import { RecoveryList } from './RecoveryList';
import { updateState } from './updates';
import { crashText } from './crash-text';

export function UpdateBar({ onInstall }: { onInstall(): void }) {
  const [later, setLater] = useState(false);
  const state = updateState.value;
  if (!state || later) return null;
  const text = state.busy
    ? `Installing Pendra ${state.version}… Pendra will open again by itself.`
    : state.error
      ? `The update didn't install: ${state.error}`
      : `Pendra ${state.version} is ready. Save your work, then install: it takes a moment and Pendra opens again.`;
  return (
    <div class="bar" role="region" aria-label="Update">
      <span>{text}</span>
      {!state.busy && (
        <>
          <button type="button" onClick={onInstall}>Install now</button>
          <button type="button" onClick={() => setLater(true)}>Later</button>
        </>
      )}
    </div>
  );
}

export function CrashBar(props: { count: number; platform: Platform; setCount(n: number): void; onOpen(file: OpenedFile): void }) {
  const [sheet, setSheet] = useState(false);
  if (props.count <= 0) return null;
  return (
    <div class="bar" role="region" aria-label="Unsaved work">
      <span>{crashText(props.count)}</span>
      <button type="button" onClick={() => setSheet(true)}>Show</button>
      <button type="button" onClick={() => props.setCount(0)}>Later</button>
      {sheet && (
        <div class="backdrop" onKeyDown={(e) => e.key === 'Escape' && setSheet(false)}>
          <div class="box sheet" aria-label="Unsaved work Pendra kept for you">
            <RecoveryList
              platform={props.platform}
              onEmpty={() => props.setCount(0)}
              onOpen={(file) => {
                setSheet(false);
                props.setCount(0);
                props.onOpen(file);
              }}
            />
            <div class="buttons">
              <button type="button" onClick={() => setSheet(false)}>Close</button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
