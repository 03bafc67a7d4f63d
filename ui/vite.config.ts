import { fileURLToPath } from 'node:url';
import preact from '@preact/preset-vite';
import { defineConfig } from 'vitest/config';
import { contentSecurityPolicy } from './build-tools/csp.ts';
import { engineAssets, engineSourceDir } from './build-tools/engine-assets.ts';
import { thirdPartyNotices } from './build-tools/notices.ts';

const root = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root,
  // Relative addresses: the desktop host serves the page under its own scheme.
  base: './',
  plugins: [preact(), engineAssets(engineSourceDir(root)), thirdPartyNotices(root), contentSecurityPolicy()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    // The manifest names each chunk's file; the end-to-end test uses it to
    // import the engine loader the page itself uses.
    manifest: true,
    rolldownOptions: {
      input: {
        index: fileURLToPath(new URL('index.html', import.meta.url)),
        // Its own entry, so its exports stay reachable by a stable source name.
        engine: fileURLToPath(new URL('common/engine.ts', import.meta.url)),
      },
    },
  },
  preview: { host: '127.0.0.1' },
  test: {
    include: ['{shell,write,sheets,slides,pdf,common}/**/*.test.{ts,tsx}'],
    environment: 'node',
  },
});
