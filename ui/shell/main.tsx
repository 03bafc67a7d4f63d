// Page entry: prepares the platform, mounts the shell and starts loading the
// engine in the background, so the first document does not wait for it.
import { render } from 'preact';
import { loadEngine } from '../common/engine';
import { installDialogHelper } from './dialogs';
import { Shell, prepareShell } from './Shell';
import { createWebPlatform } from './web-platform';
import './shell.css';

const root = document.getElementById('app');
if (location.hash === '#widgets') {
  // The shared widgets on their own, for the browser tests.
  installDialogHelper();
  import('./widgets/WidgetCheck').then(({ WidgetCheck }) => {
    if (root) render(<WidgetCheck />, root);
  });
} else {
  const runtime = prepareShell(createWebPlatform);
  if (root) render(<Shell runtime={runtime} />, root);

  loadEngine().catch((err: unknown) => {
    // Each use of the engine loads it again and reports its own failure.
    console.warn('The document engine is not available yet.', err);
  });
}
