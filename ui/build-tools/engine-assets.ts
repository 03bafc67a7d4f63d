// Serves and ships the compiled engine. The engine is built outside ui/ (by
// emcc into build/wasm); this plugin copies pendra_engine.js and .wasm into the
// build output under engine/, and serves them from the same address in the
// development server, so the loader finds them at one place in both.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import type { Plugin } from 'vite';

export const ENGINE_FILES = ['pendra_engine.js', 'pendra_engine.wasm'] as const;
export const ENGINE_OUT_DIR = 'engine';

const CONTENT_TYPES: Record<string, string> = {
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
};

/** The engine folder: $PENDRA_ENGINE_DIR, else build/wasm at the top of the repository. */
export function engineSourceDir(uiRoot: string): string {
  const fromEnv = process.env.PENDRA_ENGINE_DIR;
  return fromEnv ? path.resolve(fromEnv) : path.resolve(uiRoot, '..', 'build', 'wasm');
}

export function engineAssets(sourceDir: string): Plugin {
  const missing = () => ENGINE_FILES.filter((name) => !existsSync(path.join(sourceDir, name)));
  return {
    name: 'pendra-engine-assets',

    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const name = ENGINE_FILES.find((file) => req.url?.split('?')[0] === `/${ENGINE_OUT_DIR}/${file}`);
        const file = name && path.join(sourceDir, name);
        if (!file || !existsSync(file)) return next();
        res.setHeader('Content-Type', CONTENT_TYPES[path.extname(file)]!);
        res.setHeader('Cache-Control', 'no-store');
        res.end(readFileSync(file));
      });
    },

    generateBundle() {
      const absent = missing();
      if (absent.length > 0) {
        // The interface still builds, so work on screens need not wait for emcc;
        // the end-to-end test refuses a build without the engine.
        this.warn(
          `The engine is missing (${absent.join(', ')} in ${sourceDir}): ` +
            'the built interface cannot open documents until it is built and this build is run again.',
        );
        return;
      }
      for (const name of ENGINE_FILES) {
        this.emitFile({
          type: 'asset',
          fileName: `${ENGINE_OUT_DIR}/${name}`,
          source: readFileSync(path.join(sourceDir, name)),
        });
      }
    },
  };
}
