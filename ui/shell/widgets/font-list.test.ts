import { describe, expect, it } from 'vitest';
import { enterChoice, faceOf, isNewPick, leaveChoice, movedHighlight, shownFonts } from './font-list';

const FONTS = ['Arial', 'Candara', 'Garamond', 'Carlito', 'Liberation Serif'];

describe('the names the font picker shows', () => {
  it.each([
    ['ar, filtering: beginnings first, then the rest in order', 'ar', true, ['Arial', 'Candara', 'Garamond', 'Carlito']],
    ['case is ignored', 'CAR', true, ['Carlito']],
    ['a blank text shows everything', '   ', true, FONTS],
    ['not filtering shows everything whatever the text', 'zzz', false, FONTS],
    ['nothing matches', 'Futura', true, []],
    ['a match after the first word', 'serif', true, ['Liberation Serif']],
  ])('%s', (_what, text, filtering, expected) => {
    expect(shownFonts(FONTS, text, filtering)).toEqual(expected);
  });
});

describe('moving the highlight', () => {
  it.each([
    [-1, 1, 5, 0],
    [-1, -1, 5, 4],
    [0, -1, 5, 0],
    [4, 1, 5, 4],
    [2, 1, 5, 3],
    [0, 1, 0, -1],
  ] as const)('from %i by %i in %i entries → %i', (from, step, count, to) => {
    expect(movedHighlight(from, step, count)).toBe(to);
  });
});

describe('what Enter and leaving the field pick', () => {
  it.each([
    ['open with a highlight picks the entry', true, 1, ['Arial', 'Candara'], 'ar', 'Candara'],
    ['open without a highlight picks the text', true, -1, [], 'Futura Std', 'Futura Std'],
    ['closed picks the text', false, 0, ['Arial'], 'Garamond', 'Garamond'],
  ] as const)('Enter: %s', (_what, open, highlighted, shown, text, expected) => {
    expect(enterChoice(open, highlighted, shown, text)).toBe(expected);
  });

  it.each([
    ['typed a listed family in another case', true, true, 'garamond', 'Garamond'],
    ['typed a family that is not installed', true, true, 'Futura', 'Futura'],
    ['typed only spaces', true, true, '  ', null],
    ['opened but typed nothing', true, false, 'Arial', null],
    ['list already closed', false, true, 'Garamond', null],
  ] as const)('leaving: %s', (_what, open, typed, text, expected) => {
    expect(leaveChoice(open, typed, text, FONTS)).toBe(expected);
  });

  it.each([
    ['Arial', 'Arial', false],
    ['arial', 'Arial', false],
    [' ARIAL ', 'Arial', false],
    ['', 'Arial', false],
    ['   ', 'Arial', false],
    ['Candara', 'Arial', true],
    ['Futura', 'Arial', true],
  ] as const)('picking %j over %j calls the host: %s', (name, value, expected) => {
    expect(isNewPick(name, value)).toBe(expected);
  });
});

describe('the face each entry is drawn in', () => {
  it.each([
    ['Arial', '"Arial", sans-serif'],
    ['Odd "Quoted" \\ Face', '"Odd \\"Quoted\\" \\\\ Face", sans-serif'],
  ])('%j', (name, css) => {
    expect(faceOf(name)).toBe(css);
  });
});
