import { describe, expect, it } from 'vitest';
import { copyBase, pageCountText, passwordPairProblem, pdfStamp, pdfTitle } from './PdfScreen';

describe('the PDF screen texts', () => {
  it.each([
    ['Report.pdf', 'Report — Pendra PDF'],
    ['Report.final.PDF', 'Report.final — Pendra PDF'],
    ['notes', 'notes — Pendra PDF'],
    ['', 'PDF — Pendra PDF'],
  ])('%j is titled %s', (name, title) => {
    expect(pdfTitle(name)).toBe(title);
  });

  it.each([
    [0, '0 pages'],
    [1, '1 page'],
    [12, '12 pages'],
  ])('%i pages read %s', (pages, text) => {
    expect(pageCountText(pages)).toBe(text);
  });
});

describe('password copies', () => {
  it.each([
    ['Report.pdf', 'Report'],
    ['Report (protected).pdf', 'Report'],
    ['Report (no password).pdf', 'Report'],
    // Only a trailing mark is dropped, and only one.
    ['Report (protected) (no password).pdf', 'Report (protected)'],
    ['(protected) notes.pdf', '(protected) notes'],
    [' (protected).pdf', 'Document'],
    ['.pdf', 'Document'],
    ['', 'Document'],
  ])('the copy of %j is named from %j', (name, base) => {
    expect(copyBase(name)).toBe(base);
  });

  it.each([
    ['', '', 'Type a password.'],
    ['', 'x', 'Type a password.'],
    ['secret', 'Secret', 'The two passwords are not the same.'],
    ['secret', '', 'The two passwords are not the same.'],
    ['secret', 'secret', ''],
    [' ', ' ', ''],
  ])('%j and %j → %j', (first, second, problem) => {
    expect(passwordPairProblem(first, second)).toBe(problem);
  });
});

describe('the history stamp', () => {
  it('stays put while nothing is unsaved and moves every 30 seconds while something is', () => {
    expect(pdfStamp(false, 0)).toBe(pdfStamp(false, 10 * 60_000));
    expect(pdfStamp(true, 0)).toBe('1:0:0');
    expect(pdfStamp(true, 29_999)).toBe('1:0:0');
    expect(pdfStamp(true, 30_000)).toBe('1:0:1');
    expect(pdfStamp(true, 30_000)).not.toBe(pdfStamp(false, 30_000));
  });
});
