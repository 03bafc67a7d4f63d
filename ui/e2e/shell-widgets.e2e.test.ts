// The shared widgets in Chromium: the font picker by keyboard and mouse, and
// the chart data box, each clean under axe and giving focus back.
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from './chromium';
import { serveFolder, type StaticServer } from './static-server';

const DIST = fileURLToPath(new URL('../dist', import.meta.url));
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

type AxeWindow = Window & {
  axe?: { run(context?: unknown): Promise<{ violations: Array<{ id: string; nodes: unknown[] }> }> };
};

async function axeViolations(page: Page): Promise<string[]> {
  await page.evaluate(AXE_SOURCE);
  const result = await page.evaluate(() => (window as AxeWindow).axe!.run());
  return result.violations.map((v) => `${v.id} (${v.nodes.length})`);
}

describe('the shared widgets in Chromium', () => {
  let server: StaticServer;
  let browser: Browser;
  const pageErrors: string[] = [];

  const openPage = async () => {
    const page = await browser.newPage({ acceptDownloads: true });
    page.on('pageerror', (err) => pageErrors.push(err.message));
    await page.goto(`${server.url}#widgets`);
    await page.getByRole('heading', { level: 1, name: 'Shared widgets' }).waitFor();
    return page;
  };
  const answers = (page: Page) => page.getByTestId('log').locator('li').allInnerTexts();

  beforeAll(async () => {
    if (!existsSync(path.join(DIST, 'index.html'))) throw new Error(`The built interface is missing in ${DIST}: run "npm run build".`);
    server = await serveFolder(DIST);
    browser = await launchChromium();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  it('opens the font list on focus at the present font, filters as one types, and picks by keyboard', async () => {
    const page = await openPage();
    try {
      const field = page.getByRole('combobox', { name: 'Font' });
      await expect(field.inputValue()).resolves.toBe('Carlito');
      await field.focus();
      await expect(field.getAttribute('aria-expanded')).resolves.toBe('true');
      await expect(page.getByRole('option', { selected: true }).innerText()).resolves.toBe('Carlito');
      expect(await axeViolations(page)).toEqual([]);

      await page.keyboard.type('ar');
      await expect(page.getByRole('option').allInnerTexts()).resolves.toEqual(['Arial', 'Candara', 'Carlito', 'Garamond']);
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await expect(answers(page)).resolves.toEqual(['pick Candara']);
      await expect(field.inputValue()).resolves.toBe('Candara');
      await expect(field.getAttribute('aria-expanded')).resolves.toBe('false');
      expect(await page.evaluate(() => document.activeElement?.getAttribute('role'))).not.toBe('combobox');
    } finally {
      await page.close();
    }
  });

  it('takes a family that is not installed, ignores the present one and puts the value back on Escape', async () => {
    const page = await openPage();
    try {
      const field = page.getByRole('combobox', { name: 'Font' });
      await field.focus();
      await page.keyboard.type('Futura Std');
      await expect(page.getByRole('option').innerText()).resolves.toBe(
        'No font with that name. Press Enter to use it anyway.',
      );
      expect(await axeViolations(page)).toEqual([]);
      await page.keyboard.press('Enter');
      await expect(field.inputValue()).resolves.toBe('Futura Std');

      await field.focus();
      await page.keyboard.type('FUTURA STD');
      await page.keyboard.press('Enter');
      await field.focus();
      await page.keyboard.type('Gar');
      await page.keyboard.press('Escape');
      await expect(field.inputValue()).resolves.toBe('Futura Std');
      await expect(answers(page)).resolves.toEqual(['pick Futura Std', 'cancel']);

      // The arrow opens the whole list; a press on an entry picks it.
      await page.getByRole('button', { name: 'Show all fonts' }).click();
      await page.getByRole('option', { name: 'Liberation Serif' }).click();
      await expect(field.inputValue()).resolves.toBe('Liberation Serif');
    } finally {
      await page.close();
    }
  });

  it('edits chart data, refuses values that are not numbers and gives focus back when it closes', async () => {
    const page = await openPage();
    try {
      const opener = page.getByRole('button', { name: 'Edit chart data…' });
      await opener.focus();
      await page.keyboard.press('Enter');
      const box = page.getByRole('dialog', { name: 'Chart data' });
      await box.waitFor();
      expect(await axeViolations(page)).toEqual([]);

      await box.getByRole('radio', { name: 'Pie' }).check();
      await box.getByRole('button', { name: '+ Row' }).click();
      await expect(box.getByLabel('Category 3').inputValue()).resolves.toBe('Category 3');
      await box.getByLabel('Value, row 3, series 1').fill('12a');
      await box.getByText('Some values are not numbers.').waitFor();
      // OK is marked unavailable but stays reachable; pressing it does nothing.
      await box.getByRole('button', { name: 'OK' }).click({ force: true });
      await expect(box.isVisible()).resolves.toBe(true);
      expect(await axeViolations(page)).toEqual([]);

      await box.getByLabel('Value, row 3, series 1').fill('1,234');
      await box.getByRole('button', { name: 'OK' }).click();
      await box.waitFor({ state: 'detached' });
      const saved = JSON.parse(await page.getByTestId('chart').innerText());
      expect(saved).toEqual({
        kind: 'pie',
        title: 'Sales',
        cats: ['North', 'South', 'Category 3'],
        series: [{ name: '2026', vals: [3, 4, 1234] }],
      });
      await page.waitForFunction(() => document.activeElement?.textContent === 'Edit chart data…');

      // Escape answers nothing and also gives focus back.
      await page.keyboard.press('Enter');
      await box.waitFor();
      await box.getByRole('button', { name: '+ Series' }).click();
      await page.keyboard.press('Escape');
      await box.waitFor({ state: 'detached' });
      await page.waitForFunction(() => document.activeElement?.textContent === 'Edit chart data…');
      expect(JSON.parse(await page.getByTestId('chart').innerText())).toEqual(saved);
      await expect(answers(page)).resolves.toEqual(['save', 'close']);
    } finally {
      await page.close();
    }
  });

  it('keeps, names, copies, deletes and restores versions in the version history of a workbook', async () => {
    const page = await openPage();
    try {
      await page.getByRole('button', { name: 'Keep a first version' }).click();
      await page.getByTestId('log').getByText('seeded').waitFor();
      const opener = page.getByRole('button', { name: 'Version history…' });
      await opener.click();
      const panel = page.getByRole('dialog', { name: 'Version history: Budget.xlsx' });
      await panel.getByRole('button', { name: /^As first opened here/ }).waitFor();
      expect(await axeViolations(page)).toEqual([]);

      await panel.getByRole('textbox', { name: 'Name for this version (optional)' }).fill('Before the audit');
      await page.keyboard.press('Enter');
      const named = panel.getByRole('button', { name: /^Before the audit/ });
      await named.click();
      const download = page.waitForEvent('download');
      await panel.getByRole('button', { name: 'Save a copy…' }).click();
      expect((await download).suggestedFilename()).toMatch(/^Budget \(\d{4}-\d\d-\d\d \d\d\.\d\d\)\.xlsx$/);

      await panel.getByRole('button', { name: 'Name', exact: true }).click();
      await panel.getByRole('textbox', { name: 'Name of this version' }).fill('Audit copy');
      await page.keyboard.press('Enter');
      await panel.getByRole('button', { name: /^Audit copy/ }).click();
      await panel.getByRole('button', { name: 'Delete' }).click();
      await panel.getByRole('button', { name: /^Audit copy/ }).waitFor({ state: 'detached' });

      await panel.getByRole('button', { name: /^As first opened here/ }).click();
      await panel.getByRole('button', { name: 'Restore' }).click();
      await panel.waitFor({ state: 'detached' });
      await page.getByTestId('log').getByText('restore first').waitFor();
      await page.waitForFunction(() => document.activeElement?.textContent === 'Version history…');

      // Unticking "Keep history of this file" deletes the versions at once.
      await opener.click();
      await panel.getByRole('checkbox', { name: 'Keep history of this file' }).uncheck();
      await panel.getByText('Pendra keeps no history of this file, because you asked it not to.').waitFor();
      await panel.getByRole('checkbox', { name: 'Keep history of this file' }).check();
      await panel.getByText(/^No versions yet\./).waitFor();
      await page.keyboard.press('Escape');
      await panel.waitFor({ state: 'detached' });
    } finally {
      await page.close();
    }
  });

  it('raised no page errors', () => {
    expect(pageErrors).toEqual([]);
  });
});
