// The shell on the browser platform: the start screen and its texts, each
// application, a crash copy offered again after the page died, and the
// version history of a saved document.
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from './chromium';
import { serveFolder, type StaticServer } from './static-server';

const DIST = fileURLToPath(new URL('../dist', import.meta.url));
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

type TestWindow = Window & {
  __pendraTest?: { markChanged(): void; tick(): Promise<void>; bytes(): Uint8Array; opened(): Uint8Array | null };
  axe?: { run(context?: unknown): Promise<{ violations: Array<{ id: string; nodes: unknown[] }> }> };
};

/** Accessibility problems axe finds on the page as it is now. */
async function axeViolations(page: Page): Promise<string[]> {
  // Evaluated through the debugging channel, which the page's content policy does not govern.
  await page.evaluate(AXE_SOURCE);
  const result = await page.evaluate(() => (window as TestWindow).axe!.run());
  return result.violations.map((v) => `${v.id} (${v.nodes.length})`);
}

async function hookReady(page: Page): Promise<void> {
  await page.waitForFunction(() => !!(window as TestWindow).__pendraTest);
}

describe('the shell in Chromium (browser platform)', () => {
  let server: StaticServer;
  let browser: Browser;
  let context: BrowserContext;
  const pageErrors: string[] = [];

  const newPage = async () => {
    const page = await context.newPage();
    page.on('pageerror', (err) => pageErrors.push(err.message));
    page.on('console', (msg) => {
      if (msg.type() === 'error' && !msg.text().startsWith('Failed to load resource')) pageErrors.push(msg.text());
    });
    await page.goto(server.url);
    await page.getByRole('heading', { level: 1, name: 'Pendra Office' }).waitFor();
    return page;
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

  it('shows the start screen with its texts and no accessibility problems', async () => {
    const page = await newPage();
    try {
      await expect(page.title()).resolves.toBe('Pendra Office');
      const text = await page.locator('main.start').innerText();
      for (const expected of [
        'What would you like to make?',
        'Document',
        'Pendra Write',
        'Spreadsheet',
        'Pendra Sheets',
        'Presentation',
        'Pendra Slides',
        'PDF',
        'Pendra PDF',
        'Open a file…',
        'File history and privacy…',
        'Open-source notices',
      ]) {
        expect(text).toContain(expected);
      }
      expect(await page.getByRole('button', { name: 'File history and privacy…' }).getAttribute('title')).toBe(
        'Earlier versions of every file, lost files, and what Pendra keeps',
      );
      expect(await axeViolations(page)).toEqual([]);

      // The theme button steps through the themes and remembers the choice.
      const themeButton = page.locator('button.theme');
      const first = await themeButton.textContent();
      await themeButton.click();
      expect(await themeButton.textContent()).not.toBe(first);
      expect(await page.evaluate(() => localStorage.getItem('wp-theme'))).toMatch(/^(light|dark|black)$/);
      expect(await page.evaluate(() => document.querySelector('link[rel="icon"]')?.getAttribute('href')?.slice(0, 22))).toBe(
        'data:image/png;base64,',
      );
    } finally {
      await page.close();
    }
  });

  it('opens the notices dialog by keyboard and gives focus back when it closes', async () => {
    const page = await newPage();
    try {
      const opener = page.getByRole('button', { name: 'Open-source notices' });
      await opener.focus();
      await page.keyboard.press('Enter');
      const dialog = page.getByRole('dialog', { name: 'Open-source licences' });
      await dialog.waitFor();
      await page.waitForFunction(() => document.activeElement?.closest('[role=dialog]') !== null);
      // The notices file is built from the licences of what ships.
      await dialog.locator('pre', { hasText: 'Preact (the interface)' }).waitFor();
      expect(await dialog.locator('pre').textContent()).toContain('HarfBuzz');
      expect(await axeViolations(page)).toEqual([]);
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      await page.waitForFunction(() => document.activeElement?.textContent === 'Open-source notices');
    } finally {
      await page.close();
    }
  });

  it('opens each application and comes back to the start screen', async () => {
    const page = await newPage();
    try {
      await page.getByRole('button', { name: 'Document Pendra Write' }).click();
      await page.waitForFunction(() => document.title === 'Document1 — Pendra Write');
      await hookReady(page);
      await page.getByRole('button', { name: 'Pendra Office' }).click();
      await page.getByRole('heading', { level: 1, name: 'Pendra Office' }).waitFor();

      await page.getByRole('button', { name: 'Spreadsheet Pendra Sheets' }).click();
      await page.waitForFunction(() => document.title === 'Book1 — Pendra Sheets');
      await page.getByText('Sheets: Sheet1').waitFor();
      expect(await page.evaluate(() => document.documentElement.classList.contains('app-sheets'))).toBe(true);
      const download = page.waitForEvent('download');
      await page.getByRole('button', { name: 'Save', exact: true }).click();
      expect((await download).suggestedFilename()).toBe('Book1.xlsx');
      await page.getByRole('button', { name: 'History' }).click();
      const panel = page.getByRole('dialog', { name: 'Version history: Book1.xlsx' });
      // Deleting its only version leaves the workbook out of the file history.
      await panel.getByRole('button', { name: /^Saved/ }).click();
      await panel.getByRole('button', { name: 'Delete' }).click();
      await panel.getByText(/^No versions yet\./).waitFor();
      await page.keyboard.press('Escape');
      await panel.waitFor({ state: 'detached' });
      await page.getByRole('button', { name: 'Pendra Office' }).click();
      await page.getByRole('heading', { level: 1, name: 'Pendra Office' }).waitFor();

      await page.getByRole('button', { name: 'Presentation Pendra Slides' }).click();
      await page.waitForFunction(() => document.title === 'Presentation1 — Pendra Slides');
      expect(await page.evaluate(() => document.documentElement.classList.contains('app-slides'))).toBe(true);
      await page.getByRole('button', { name: 'Pendra Office' }).click();
      await page.getByRole('heading', { level: 1, name: 'Pendra Office' }).waitFor();

      // PDF starts from a chosen file.
      const chooser = page.waitForEvent('filechooser');
      await page.getByRole('button', { name: /PDF Pendra PDF/ }).click();
      await (await chooser).setFiles({ name: 'scan.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4\n') });
      // Those few bytes are not a readable PDF: the screen says so in a sentence.
      await page.getByText(/^This file could not be opened as a PDF: /).waitFor();
      await page.waitForFunction(() => document.title === 'PDF — Pendra PDF');
      await expect(page.getByRole('button', { name: 'More' }).isDisabled()).resolves.toBe(true);
      expect(await page.evaluate(() => document.documentElement.classList.contains('app-pdf'))).toBe(true);
    } finally {
      await page.close();
    }
  });

  it('offers unsaved work again after the page was killed, and reopens it with its bytes', async () => {
    const page = await newPage();
    await page.getByRole('button', { name: 'Document Pendra Write' }).click();
    await hookReady(page);
    const kept = await page.evaluate(async () => {
      const test = (window as TestWindow).__pendraTest!;
      test.markChanged();
      await test.tick();
      return Array.from(test.bytes());
    });
    await page.waitForFunction(() => document.title === '• Document1 — Pendra Write');
    // Killed, as a crash would: no unload, no clean-up.
    const crashed = new Promise((resolve) => page.once('crash', resolve));
    const cdp = await context.newCDPSession(page);
    // The answer never comes: the page is gone before it can reply.
    void cdp.send('Page.crash').catch(() => {});
    await crashed;
    await page.close();

    const next = await newPage();
    try {
      await next.getByText('Pendra closed unexpectedly last time and kept a file with unsaved work.').waitFor();
      await next.getByText('Unsaved work Pendra kept for you').waitFor();
      expect(await next.locator('.slot .meta').first().textContent()).toMatch(/^Pendra closed unexpectedly · Document · Today, /);
      expect(await axeViolations(next)).toEqual([]);
      await next.getByRole('button', { name: 'Open Document1.docx' }).first().click();
      await hookReady(next);
      const reopened = await next.evaluate(() => Array.from((window as TestWindow).__pendraTest!.opened() ?? []));
      expect(reopened).toEqual(kept);
      // A recovered copy is unsaved work until it is saved.
      await next.waitForFunction(() => document.title === '• Document1 — Pendra Write');
    } finally {
      await next.close();
    }
  });

  it('lists the versions of a saved document and restores one', async () => {
    const page = await newPage();
    try {
      await page.getByRole('button', { name: 'Document Pendra Write' }).click();
      await hookReady(page);
      page.once('dialog', (dialog) => void dialog.accept('Plan.docx'));
      const download = page.waitForEvent('download');
      await page.getByRole('button', { name: 'Save', exact: true }).click();
      const saved = await download;
      expect(saved.suggestedFilename()).toBe('Plan.docx');
      await page.waitForFunction(() => document.title === 'Plan — Pendra Write');

      await page.getByRole('button', { name: 'History' }).click();
      const panel = page.getByRole('dialog', { name: 'Version history' });
      await panel.waitFor();
      await panel.getByRole('heading', { level: 3, name: 'Today' }).waitFor();
      const version = panel.getByRole('button', { name: /Saved/ });
      await version.waitFor();
      expect(await axeViolations(page)).toEqual([]);

      // Naming keeps the label in place; Escape drops an edit.
      await panel.getByRole('button', { name: 'Rename' }).click();
      await panel.getByRole('textbox', { name: 'Name of this version' }).fill('Sent to Ana');
      await page.keyboard.press('Enter');
      const named = panel.getByRole('button', { name: /Sent to Ana/ });
      await named.waitFor();
      await panel.getByRole('button', { name: 'Rename' }).click();
      await panel.getByRole('textbox', { name: 'Name of this version' }).fill('Forgotten');
      await page.keyboard.press('Escape');
      await named.waitFor();
      await expect(panel.isVisible()).resolves.toBe(true);

      await named.click();
      await panel.getByRole('button', { name: 'Restore' }).click();
      await panel.getByText(/^Restore the version from .*The current text is kept as a version first/).waitFor();
      expect(await axeViolations(page)).toEqual([]);
      await panel.getByRole('button', { name: 'Yes, restore' }).click();
      await panel.waitFor({ state: 'detached' });
      await page.waitForFunction(() => document.title === '• Plan — Pendra Write');
      await page.waitForFunction(() => document.activeElement?.textContent === 'History');

      // The start screen's history box lists the file and opens its newest version as a copy.
      await page.getByRole('button', { name: 'Pendra Office' }).click();
      const leave = page.getByRole('dialog', { name: 'Pendra Office' });
      await leave.getByText('Do you want to save changes to Plan.docx?').waitFor();
      await leave.getByRole('button', { name: "Don't save" }).click();
      await page.getByRole('button', { name: 'File history and privacy…' }).click();
      const box = page.getByRole('dialog', { name: 'File history and privacy' });
      await box.getByText('Never saved to a file').waitFor();
      expect(await box.locator('.filesbar').innerText()).toMatch(/^1 file with history/);
      expect(await axeViolations(page)).toEqual([]);
      await box.getByRole('searchbox', { name: 'Find a file' }).fill('nothing like it');
      await box.getByText('No file matches.').waitFor();
      await box.getByRole('searchbox', { name: 'Find a file' }).fill('plan');
      await box.getByRole('button', { name: 'Open newest' }).click();
      await page.waitForFunction(() => document.title === 'Plan (from history) — Pendra Write');
    } finally {
      await page.close();
    }
  });

  it('starts a presentation from a template, saves it and keeps its versions', async () => {
    const page = await newPage();
    try {
      await page.getByRole('button', { name: /^Pitch/ }).click();
      await page.waitForFunction(() => document.title === 'Pitch — Pendra Slides');
      await page.getByText(/^\d+ slides?$/).waitFor();

      // The More menu: its entries, keyboard and a press outside.
      const more = page.getByRole('button', { name: 'More' });
      await more.click();
      const menu = page.getByRole('menu', { name: 'More' });
      expect(await menu.getByRole('menuitem').allInnerTexts()).toEqual([
        'Save as PDF…',
        'Save as OpenDocument (.odp)…',
        'Save this slide as a picture…',
        'Save every slide as a picture…',
      ]);
      expect(await axeViolations(page)).toEqual([]);
      await page.keyboard.press('Escape');
      await menu.waitFor({ state: 'detached' });
      await page.waitForFunction(() => document.activeElement?.textContent === 'More');
      await more.click();
      await menu.waitFor();
      await page.mouse.click(600, 500);
      await menu.waitFor({ state: 'detached' });

      const download = page.waitForEvent('download');
      await page.getByRole('button', { name: 'Save', exact: true }).click();
      expect((await download).suggestedFilename()).toBe('Pitch.pptx');
      await page.getByRole('button', { name: 'History' }).click();
      const panel = page.getByRole('dialog', { name: 'Version history: Pitch.pptx' });
      await panel.getByRole('button', { name: /^Saved/ }).waitFor();
      expect(await axeViolations(page)).toEqual([]);
      await panel.getByRole('textbox', { name: 'Name for this version (optional)' }).fill('For the board');
      await page.keyboard.press('Enter');
      await panel.getByRole('button', { name: /^For the board/ }).click();
      await panel.getByRole('button', { name: 'Restore' }).click();
      await panel.waitFor({ state: 'detached' });
      await page.waitForFunction(() => document.title === 'Pitch • — Pendra Slides');
      await page.waitForFunction(() => document.activeElement?.textContent === 'History');
    } finally {
      await page.close();
    }
  });

  it('asks before saving in a format that cannot keep everything', async () => {
    const page = await newPage();
    try {
      await page.getByRole('button', { name: 'Document Pendra Write' }).click();
      await hookReady(page);
      await page.evaluate(() => (window as TestWindow).__pendraTest!.markChanged());
      let downloads = 0;
      page.on('download', () => (downloads += 1));
      for (let round = 0; round < 2; round++) {
        page.once('dialog', (dialog) => void dialog.accept('Plan.odt'));
        await page.getByRole('button', { name: 'Save as' }).click();
        const ask = page.getByRole('dialog', { name: 'Pendra Office' });
        await ask
          .getByText("Some features (comments, tracked changes, page layout, complex formatting) can't be kept in .odt files. Save anyway?")
          .waitFor();
        expect(await ask.getByRole('button', { name: "Don't save" }).count()).toBe(0);
        expect(await axeViolations(page)).toEqual([]);
        await ask.getByRole('button', { name: 'Cancel' }).click();
        await ask.waitFor({ state: 'detached' });
      }
      expect(downloads).toBe(0);
      expect(await page.title()).toBe('• Document1 — Pendra Write');
    } finally {
      await page.close();
    }
  });

  it('raised no page errors', () => {
    expect(pageErrors).toEqual([]);
  });
});
