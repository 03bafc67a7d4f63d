// The light, dark and black themes: stored under "wp-theme", shown as classes on the root element.
import { signal } from '@preact/signals';

export type Theme = 'light' | 'dark' | 'black';
const THEMES: Theme[] = ['light', 'dark', 'black'];
const KEY = 'wp-theme';

export const THEME_LABEL: Record<Theme, string> = {
  light: 'Light mode',
  dark: 'Dark mode',
  black: 'Total dark mode',
};

/** The saved theme, else the system's preference. */
export function savedTheme(storage: Pick<Storage, 'getItem'>, prefersDark: boolean): Theme {
  let value: string | null = null;
  try {
    value = storage.getItem(KEY);
  } catch {
    // Storage may be refused; fall back to the system's choice.
  }
  return THEMES.includes(value as Theme) ? (value as Theme) : prefersDark ? 'dark' : 'light';
}

export function nextTheme(theme: Theme): Theme {
  return THEMES[(THEMES.indexOf(theme) + 1) % THEMES.length]!;
}

export const theme = signal<Theme>('light');

export function applyTheme(value: Theme, root: HTMLElement = document.documentElement): void {
  theme.value = value;
  root.classList.toggle('dark', value !== 'light');
  root.classList.toggle('black', value === 'black');
}

export function stepTheme(): void {
  const next = nextTheme(theme.value);
  try {
    localStorage.setItem(KEY, next);
  } catch {
    // The choice still holds for this run.
  }
  applyTheme(next);
}

export function loadTheme(): void {
  const dark = typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
  applyTheme(savedTheme(localStorage, dark));
}
