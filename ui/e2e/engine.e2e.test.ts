// The built interface in Chromium: the start screen shows, and the engine
// loader used by the page loads the real engine, which makes a blank DOCX.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from './chromium';
import { serveFolder, type StaticServer } from './static-server';

const DIST = fileURLToPath(new URL('../dist', import.meta.url));
const ENGINE_FILES = ['engine/pendra_engine.js', 'engine/pendra_engine.wasm'];
/** The built file of a source module, from the build's manifest. */
function builtFileOf(source: string): string {
  const manifestPath = path.join(DIST, '.vite', 'manifest.json');
  const manifest = JSON.parse(readFileSync(manifestPath, 'utf8')) as Record<string, { file: string }>;
  const entry = manifest[source];
  if (!entry) throw new Error(`${source} is not in ${manifestPath}; was it removed from the build inputs?`);
  return entry.file;
}

function checkBuildIsThere(): void {
  if (!existsSync(path.join(DIST, 'index.html'))) {
    throw new Error(`The built interface is missing (${DIST}/index.html): run "npm run build" in ui/ first.`);
  }
  const absent = ENGINE_FILES.filter((file) => !existsSync(path.join(DIST, file)));
  if (absent.length > 0) {
    throw new Error(
      `The engine is missing from the built interface (${absent.join(', ')} in ${DIST}): ` +
        'build the WebAssembly engine into build/wasm (or set PENDRA_ENGINE_DIR), then run "npm run build" again.',
    );
  }
}

/** The page's window once `importLoaderInto` has run. */
type PageWindow = Window & { loaderUnderTest: typeof import('../common/engine') };

/**
 * Imports the page's own loader module (the same module instance its shell
 * uses) and keeps it on the window. Passed as text: the test runner would
 * rewrite an import() inside a function.
 */
async function importLoaderInto(page: Page, base: string): Promise<void> {
  const loaderUrl = new URL(builtFileOf('common/engine.ts'), base).href;
  await page.evaluate(`import(${JSON.stringify(loaderUrl)}).then((m) => { window.loaderUnderTest = m; })`);
}

describe('built interface in Chromium', () => {
  let server: StaticServer;
  let browser: Browser;
  let page: Page;
  const pageErrors: string[] = [];

  beforeAll(async () => {
    checkBuildIsThere();
    server = await serveFolder(DIST);
    browser = await launchChromium();
    page = await browser.newPage();
    page.on('pageerror', (err) => pageErrors.push(err.message));
    // Content-policy refusals only show on the console; failed requests are
    // taken from the responses below, where their address is known.
    page.on('console', (msg) => {
      if (msg.type() === 'error' && !msg.text().startsWith('Failed to load resource')) pageErrors.push(msg.text());
    });
    page.on('response', (response) => {
      // The browser asks for a favicon on its own; the shell draws its icon at run time.
      if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) {
        pageErrors.push(`${response.status()} ${response.url()}`);
      }
    });
    await page.goto(server.url);
    await importLoaderInto(page, server.url);
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  it('shows the start screen', async () => {
    await expect(page.title()).resolves.toBe('Pendra Office');
    const heading = page.getByRole('heading', { level: 1 });
    await heading.waitFor();
    expect(await heading.textContent()).toBe('Pendra Office');
  });

  it('loads the engine once through the loader and saves a blank DOCX', async () => {
    const result = await page.evaluate(async () => {
      const loader = (window as unknown as PageWindow).loaderUnderTest;
      const loads = Promise.all([loader.loadEngine(), loader.loadEngine()]);
      // The loader's sentence is for users; the cause says what went wrong.
      const [first, second] = await loads.catch((err: Error) => {
        throw new Error(`${err.message} Cause: ${String(err.cause)}`);
      });
      const engine = new first.Engine();
      try {
        const bytes: Uint8Array = engine.save();
        return {
          shared: first === second && first === (await loader.loadEngine()),
          isBytes: bytes instanceof Uint8Array,
          head: String.fromCharCode(bytes[0]!, bytes[1]!),
          version: first.version(),
          scripts: document.querySelectorAll('script[src$="pendra_engine.js"]').length,
        };
      } finally {
        engine.delete();
      }
    });

    expect(result.shared).toBe(true);
    expect(result.isBytes).toBe(true);
    expect(result.head).toBe('PK');
    expect(typeof result.version).toBe('string');
    expect(result.version.length).toBeGreaterThan(0);
    // The page's own start-up load and the test's calls share one script.
    expect(result.scripts).toBe(1);
  });

  it('passes engine failures on as Errors carrying a sentence', async () => {
    const failure = await page.evaluate(async () => {
      const engine = new (await (window as unknown as PageWindow).loaderUnderTest.loadEngine()).Engine();
      try {
        engine.open(new Uint8Array([1, 2, 3]), 'broken.docx');
        return null;
      } catch (err) {
        return { isError: err instanceof Error, message: err instanceof Error ? err.message : String(err) };
      } finally {
        engine.delete();
      }
    });

    expect(failure).not.toBeNull();
    expect(failure!.isError).toBe(true);
    expect(failure!.message).toMatch(/^[A-Z].*\.$/);
  });

  it('loads the engine again after a failed load', async () => {
    const fresh = await browser.newPage();
    try {
      // The network fails the wasm until the test lets it through.
      let online = false;
      await fresh.route('**/engine/pendra_engine.wasm', (route) =>
        online ? route.continue() : route.abort('connectionreset'),
      );
      await fresh.goto(server.url);
      await importLoaderInto(fresh, server.url);
      const tryToSave = () =>
        fresh.evaluate(async () => {
          const loader = (window as unknown as PageWindow).loaderUnderTest;
          try {
            const engine = new (await loader.loadEngine()).Engine();
            try {
              return String.fromCharCode(...engine.save().subarray(0, 2));
            } finally {
              engine.delete();
            }
          } catch (err) {
            return err instanceof Error ? err.message : String(err);
          }
        });

      expect(await tryToSave()).toBe('The document engine could not be started.');
      online = true;
      expect(await tryToSave()).toBe('PK');
    } finally {
      await fresh.close();
    }
  });

  it('runs under the page content policy without errors', async () => {
    expect(await page.locator('meta[http-equiv="Content-Security-Policy"]').count()).toBe(1);
    expect(await page.locator('script:not([src])').count()).toBe(0);
    expect(pageErrors).toEqual([]);
  });
});
