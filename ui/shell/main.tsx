// Page entry: mounts the shell and starts loading the engine in the
// background, so the first document does not wait for it.
import { render } from 'preact';
import { loadEngine } from '../common/engine';
import { Shell } from './Shell';
import './shell.css';

const root = document.getElementById('app');
if (root) render(<Shell />, root);

loadEngine().catch((err: unknown) => {
  // Each use of the engine loads it again and reports its own failure.
  console.warn('The document engine is not available yet.', err);
});
