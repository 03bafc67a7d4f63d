// The shell: for now only the start screen, which leads to the applications.
import { signal } from '@preact/signals';

/** The shell's states; applications arrive as their screens do. */
export type ShellState = 'loading' | 'start';

export const shellState = signal<ShellState>('start');

export function Shell() {
  return shellState.value === 'start' ? <StartScreen /> : null;
}

function StartScreen() {
  return (
    <main class="start">
      <h1>Pendra Office</h1>
      <p>What would you like to make?</p>
    </main>
  );
}
