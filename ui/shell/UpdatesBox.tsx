// The Updates box: the daily check switch, a check on demand, and installing
// a found update.
import { useState } from 'preact/hooks';
import type { Prefs } from './history';
import { type Updater, checkForUpdates, installUpdate, updateState } from './updates';

export function UpdatesBox({ updater, prefs, onClose }: { updater: Updater; prefs: Prefs; onClose(): void }) {
  const [daily, setDaily] = useState(prefs.getItem('pendra-updates') !== 'off');
  const [report, setReport] = useState('');
  const state = updateState.value;

  const checkNow = async () => {
    setReport('Checking…');
    setReport((await checkForUpdates(updater, prefs, Date.now(), true)) ?? '');
  };

  return (
    <div class="backdrop" onKeyDown={(e) => e.key === 'Escape' && onClose()}>
      <div class="box updates">
        <h2>Updates</h2>
        <label class="check">
          <input
            type="checkbox"
            checked={daily}
            onChange={(e) => {
              setDaily(e.currentTarget.checked);
              prefs.setItem('pendra-updates', e.currentTarget.checked ? 'on' : 'off');
            }}
          />
          Check for updates once a day
        </label>
        <div class="buttons">
          <button type="button" onClick={() => void checkNow()}>Check now</button>
          {state && (
            <button type="button" disabled={state.busy} onClick={() => void installUpdate(updater)}>
              Install {state.version}
            </button>
          )}
          <button type="button" onClick={onClose}>Close</button>
        </div>
        {report && <p role="status">{report}</p>}
        <p class="hint">Updates are free. The check sends only the version number you have.</p>
      </div>
    </div>
  );
}
