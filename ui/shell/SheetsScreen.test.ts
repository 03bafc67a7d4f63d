import { describe, expect, it } from 'vitest';
import { savesInPlace, sheetsSaveFormat, sheetsTitle } from './SheetsScreen';

describe('saving a workbook', () => {
  it.each([
    ['Budget.xlsx', '/d/Budget.xlsx', false, 'xlsx', true],
    ['Budget.xlsm', '/d/Budget.xlsm', false, 'xlsm', true],
    ['Old.xls', '/d/Old.xls', false, 'xlsx', false],
    ['Old.xls', '/d/Old.xls', true, 'xlsm', false],
    ['data.csv', '/d/data.csv', false, 'xlsx', false],
    ['Plan.xltx', '/d/Plan.xltx', false, 'xlsx', false],
    ['Book1.xlsx', undefined, false, 'xlsx', false],
  ])('%s at %s (macros %s) → %s, in place %s', (name, path, macros, format, inPlace) => {
    expect(sheetsSaveFormat(name, macros)).toBe(format);
    expect(savesInPlace(name, path)).toBe(inPlace);
  });

  it.each([
    ['Budget.xlsx', false, 'Budget — Pendra Sheets'],
    ['Budget.XLSM', true, '• Budget — Pendra Sheets'],
    ['data.csv', false, 'data.csv — Pendra Sheets'],
  ])('%s (modified %s) is titled %s', (name, modified, title) => {
    expect(sheetsTitle(name, modified)).toBe(title);
  });
});
