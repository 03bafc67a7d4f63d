// The PDF screen on the browser platform: a real file from the corpus opened,
// saved, its versions listed and restored, and password copies that open
// again only with their password.
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, BrowserContext, Download, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from './chromium';
import { serveFolder, type StaticServer } from './static-server';

const DIST = fileURLToPath(new URL('../dist', import.meta.url));
const CORPUS_PDF = path.join(process.env.PENDRA_CORPUS_DIR ?? '/work/shared/corpus', 'pdf');
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

type AxeWindow = Window & {
  axe?: { run(context?: unknown): Promise<{ violations: Array<{ id: string; nodes: unknown[] }> }> };
};

async function axeViolations(page: Page): Promise<string[]> {
  await page.evaluate(AXE_SOURCE);
  const result = await page.evaluate(() => (window as AxeWindow).axe!.run());
  return result.violations.map((v) => `${v.id} (${v.nodes.length})`);
}

async function bytesOf(download: Download): Promise<Buffer> {
  return readFileSync((await download.path())!);
}

describe('the PDF screen in Chromium (browser platform)', () => {
  let server: StaticServer;
  let browser: Browser;
  let context: BrowserContext;
  const pageErrors: string[] = [];
  let lockedCopy: Buffer | null = null;

  const openPdf = async (name: string, bytes: Buffer) => {
    const page = await context.newPage();
    page.on('pageerror', (err) => pageErrors.push(err.message));
    await page.goto(server.url);
    await page.getByRole('heading', { level: 1, name: 'Pendra Office' }).waitFor();
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: /PDF Pendra PDF/ }).click();
    await (await chooser).setFiles({ name, mimeType: 'application/pdf', buffer: bytes });
    return page;
  };
  const moreEntries = async (page: Page) => {
    await page.getByRole('button', { name: 'More' }).click();
    const items = await page.getByRole('menu', { name: 'More' }).getByRole('menuitem').allInnerTexts();
    await page.keyboard.press('Escape');
    return items;
  };

  beforeAll(async () => {
    if (!existsSync(path.join(DIST, 'engine', 'pendra_engine.wasm'))) {
      throw new Error(`The built interface with its engine is missing in ${DIST}: build the engine, then run "npm run build".`);
    }
    server = await serveFolder(DIST);
    browser = await launchChromium();
    context = await browser.newContext({ acceptDownloads: true });
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  it('opens a PDF, saves it unchanged, lists the version and restores it', async () => {
    const original = readFileSync(path.join(CORPUS_PDF, 'opf-lorem-ipsum.pdf'));
    const page = await openPdf('opf-lorem-ipsum.pdf', original);
    try {
      await page.getByText(/^\d+ pages?$/).waitFor();
      await page.waitForFunction(() => document.title === 'opf-lorem-ipsum — Pendra PDF');
      expect(await page.locator('main .filename').innerText()).toBe('opf-lorem-ipsum.pdf');
      await expect(page.getByRole('button', { name: 'New' }).count()).resolves.toBe(0);
      expect(await moreEntries(page)).toEqual(['Save a copy that needs a password…']);
      expect(await axeViolations(page)).toEqual([]);

      const download = page.waitForEvent('download');
      await page.getByRole('button', { name: 'Save', exact: true }).click();
      const saved = await download;
      expect(saved.suggestedFilename()).toBe('opf-lorem-ipsum.pdf');
      expect((await bytesOf(saved)).equals(original)).toBe(true);

      const history = page.getByRole('button', { name: 'History' });
      await history.focus();
      await page.keyboard.press('Enter');
      const panel = page.getByRole('dialog', { name: 'Version history: opf-lorem-ipsum.pdf' });
      await panel.getByRole('button', { name: /^Saved/ }).waitFor();
      expect(await axeViolations(page)).toEqual([]);
      await panel.getByRole('textbox', { name: 'Name for this version (optional)' }).fill('As sent');
      await page.keyboard.press('Enter');
      await panel.getByRole('button', { name: /^As sent/ }).click();
      await panel.getByRole('button', { name: 'Restore' }).click();
      await panel.waitFor({ state: 'detached' });
      await page.waitForFunction(() => document.activeElement?.textContent === 'History');
      // A restored version is unsaved until it is saved.
      await page.waitForFunction(() => (globalThis as { __wpDirty?: boolean }).__wpDirty === true);
      await page.getByText(/^\d+ pages?$/).waitFor();
    } finally {
      await page.close();
    }
  });

  it('refuses a file that is not a PDF with one sentence', async () => {
    const page = await openPdf('scan.pdf', Buffer.from('%PDF-1.4\nnothing here'));
    try {
      await page.getByText(/^This file could not be opened as a PDF: ./).waitFor();
      await page.waitForFunction(() => document.title === 'PDF — Pendra PDF');
      await expect(page.getByRole('button', { name: 'More' }).isDisabled()).resolves.toBe(true);
    } finally {
      await page.close();
    }
  });

  it('saves a copy that needs a password, which then opens only with it', async () => {
    const page = await openPdf('opf-simple.pdf', readFileSync(path.join(CORPUS_PDF, 'opf-simple.pdf')));
    let locked: Buffer;
    try {
      await page.getByText('1 page', { exact: true }).waitFor();
      await page.getByRole('button', { name: 'More' }).click();
      await page.getByRole('menuitem', { name: 'Save a copy that needs a password…' }).click();
      const box = page.getByRole('dialog', { name: 'Save a copy that needs a password to open' });
      await box.waitFor();
      expect(await axeViolations(page)).toEqual([]);
      await box.getByRole('button', { name: 'Save a copy…' }).click();
      await box.getByText('Type a password.').waitFor();
      await box.getByLabel('Password', { exact: true }).fill('tulip');
      await box.getByLabel('Password again').fill('tulips');
      await box.getByRole('button', { name: 'Save a copy…' }).click();
      await box.getByText('The two passwords are not the same.').waitFor();
      await box.getByLabel('Password again').fill('tulip');
      const download = page.waitForEvent('download');
      await box.getByRole('button', { name: 'Save a copy…' }).click();
      const copy = await download;
      expect(copy.suggestedFilename()).toBe('opf-simple (protected).pdf');
      locked = await bytesOf(copy);
      lockedCopy = locked;
      // The copy is now the open document, with the entries of a locked file.
      await page.locator('main .filename', { hasText: 'opf-simple (protected).pdf' }).waitFor();
      expect(await moreEntries(page)).toEqual(['Save a copy with a new password…', 'Save a copy without the password…']);
    } finally {
      await page.close();
    }

    const again = await openPdf('opf-simple (protected).pdf', locked);
    try {
      const ask = again.getByRole('dialog', { name: 'This PDF is protected. Enter its password to open it.' });
      await ask.waitFor();
      expect(await axeViolations(again)).toEqual([]);
      await ask.getByLabel('Password').fill('tulips');
      await again.keyboard.press('Enter');
      const retry = again.getByRole('dialog', { name: 'That password did not work. Try again.' });
      await retry.getByLabel('Password').fill('tulip');
      await retry.getByRole('button', { name: 'Open' }).click();
      await again.getByText('1 page', { exact: true }).waitFor();

      // Without the password, the copy opens with no question.
      await again.getByRole('button', { name: 'More' }).click();
      await again.getByRole('menuitem', { name: 'Save a copy without the password…' }).click();
      const confirm = again.getByRole('dialog', { name: 'Save a copy without the password?' });
      const download = again.waitForEvent('download');
      await confirm.getByRole('button', { name: 'Save a copy…' }).click();
      const plain = await download;
      expect(plain.suggestedFilename()).toBe('opf-simple (no password).pdf');
      expect(await moreEntries(again)).toEqual(['Save a copy that needs a password…']);
      const third = await openPdf('opf-simple (no password).pdf', await bytesOf(plain));
      try {
        await third.getByText('1 page', { exact: true }).waitFor();
        await expect(third.getByRole('dialog').count()).resolves.toBe(0);
      } finally {
        await third.close();
      }
    } finally {
      await again.close();
    }
  });

  it('opens nothing and says nothing when the password box is cancelled', async () => {
    expect(lockedCopy).not.toBeNull();
    const page = await openPdf('locked.pdf', lockedCopy!);
    try {
      const ask = page.getByRole('dialog', { name: 'This PDF is protected. Enter its password to open it.' });
      await ask.getByRole('button', { name: 'Cancel' }).click();
      await ask.waitFor({ state: 'detached' });
      await expect(page.locator('main .status').innerText()).resolves.toBe('');
      await expect(page.getByRole('button', { name: 'More' }).isDisabled()).resolves.toBe(true);
      await expect(page.getByText(/pages?$/).count()).resolves.toBe(0);
    } finally {
      await page.close();
    }
  });

  it('raised no page errors', () => {
    expect(pageErrors).toEqual([]);
  });
});
