// Page entry: prepares the platform, mounts the shell and starts loading the
// engine in the background, so the first document does not wait for it.
import { render } from 'preact';
import { loadEngine } from '../common/engine';
import { Shell, prepareShell } from './Shell';
import { createWebPlatform } from './web-platform';
import './shell.css';

const runtime = prepareShell(createWebPlatform);
const root = document.getElementById('app');
if (root) render(<Shell runtime={runtime} />, root);

loadEngine().catch((err: unknown) => {
  // Each use of the engine loads it again and reports its own failure.
  console.warn('The document engine is not available yet.', err);
});
