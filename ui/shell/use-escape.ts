// Escape for a box that must close even when its focused control went away
// (a deleted row, for one) and the focus fell back to the page.
import { useEffect, useRef } from 'preact/hooks';

export function useEscape(handler: () => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    // Bubbling phase: a field inside that handles Escape itself stops it first.
    const listener = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !e.defaultPrevented) latest.current();
    };
    document.addEventListener('keydown', listener);
    return () => document.removeEventListener('keydown', listener);
  }, []);
}
