// Minimise, maximise or restore, and close, for the desktop window.
import { useEffect, useState } from 'preact/hooks';
import { HostChannel } from './desktop-platform';

export function WindowButtons() {
  const [maximised, setMaximised] = useState(false);
  const host = new HostChannel((u, i) => fetch(u, i), location.href);
  useEffect(() => {
    const read = () =>
      host.call('window_state').then(
        (s) => setMaximised(!!(s as { maximized?: boolean } | null)?.maximized),
        () => {},
      );
    void read();
    addEventListener('resize', read);
    return () => removeEventListener('resize', read);
  }, []);
  const middle = maximised ? 'Restore' : 'Maximise';
  return (
    <div class="windowbar">
      <button type="button" title="Minimise" aria-label="Minimise" onClick={() => void host.call('window_minimize').catch(() => {})}>—</button>
      <button type="button" title={middle} aria-label={middle} onClick={() => void host.call('window_toggle_maximize').catch(() => {})}>□</button>
      <button type="button" title="Close" aria-label="Close" onClick={() => window.dispatchEvent(new Event('pendra-close-requested'))}>✕</button>
    </div>
  );
}
