import { describe, expect, it } from 'vitest';
import {
  MAX_CANVAS_AREA,
  MAX_CANVAS_SIDE,
  PAGE_GAP,
  backingRatio,
  PX_PER_PT,
  clampZoom,
  followScroll,
  pageAt,
  repaintKey,
  stackPages,
  toPagePoint,
  visiblePages,
  wheelZoom,
} from './page-geometry';
import type { PageSize } from './page-types';

const LETTER: PageSize = [612, 792, 72, 720];
const LANDSCAPE: PageSize = [792, 612, 72, 540];

describe('zoom', () => {
  it.each([
    [1, 1],
    [0.1, 0.25],
    [9, 4],
    [1.2345, 1.23],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
  ])('clamps %s to %s', (zoom, expected) => {
    expect(clampZoom(zoom)).toBe(expected);
  });

  it.each([
    ['in by a tenth', 1, -100, 1.1],
    ['out by a tenth', 1.1, 100, 1],
    ['not past the largest', 4, -100, 4],
    ['not past the smallest', 0.25, 100, 0.25],
    ['not for a sideways wheel', 1.5, 0, 1.5],
  ])('wheel zooms %s', (_name, zoom, delta, expected) => {
    expect(wheelZoom(zoom, delta)).toBe(expected);
  });
});

describe('stackPages', () => {
  it('stands pages one under the other with gaps, centred, scaled by zoom', () => {
    const { bands, width, height } = stackPages([LETTER, LANDSCAPE], 1, 1200);
    const s = PX_PER_PT;
    expect(bands[0]).toMatchObject({ top: PAGE_GAP, width: 612 * s, height: 792 * s, left: Math.round((1200 - 612 * s) / 2) });
    expect(bands[1]!.top).toBeCloseTo(PAGE_GAP + 792 * s + PAGE_GAP);
    expect(bands[1]!.left).toBe(Math.round((1200 - 792 * s) / 2));
    expect(width).toBe(1200);
    expect(height).toBeCloseTo(PAGE_GAP + (792 + 612) * s + 2 * PAGE_GAP);
  });

  it('widens the content for pages wider than the viewport', () => {
    const { bands, width } = stackPages([LETTER], 2, 300);
    expect(width).toBeCloseTo(612 * PX_PER_PT * 2 + 2 * PAGE_GAP);
    expect(bands[0]!.left).toBe(PAGE_GAP);
  });

  it('gives unusable sizes the Letter size instead of nothing or NaN', () => {
    const { bands } = stackPages([[0, -1, 0, 0], [null, null, null, null] as unknown as PageSize], 1, 800);
    for (const band of bands) {
      expect(band.width).toBeCloseTo(612 * PX_PER_PT);
      expect(band.height).toBeCloseTo(792 * PX_PER_PT);
    }
  });
});

describe('visiblePages', () => {
  // Ten pages 100 px high: tops at 20, 140, 260, …
  const bands = stackPages(Array(10).fill([75, 75, 0, 75]), 1, 500).bands;

  it.each([
    ['the top of the document', 0, 200, [0, 1, 2]],
    ['half a viewport above and one and a half below', 600, 200, [4, 5, 6, 7]],
    ['the end of the document', 1200, 200, [9]],
    ['nothing below the last page', 5000, 200, []],
  ])('paints %s', (_name, scrollTop, viewHeight, expected) => {
    expect(visiblePages(bands, scrollTop, viewHeight)).toEqual(expected);
  });

  it('paints nothing for a document without pages', () => {
    expect(visiblePages([], 0, 500)).toEqual([]);
  });
});

describe('pointer to page', () => {
  const bands = stackPages([LETTER, LETTER], 1, 1000).bands;
  const first = bands[0]!;
  const second = bands[1]!;

  it.each([
    ['inside the first page', first.top + 10, 0],
    ['in the upper half of the gap', first.top + first.height + PAGE_GAP / 2 - 1, 0],
    ['in the lower half of the gap', first.top + first.height + PAGE_GAP / 2 + 1, 1],
    ['inside the second page', second.top + 5, 1],
  ])('finds the page %s', (_name, y, expected) => {
    expect(pageAt(bands, y)?.index).toBe(expected);
  });

  it('finds no page below the last', () => {
    expect(pageAt(bands, second.top + second.height + PAGE_GAP)).toBeNull();
  });

  it('converts to page points at any zoom', () => {
    const zoomed = stackPages([LETTER], 2, 1000).bands[0]!;
    const point = toPagePoint(zoomed, zoomed.left + 72 * PX_PER_PT * 2, zoomed.top + 144 * PX_PER_PT * 2);
    expect(point.x).toBeCloseTo(72);
    expect(point.y).toBeCloseTo(144);
  });
});

describe('followScroll', () => {
  it.each([
    ['keeps a caret already well inside', 100, 500, 300, 320, 100],
    ['scrolls up to keep the margin above', 100, 500, 110, 130, 70],
    ['scrolls down to keep the margin below', 100, 500, 580, 600, 140],
    ['never scrolls above the top', 10, 500, 5, 25, 0],
  ])('%s', (_name, scrollTop, viewHeight, top, bottom, expected) => {
    expect(followScroll(scrollTop, viewHeight, top, bottom)).toBe(expected);
  });
});

describe('repaintKey', () => {
  const base = repaintKey('{"w":1}', 1, 1, false, 0);
  it.each([
    ['the page text', repaintKey('{"w":2}', 1, 1, false, 0)],
    ['the zoom', repaintKey('{"w":1}', 1.1, 1, false, 0)],
    ['the device pixel ratio', repaintKey('{"w":1}', 1, 2, false, 0)],
    ['dark pages', repaintKey('{"w":1}', 1, 1, true, 0)],
    ['the chart version', repaintKey('{"w":1}', 1, 1, false, 1)],
  ])('changes with %s', (_name, key) => {
    expect(key).not.toBe(base);
  });
});

describe('backingRatio', () => {
  it.each([
    ['a Letter page keeps the screen ratio', 816, 1056, 2, 2],
    ['an unusable ratio counts as 1', 816, 1056, Number.NaN, 1],
    ['a very wide page fits the side limit', 100_000, 1000, 1, MAX_CANVAS_SIDE / 100_000],
    ['a very tall page fits the side limit', 1000, 100_000, 3, MAX_CANVAS_SIDE / 100_000],
  ])('%s', (_name, width, height, dpr, expected) => {
    expect(backingRatio(width, height, dpr)).toBeCloseTo(expected);
  });

  it('keeps a large page at high zoom within the area limit', () => {
    const ratio = backingRatio(12_000, 15_000, 2);
    expect(12_000 * ratio * 15_000 * ratio).toBeLessThanOrEqual(MAX_CANVAS_AREA * 1.0001);
    expect(12_000 * ratio).toBeLessThanOrEqual(MAX_CANVAS_SIDE);
  });
});
