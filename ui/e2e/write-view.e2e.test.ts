// The Write page view in Chromium, on the real engine: a corpus document is
// opened through the start screen, its fonts come through the browser
// platform's font service (answered here from the machine's fonts), and the
// first page as painted is compared with LibreOffice's rendering of the same
// page. The comparison is of downscaled grey images, so that anti-aliasing
// and sub-pixel placement do not count, while a missing line, a wrong font
// size or a page painted in the wrong place does.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from './chromium';
import { serveFolder, type StaticServer } from './static-server';

const DIST = fileURLToPath(new URL('../dist', import.meta.url));
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const CORPUS = process.env.PENDRA_CORPUS_DIR ?? '/work/shared/corpus';
/** Text set in Carlito (for Calibri) with numbered lists: fonts both renderers have. */
const DOCUMENT = path.join(CORPUS, 'docx', 'pandoc-lists_level_override.docx');
/** A document of many pages. */
const LONG_DOCUMENT = path.join(CORPUS, 'docx', 'poi-bib-chernigovka.netdo.ru_download_docs_17459.docx');
/** Both images at 96 pixels per inch: one CSS pixel per pixel at zoom 1. */
const DPI = 96;
/** Side of the square blocks averaged into one grey value. */
const BLOCK = 4;
/** A block darker than this holds ink. */
const INK_BELOW = 224;

/**
 * Tolerance, measured on blocks of BLOCK × BLOCK pixels. Difference over
 * ink: the mean absolute grey difference (0-255) over the blocks where
 * either image has ink. Matched ink: the share of the ink blocks of both
 * images that have ink within one block in the other. Measured: the page
 * view scores about 25 and 0.99 (lines a pixel or two apart, as the two
 * layouts round line heights differently, and LibreOffice's optional
 * ligatures); a blank page 60 and 0; glyphs flipped about their baseline
 * 50 and 0.87.
 */
const MAX_INK_DIFFERENCE = 35;
const MIN_MATCHED_INK = 0.9;

interface GreyImage {
  width: number;
  height: number;
  data: Uint8Array | number[];
}

/** Reads a binary PGM (P5, 8 bits), as pdftoppm -gray writes it. */
function readPgm(bytes: Buffer): GreyImage {
  const header = /^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(bytes.subarray(0, 64).toString('latin1'));
  if (!header || header[3] !== '255') throw new Error('not an 8-bit binary PGM');
  const width = Number(header[1]);
  const height = Number(header[2]);
  return { width, height, data: bytes.subarray(header[0].length, header[0].length + width * height) };
}

/** Averages BLOCK × BLOCK squares; the image is cut to whole blocks. */
function downscale(image: GreyImage): GreyImage {
  const width = Math.floor(image.width / BLOCK);
  const height = Math.floor(image.height / BLOCK);
  const data = new Uint8Array(width * height);
  for (let by = 0; by < height; by++) {
    for (let bx = 0; bx < width; bx++) {
      let sum = 0;
      for (let y = 0; y < BLOCK; y++) {
        const row = (by * BLOCK + y) * image.width + bx * BLOCK;
        for (let x = 0; x < BLOCK; x++) sum += image.data[row + x]!;
      }
      data[by * width + bx] = Math.round(sum / (BLOCK * BLOCK));
    }
  }
  return { width, height, data };
}

/**
 * Mean absolute difference over the blocks where either image has ink: the
 * white margins of a page would otherwise dilute any fault into a small number.
 */
function inkDifference(a: GreyImage, b: GreyImage): number {
  let sum = 0;
  let count = 0;
  for (let i = 0; i < a.data.length; i++) {
    if (a.data[i]! >= INK_BELOW && b.data[i]! >= INK_BELOW) continue;
    sum += Math.abs(a.data[i]! - b.data[i]!);
    count += 1;
  }
  return count === 0 ? 0 : sum / count;
}

/** Share of the ink blocks of both images that have ink within one block in the other image. */
function matchedInk(a: GreyImage, b: GreyImage): number {
  const inkAt = (image: GreyImage, x: number, y: number) =>
    x >= 0 && y >= 0 && x < image.width && y < image.height && image.data[y * image.width + x]! < INK_BELOW;
  const near = (image: GreyImage, x: number, y: number) => {
    for (let dy = -1; dy <= 1; dy++) for (let dx = -1; dx <= 1; dx++) if (inkAt(image, x + dx, y + dy)) return true;
    return false;
  };
  let ink = 0;
  let matched = 0;
  for (const [one, other] of [
    [a, b],
    [b, a],
  ] as const) {
    for (let y = 0; y < one.height; y++) {
      for (let x = 0; x < one.width; x++) {
        if (!inkAt(one, x, y)) continue;
        ink += 1;
        if (near(other, x, y)) matched += 1;
      }
    }
  }
  return ink === 0 ? 0 : matched / ink;
}

/** The machine's font files by family, as the desktop host's font index would list them. */
function machineFonts(): Map<string, string[]> {
  const listing = execFileSync('fc-list', ['--format', '%{family[0]}\t%{file}\n'], { encoding: 'utf8' });
  const fonts = new Map<string, string[]>();
  for (const line of listing.split('\n')) {
    const [family, file] = line.split('\t');
    if (!family || !file || !/\.(ttf|otf|ttc)$/i.test(file)) continue;
    const files = fonts.get(family) ?? [];
    if (!files.includes(file)) files.push(file);
    fonts.set(family, files.sort());
  }
  return fonts;
}

/** LibreOffice's rendering of the document's first page, grey, at DPI. */
function referencePage(work: string): GreyImage {
  const profile = path.join(work, 'profile');
  execFileSync(
    'soffice',
    [`-env:UserInstallation=file://${profile}`, '--headless', '--convert-to', 'pdf', '--outdir', work, DOCUMENT],
    { stdio: 'ignore', timeout: 120_000 },
  );
  const pdf = path.join(work, path.basename(DOCUMENT).replace(/\.docx$/, '.pdf'));
  execFileSync('pdftoppm', ['-gray', '-r', String(DPI), '-f', '1', '-l', '1', '-singlefile', pdf, path.join(work, 'reference')]);
  const pgm = readFileSync(path.join(work, 'reference.pgm'));
  if (process.env.PENDRA_WRITE_VIEW_OUT) writeFileSync(path.join(process.env.PENDRA_WRITE_VIEW_OUT, 'reference.pgm'), pgm);
  return readPgm(pgm);
}

/** Serves the browser platform's development font service from the machine's fonts. */
async function serveFonts(page: Page, fonts: Map<string, string[]>): Promise<void> {
  const index = Object.fromEntries([...fonts].map(([family, files]) => [family, files.length]));
  await page.route((url) => url.pathname === '/__dev/fonts/index', (route) => route.fulfill({ json: index }));
  await page.route((url) => url.pathname === '/__dev/fonts/file', (route) => {
    const query = new URL(route.request().url()).searchParams;
    const file = fonts.get(query.get('family') ?? '')?.[Number(query.get('n'))];
    return file ? route.fulfill({ body: readFileSync(file), contentType: 'font/ttf' }) : route.fulfill({ status: 404 });
  });
}

describe('the Write page view in Chromium', () => {
  let server: StaticServer;
  let browser: Browser;
  let work: string;

  beforeAll(async () => {
    if (!existsSync(path.join(DIST, 'engine', 'pendra_engine.wasm'))) {
      throw new Error(`The built interface with its engine is missing in ${DIST}: build the engine, then run "npm run build".`);
    }
    work = mkdtempSync(path.join(os.tmpdir(), 'pendra-write-view-'));
    server = await serveFolder(DIST);
    browser = await launchChromium();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('paints only the pages near the viewport and follows zoom', { timeout: 120_000 }, async () => {
    const context = await browser.newContext({ deviceScaleFactor: 1, viewport: { width: 1000, height: 800 } });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (err) => errors.push(err.message));
    try {
      await serveFonts(page, machineFonts());
      await page.goto(server.url);
      const chooser = page.waitForEvent('filechooser');
      await page.getByRole('button', { name: 'Open a file…' }).click();
      await (await chooser).setFiles(LONG_DOCUMENT);
      await page.waitForFunction(() => /^Page 1 of (\d+)/.test(document.querySelector('.wpstatus')?.textContent ?? ''));
      const pages = Number(/of (\d+)/.exec((await page.locator('.wpstatus').textContent()) ?? '')![1]);
      expect(pages).toBeGreaterThan(5);
      const canvases = () => page.locator('canvas.wpview-page').evaluateAll((all) => all.map((c) => Number(c.getAttribute('data-page'))));
      const first = await canvases();
      expect(first[0]).toBe(0);
      expect(first.length).toBeLessThan(4);
      // Evaluated through the debugging channel, which the page's content policy does not govern.
      await page.evaluate(AXE_SOURCE);
      const violations = await page.evaluate(async () => {
        const axe = (window as unknown as { axe: { run(): Promise<{ violations: Array<{ id: string }> }> } }).axe;
        return (await axe.run()).violations.map((v) => v.id);
      });
      expect(violations).toEqual([]);

      // Scrolled to the end, the last pages are painted and the first is gone.
      await page.locator('.wpview').evaluate((view) => view.scrollTo(0, view.scrollHeight));
      await page.waitForFunction((last) => !!document.querySelector(`canvas[data-page="${last}"]`), pages - 1);
      expect(await canvases()).not.toContain(0);
      const keep = process.env.PENDRA_WRITE_VIEW_OUT;
      if (keep) writeFileSync(path.join(keep, 'screen.png'), await page.screenshot());

      // Zoom in: canvases grow by a tenth and are painted again at the new size.
      await page.locator('.wpview').evaluate((view) => view.scrollTo(0, 0));
      const widthOf = () => page.locator('canvas[data-page="0"]').evaluate((c: HTMLCanvasElement) => c.width);
      const before = await widthOf();
      await page.getByRole('button', { name: 'Zoom in' }).click();
      await page.getByRole('button', { name: '110%' }).waitFor();
      await page.waitForFunction((w) => document.querySelector<HTMLCanvasElement>('canvas[data-page="0"]')!.width !== w, before);
      expect(Math.abs((await widthOf()) - Math.round(before * 1.1))).toBeLessThanOrEqual(1);

      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it('puts the caret on the line the user clicks, at any zoom', { timeout: 120_000 }, async () => {
    const context = await browser.newContext({ deviceScaleFactor: 1, viewport: { width: 1000, height: 800 } });
    const page = await context.newPage();
    try {
      await serveFonts(page, machineFonts());
      await page.goto(server.url);
      const chooser = page.waitForEvent('filechooser');
      await page.getByRole('button', { name: 'Open a file…' }).click();
      await (await chooser).setFiles(DOCUMENT);
      await page.waitForFunction(() => /^Page 1 of \d+/.test(document.querySelector('.wpstatus')?.textContent ?? ''));
      await page.getByRole('button', { name: 'Zoom in' }).click();
      await page.getByRole('button', { name: 'Zoom in' }).click();
      await page.getByRole('button', { name: '120%' }).waitFor();
      const scale = (96 / 72) * 1.2;
      const canvas = page.locator('canvas[data-page="0"]');
      // The caret's line in page points.
      const caretLine = () =>
        page.evaluate((s) => {
          const caret = document.querySelector<HTMLElement>('.wpview-caret')!;
          const sheet = document.querySelector<HTMLElement>('canvas[data-page="0"]')!;
          return { top: (caret.offsetTop - sheet.offsetTop) / s, height: caret.offsetHeight / s };
        }, scale);
      // Points over the text of the first paragraph's lines and of the first list item (near the left margin, where every line has text).
      for (const y of [80, 92, 132]) {
        const box = (await canvas.boundingBox())!;
        await page.mouse.click(box.x + 100 * scale, box.y + y * scale);
        await page.waitForFunction(
          ([s, want]) => {
            const caret = document.querySelector<HTMLElement>('.wpview-caret');
            const sheet = document.querySelector<HTMLElement>('canvas[data-page="0"]');
            if (!caret || !sheet) return false;
            const top = (caret.offsetTop - sheet.offsetTop) / s;
            return top <= want! && want! <= top + caret.offsetHeight / s;
          },
          [scale, y],
          { timeout: 5000 },
        ).catch(() => {});
        const line = await caretLine();
        expect(line.top).toBeLessThanOrEqual(y);
        expect(line.top + line.height).toBeGreaterThanOrEqual(y);
      }

      // Caret keys go to the engine: down from the first line, then up again.
      await page.mouse.click((await canvas.boundingBox())!.x + 100 * scale, (await canvas.boundingBox())!.y + 80 * scale);
      const onFirst = await caretLine();
      await page.keyboard.press('ArrowDown');
      await expect.poll(async () => (await caretLine()).top).toBeGreaterThan(onFirst.top + 5);
      const below = await caretLine();
      await page.keyboard.press('ArrowUp');
      await expect.poll(async () => (await caretLine()).top).toBeLessThan(below.top - 5);

      // A drag from the first line into the second selects across both.
      const box = (await canvas.boundingBox())!;
      await page.mouse.move(box.x + 100 * scale, box.y + 80 * scale);
      await page.mouse.down();
      await page.mouse.move(box.x + 200 * scale, box.y + 92 * scale, { steps: 4 });
      await page.mouse.up();
      const pieces = await page.locator('.wpview-selection').evaluateAll((all) => all.map((el) => (el as HTMLElement).offsetTop));
      expect(pieces.length).toBe(2);
      expect(pieces[0]).toBeLessThan(pieces[1]!);
    } finally {
      await context.close();
    }
  });

  it('draws the pictures of a document once they are decoded', { timeout: 120_000 }, async () => {
    const context = await browser.newContext({ deviceScaleFactor: 1 });
    const page = await context.newPage();
    try {
      await page.goto(server.url);
      const chooser = page.waitForEvent('filechooser');
      await page.getByRole('button', { name: 'Open a file…' }).click();
      // Its first page holds a PNG picture at (90, 72), 112.5 × 63.75 pt.
      await (await chooser).setFiles(path.join(CORPUS, 'docx', 'lotest-parentinvguid.docx'));
      await page.locator('canvas[data-page="0"]').waitFor();
      // Pixels of the picture's box that are neither white paper nor the grey of the waiting box.
      const picturePixels = () =>
        page.evaluate(() => {
          const canvas = document.querySelector<HTMLCanvasElement>('canvas[data-page="0"]')!;
          const s = 96 / 72;
          const { data } = canvas.getContext('2d')!.getImageData(90 * s, 72 * s, 112 * s, 63 * s);
          let count = 0;
          for (let i = 0; i < data.length; i += 4) {
            const [r, g, b] = [data[i]!, data[i + 1]!, data[i + 2]!];
            const paper = r > 250 && g > 250 && b > 250;
            const waiting = Math.abs(r - 0xee) < 3 && Math.abs(g - 0xf0) < 3 && Math.abs(b - 0xf3) < 3;
            if (!paper && !waiting) count += 1;
          }
          return count;
        });
      await expect.poll(picturePixels, { timeout: 10_000 }).toBeGreaterThan(500);
    } finally {
      await context.close();
    }
  });

  it('paints the first page of a document like LibreOffice does', { timeout: 180_000 }, async () => {
    const reference = referencePage(work);
    const context = await browser.newContext({ deviceScaleFactor: 1, viewport: { width: 1100, height: 1300 } });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (err) => errors.push(err.message));
    try {
      await serveFonts(page, machineFonts());
      await page.goto(server.url);
      const chooser = page.waitForEvent('filechooser');
      await page.getByRole('button', { name: 'Open a file…' }).click();
      await (await chooser).setFiles(DOCUMENT);
      await page.waitForFunction(() => document.title.endsWith('— Pendra Write'));
      const canvas = page.locator('canvas[data-page="0"]');
      await canvas.waitFor();
      // The page is painted once the fonts have come and the layout settled.
      await page.waitForFunction(() => /^Page 1 of \d+/.test(document.querySelector('.wpstatus')?.textContent ?? ''));
      await page.waitForTimeout(500);
      // Kept for a look by eye when a folder is named.
      const keep = process.env.PENDRA_WRITE_VIEW_OUT;
      if (keep) writeFileSync(path.join(keep, 'painted.png'), await canvas.screenshot());

      const painted: GreyImage = await page.evaluate(() => {
        const element = document.querySelector<HTMLCanvasElement>('canvas[data-page="0"]')!;
        const { width, height, data } = element.getContext('2d')!.getImageData(0, 0, element.width, element.height);
        const grey: number[] = new Array(width * height);
        for (let i = 0; i < grey.length; i++) {
          grey[i] = Math.round(0.299 * data[4 * i]! + 0.587 * data[4 * i + 1]! + 0.114 * data[4 * i + 2]!);
        }
        return { width, height, data: grey };
      });

      // The same page size at the same resolution, to within rounding.
      expect(Math.abs(painted.width - reference.width)).toBeLessThanOrEqual(1);
      expect(Math.abs(painted.height - reference.height)).toBeLessThanOrEqual(1);
      const ours = downscale(painted);
      const theirs = downscale(reference);
      const blank = downscale({ ...reference, data: new Uint8Array(reference.width * reference.height).fill(255) });
      const difference = inkDifference(ours, theirs);
      const matched = matchedInk(ours, theirs);
      console.info(
        `page view against LibreOffice: difference over ink ${difference.toFixed(2)} (blank page ${inkDifference(blank, theirs).toFixed(2)}), ` +
          `matched ink ${matched.toFixed(3)}`,
      );
      expect(difference).toBeLessThanOrEqual(MAX_INK_DIFFERENCE);
      expect(matched).toBeGreaterThanOrEqual(MIN_MATCHED_INK);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });
});
