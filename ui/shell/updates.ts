// The automatic update check: at most once a day, only on the desktop.
import { signal } from '@preact/signals';
import type { Prefs } from './history';

export const UPDATE_EVERY_MS = 86_400_000;

export interface Updater {
  check(): Promise<{ version: string; notes: string } | null>;
  install(): Promise<void>;
}

export interface UpdateState {
  version: string;
  notes: string;
  busy: boolean;
  error: string;
}

export const updateState = signal<UpdateState | null>(null);

/** Answers the report to show, or null when the check was skipped. */
export async function checkForUpdates(
  updater: Updater | null,
  prefs: Prefs,
  now: number,
  forced: boolean,
): Promise<string | null> {
  if (!updater) return null;
  if (!forced) {
    if (prefs.getItem('pendra-updates') === 'off') return null;
    const last = Number(prefs.getItem('pendra-updates-last'));
    if (Number.isFinite(last) && last > 0 && now - last < UPDATE_EVERY_MS) return null;
  }
  prefs.setItem('pendra-updates-last', String(now));
  try {
    const found = await updater.check();
    if (!found) return 'You have the newest version.';
    updateState.value = { version: found.version, notes: found.notes, busy: false, error: '' };
    return `Pendra ${found.version} is ready to install.`;
  } catch {
    return "Pendra couldn't reach the update server.";
  }
}

export async function installUpdate(updater: Updater | null): Promise<void> {
  const state = updateState.value;
  if (!updater || !state || state.busy) return;
  updateState.value = { ...state, busy: true, error: '' };
  try {
    await updater.install();
  } catch (err) {
    updateState.value = { ...updateState.value!, error: err instanceof Error ? err.message : String(err) };
  } finally {
    updateState.value = { ...updateState.value!, busy: false };
  }
}
