import { describe, expect, it } from 'vitest';
import { GlyphCache, parseGlyphPath, type PathSink } from './glyph-cache';

/** A path that records its calls as text, e.g. "M0,0 L0,700 Z". */
class RecordingPath implements PathSink {
  ops: string[] = [];
  moveTo(x: number, y: number) {
    this.ops.push(`M${x},${y}`);
  }
  lineTo(x: number, y: number) {
    this.ops.push(`L${x},${y}`);
  }
  quadraticCurveTo(a: number, b: number, x: number, y: number) {
    this.ops.push(`Q${a},${b},${x},${y}`);
  }
  bezierCurveTo(a: number, b: number, c: number, d: number, x: number, y: number) {
    this.ops.push(`C${a},${b},${c},${d},${x},${y}`);
  }
  closePath() {
    this.ops.push('Z');
  }
}

describe('parseGlyphPath', () => {
  it.each([
    ['a square', 'M0 0L0 700L700 700L700 0Z', ['M0,0', 'L0,700', 'L700,700', 'L700,0', 'Z']],
    ['negative and fractional numbers', 'M-12.5 .5L3 -4Z', ['M-12.5,0.5', 'L3,-4', 'Z']],
    ['curves', 'M0 0Q10 20 30 40C1 2 3 4 5 6Z', ['M0,0', 'Q10,20,30,40', 'C1,2,3,4,5,6', 'Z']],
    ['exponents', 'M1e-05 2E3Z', ['M0.00001,2000', 'Z']],
    ['two contours', 'M0 0L1 1ZM5 5L6 6Z', ['M0,0', 'L1,1', 'Z', 'M5,5', 'L6,6', 'Z']],
    ['an empty outline', '', []],
  ])('draws %s', (_name, text, ops) => {
    const path = new RecordingPath();
    expect(parseGlyphPath(text, path)).toBe(true);
    expect(path.ops).toEqual(ops);
  });

  it.each([
    ['a missing number', 'M0 0L0Z'],
    ['a number too many', 'M0 0 0L1 1Z'],
    ['numbers before any command', '5 5L1 1'],
    ['an unknown command', 'M0 0X1 1'],
    ['a cut-off curve', 'M0 0C1 2 3 4'],
    ['a stray character', 'M0 0L1 1Z#'],
    ['an overflowing number', 'M1e999 0Z'],
  ])('draws nothing for %s', (_name, text) => {
    const path = new RecordingPath();
    expect(parseGlyphPath(text, path)).toBe(false);
    expect(path.ops).toEqual([]);
  });
});

function fakeSource(outlines: Record<string, string>, ems: Record<number, number> = {}) {
  const calls: string[] = [];
  return {
    calls,
    glyph_path(face: number, glyph: number) {
      calls.push(`path ${face}_${glyph}`);
      return outlines[`${face}_${glyph}`] ?? '';
    },
    units_per_em(face: number) {
      calls.push(`em ${face}`);
      return ems[face] ?? 1000;
    },
  };
}

describe('GlyphCache', () => {
  it('asks the engine once per face and glyph, also for glyphs without an outline', () => {
    const source = fakeSource({ '0_5': 'M0 0L1 1Z', '1_5': 'M2 2L3 3Z' });
    const cache = new GlyphCache(source, () => new RecordingPath());
    const first = cache.path(0, 5);
    expect(cache.path(0, 5)).toBe(first);
    // The same glyph id in another face is another outline.
    expect(cache.path(1, 5)!.ops).toEqual(['M2,2', 'L3,3', 'Z']);
    expect(cache.path(0, 3)).toBeNull();
    expect(cache.path(0, 3)).toBeNull();
    expect(source.calls).toEqual(['path 0_5', 'path 1_5', 'path 0_3']);
  });

  it('keeps damaged outlines and failing calls as nothing to draw', () => {
    const source = fakeSource({ '0_1': 'M0 0L' });
    const failing = {
      glyph_path(): string {
        throw new Error('engine gone');
      },
      units_per_em(): number {
        throw new Error('engine gone');
      },
    };
    expect(new GlyphCache(source, () => new RecordingPath()).path(0, 1)).toBeNull();
    const cache = new GlyphCache(failing, () => new RecordingPath());
    expect(cache.path(0, 1)).toBeNull();
    expect(cache.unitsPerEm(0)).toBe(1000);
  });

  it.each([
    ['a usual value', 2048, 2048],
    ['zero', 0, 1000],
    ['a negative value', -5, 1000],
    ['NaN', Number.NaN, 1000],
  ])('caches units per em (%s)', (_name, answer, expected) => {
    const source = fakeSource({}, { 3: answer });
    const cache = new GlyphCache(source, () => new RecordingPath());
    expect(cache.unitsPerEm(3)).toBe(expected);
    expect(cache.unitsPerEm(3)).toBe(expected);
    expect(source.calls).toEqual(['em 3']);
  });

  it('stays within its limit on a document with very many glyphs', () => {
    const source = { glyph_path: () => 'M0 0L1 1Z', units_per_em: () => 1000 };
    const cache = new GlyphCache(source, () => new RecordingPath(), 100);
    for (let g = 0; g < 1000; g++) cache.path(0, g);
    expect(cache.size).toBeLessThanOrEqual(100);
    expect(cache.path(0, 999)).not.toBeNull();
  });
});
