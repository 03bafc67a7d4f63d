// The shared engine loader. The compiled engine is large, so the page loads it
// once and every application shares that one module; a load that failed (a
// missing file, a network hiccup on the web) is forgotten so that the next
// caller tries again instead of inheriting the old failure forever.

import type { EngineFactory, EngineModule } from './engine-types';

export type { Engine, EngineFactory, EngineFactoryOptions, EngineModule } from './engine-types';

/** Where the build puts the engine script, relative to the page; the .wasm sits beside it. */
export const ENGINE_SCRIPT_PATH = 'engine/pendra_engine.js';

declare global {
  // Defined by pendra_engine.js: the Emscripten build is a classic script, not an ES module.
  var createPendraEngine: EngineFactory | undefined;
}

/**
 * Wraps `load` so that concurrent and later callers share one load. A load
 * that fails is dropped, so the call after a failure starts a fresh one.
 */
export function shareLoad<T>(load: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | null = null;
  return () => {
    if (pending) return pending;
    // A load that throws before returning its promise must fail the same way.
    const attempt = new Promise<T>((resolve) => resolve(load()));
    pending = attempt;
    // Registered before any caller can await, so callers that see the failure
    // and call again already get a new attempt.
    attempt.catch(() => {
      if (pending === attempt) pending = null;
    });
    return attempt;
  };
}

/**
 * Builds a shared loader: fetch the factory from the script at `scriptUrl()`,
 * then start the module, telling it to find the .wasm beside the script.
 */
export function createEngineLoader(
  scriptUrl: () => string,
  obtainFactory: (url: string) => Promise<EngineFactory>,
): () => Promise<EngineModule> {
  return shareLoad(async () => {
    const url = scriptUrl();
    const factory = await obtainFactory(url);
    try {
      return await factory({ locateFile: (path) => new URL(path, url).href });
    } catch (cause) {
      throw new Error('The document engine could not be started.', { cause });
    }
  });
}

/**
 * Runs the engine script with a <script> element (allowed by the page's
 * script-src 'self') and answers the factory it defines.
 */
export function loadFactoryScript(url: string): Promise<EngineFactory> {
  if (typeof globalThis.createPendraEngine === 'function') {
    return Promise.resolve(globalThis.createPendraEngine);
  }
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = url;
    script.async = true;
    script.onload = () => {
      const factory = globalThis.createPendraEngine;
      if (typeof factory === 'function') {
        resolve(factory);
      } else {
        script.remove();
        reject(new Error('The document engine file is not a Pendra engine.'));
      }
    };
    script.onerror = () => {
      // Removed so that the next attempt adds a fresh element.
      script.remove();
      reject(new Error('The document engine could not be loaded.', { cause: url }));
    };
    document.head.append(script);
  });
}

/** The page's engine module: loaded on first use, then shared. */
export const loadEngine: () => Promise<EngineModule> = createEngineLoader(
  () => new URL(ENGINE_SCRIPT_PATH, document.baseURI).href,
  loadFactoryScript,
);
