import { describe, expect, it } from 'vitest';
import { capLightness, cssColor, invertLightness } from './colors';
import { GlyphCache, type PathSink } from './glyph-cache';
import { ITALIC_SHEAR, paintPage, wavePoints, type PaintContext, type PictureSource } from './painter';
import type { Item, PageJson } from './page-types';

type Matrix = [number, number, number, number, number, number];
const multiply = (m: Matrix, n: Matrix): Matrix => [
  m[0] * n[0] + m[2] * n[1],
  m[1] * n[0] + m[3] * n[1],
  m[0] * n[2] + m[2] * n[3],
  m[1] * n[2] + m[3] * n[3],
  m[0] * n[4] + m[2] * n[5] + m[4],
  m[1] * n[4] + m[3] * n[5] + m[5],
];
const apply = (m: Matrix, x: number, y: number): [number, number] => [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]];

class Outline implements PathSink {
  constructor(readonly name = '') {}
  moveTo() {}
  lineTo() {}
  quadraticCurveTo() {}
  bezierCurveTo() {}
  closePath() {}
}

interface Op {
  op: string;
  matrix: Matrix;
  style?: string;
  width?: number;
  dash?: number[];
  args?: unknown[];
}

/** A canvas context that keeps its transform and records what was drawn, in device pixels. */
class RecordingContext implements PaintContext<Outline> {
  ops: Op[] = [];
  private matrix: Matrix = [1, 0, 0, 1, 0, 0];
  private stack: Matrix[] = [];
  private dash: number[] = [];
  private path: Array<[number, number]> = [];
  fillStyle: string | CanvasGradient | CanvasPattern = '#000000';
  strokeStyle: string | CanvasGradient | CanvasPattern = '#000000';
  lineWidth = 1;
  font = '';
  readonly canvas = { width: 200, height: 300 };
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number) {
    this.matrix = [a, b, c, d, e, f];
  }
  save() {
    this.stack.push(this.matrix);
  }
  restore() {
    this.matrix = this.stack.pop()!;
  }
  translate(x: number, y: number) {
    this.matrix = multiply(this.matrix, [1, 0, 0, 1, x, y]);
  }
  transform(a: number, b: number, c: number, d: number, e: number, f: number) {
    this.matrix = multiply(this.matrix, [a, b, c, d, e, f]);
  }
  private record(op: string, extra: Partial<Op> = {}) {
    this.ops.push({ op, matrix: this.matrix, ...extra });
  }
  fillRect(...args: number[]) {
    this.record('fillRect', { style: String(this.fillStyle), args });
  }
  strokeRect(...args: number[]) {
    this.record('strokeRect', { style: String(this.strokeStyle), width: this.lineWidth, args });
  }
  fill(path: Outline) {
    this.record('fill', { style: String(this.fillStyle), args: [path] });
  }
  stroke(path?: Outline) {
    this.record('stroke', { style: String(this.strokeStyle), width: this.lineWidth, dash: this.dash, args: path ? [path] : [...this.path] });
  }
  beginPath() {
    this.path = [];
  }
  moveTo(x: number, y: number) {
    this.path.push([x, y]);
  }
  lineTo(x: number, y: number) {
    this.path.push([x, y]);
  }
  setLineDash(segments: number[]) {
    this.dash = segments;
  }
  fillText(text: string, x: number, y: number, maxWidth?: number) {
    this.record('fillText', { style: String(this.fillStyle), args: [text, x, y, maxWidth] });
  }
  drawImage(image: CanvasImageSource, x: number, y: number, w: number, h: number) {
    this.record('drawImage', { args: [image, x, y, w, h] });
  }
}

function paint(items: Item[], options: { dark?: boolean; scale?: number; dpr?: number; pictures?: PictureSource; em?: number } = {}) {
  const ctx = new RecordingContext();
  const source = {
    glyph_path: (face: number, glyph: number) => (glyph === 0 ? '' : `M${face} ${glyph}L0 0Z`),
    units_per_em: () => options.em ?? 1000,
  };
  const glyphs = new GlyphCache(source, () => new Outline());
  const page: PageJson = { w: 100, h: 150, items };
  paintPage(ctx, page, {
    glyphs,
    pictures: options.pictures,
    scale: options.scale ?? 1,
    devicePixelRatio: options.dpr ?? 1,
    dark: !!options.dark,
    repaint: () => {},
  });
  return ctx.ops;
}

const run = (extra: Partial<Extract<Item, { t: 'g' }>> = {}): Item => ({
  t: 'g',
  f: 0,
  s: 10,
  c: 0x112233,
  y: 50,
  g: [7, 0, 9],
  x: [10, 15, 20],
  ...extra,
});

describe('paintPage', () => {
  it('fills the page white first, over the whole canvas', () => {
    const [first] = paint([]);
    expect(first).toMatchObject({ op: 'fillRect', style: '#ffffff', args: [0, 0, 200, 300], matrix: [1, 0, 0, 1, 0, 0] });
  });

  it('places each glyph at its x on the baseline, scaled from font units and flipped', () => {
    const fills = paint([run()], { scale: 2, dpr: 1.5, em: 2000 }).filter((o) => o.op === 'fill');
    // The glyph without an outline (id 0) draws nothing.
    expect(fills).toHaveLength(2);
    const k = 2 * 1.5;
    const [x0, y0] = apply(fills[0]!.matrix, 0, 0);
    expect([x0, y0]).toEqual([10 * k, 50 * k]);
    // 1000 units up at 10 pt on a 2000-unit em is 5 pt above the baseline.
    const [x1, y1] = apply(fills[1]!.matrix, 0, 1000);
    expect(x1).toBeCloseTo(20 * k);
    expect(y1).toBeCloseTo((50 - 5) * k);
    expect(fills[0]!.style).toBe('#112233');
  });

  it('slants synthetic italics to the right and strokes synthetic bold', () => {
    const ops = paint([run({ si: true, sb: true, g: [7], x: [10] })]);
    const fill = ops.find((o) => o.op === 'fill')!;
    const [xTop, yTop] = apply(fill.matrix, 0, 1000);
    // The top of the em leans right of the baseline point by the shear times its height.
    expect(yTop).toBeCloseTo(40);
    expect(xTop).toBeCloseTo(10 + ITALIC_SHEAR * 10);
    const stroke = ops.find((o) => o.op === 'stroke')!;
    expect(stroke.width).toBeCloseTo(0.02 * 1000);
    expect(stroke.style).toBe('#112233');
  });

  it('applies a horizontal scale to glyph widths only', () => {
    const fill = paint([run({ hs: 0.5, g: [7], x: [10] })]).find((o) => o.op === 'fill')!;
    const [x, y] = apply(fill.matrix, 1000, 1000);
    expect(x).toBeCloseTo(10 + 10 * 0.5);
    expect(y).toBeCloseTo(40);
  });

  it.each([
    ['solid', [], 1],
    ['dot', [2, 3], 1],
    ['dash', [8, 6], 1],
    ['double', [], 2],
  ])('strokes %s lines', (style, dash, strokes) => {
    const ops = paint([{ t: 'l', x1: 0, y1: 10, x2: 50, y2: 10, w: 2, c: 0xff0000, st: style as 'solid' }]);
    const stroke = ops.find((o) => o.op === 'stroke')!;
    expect(stroke.dash).toEqual(dash);
    expect(stroke.width).toBe(2);
    expect(stroke.style).toBe('#ff0000');
    const points = stroke.args as Array<[number, number]>;
    expect(points.length).toBe(2 * strokes);
    if (style === 'double') expect(points.map((p) => p[1])).toEqual([8, 8, 12, 12]);
  });

  it('draws a waiting box for pictures not decoded yet and for charts, then the picture', () => {
    const image = { width: 1 } as unknown as CanvasImageSource;
    const pictures: PictureSource = { get: (part) => (part === 'word/media/a.png' ? image : null) };
    const ops = paint(
      [
        { t: 'i', x: 1, y: 2, w: 3, h: 4, part: 'word/media/b.png' },
        { t: 'i', x: 1, y: 2, w: 3, h: 4, part: 'chart:word/charts/chart1.xml' },
        { t: 'i', x: 5, y: 6, w: 7, h: 8, part: 'word/media/a.png' },
      ],
      { pictures },
    ).slice(1);
    expect(ops.map((o) => [o.op, o.style])).toEqual([
      ['fillRect', '#eef0f3'],
      ['fillRect', '#eef0f3'],
      ['drawImage', undefined],
    ]);
    expect(ops[2]!.args).toEqual([image, 5, 6, 7, 8]);
  });

  it('writes placeholder labels as plain text, never wider than the box allows', () => {
    const label = '<img src=x onerror=alert(1)>';
    const ops = paint([{ t: 'p', x: 10, y: 20, w: 12, h: 30, label }]);
    expect(ops.find((o) => o.op === 'fillText')!.args).toEqual([label, 14, 31, 10]);
    expect(ops.find((o) => o.op === 'strokeRect')).toMatchObject({ style: '#c8ccd2', width: 0.75 });
  });

  it('skips items with missing numbers and does not draw polygons', () => {
    const ops = paint([
      { t: 'r', x: null, y: 0, w: 1, h: 1, c: 0 } as unknown as Item,
      { t: 'g', f: 0, s: null, c: 0, y: 0, g: [7], x: [0] } as unknown as Item,
      { t: 'g', f: 0, s: 10, c: 0, y: 0, g: [7, 8], x: [null, 3] } as unknown as Item,
      { t: 'f', pts: [0, 0, 10, 0, 10, 10], c: 0 },
      { t: 'zz' } as unknown as Item,
    ]);
    expect(ops.slice(1).map((o) => o.op)).toEqual(['fill']);
  });

  it('maps colours in dark mode, dimming rectangle fills', () => {
    const ops = paint(
      [
        run({ c: 0x000000, g: [7], x: [0] }),
        { t: 'r', x: 0, y: 0, w: 5, h: 5, c: 0xffff00 },
      ],
      { dark: true },
    );
    expect(ops[0]!.style).toBe('#000000');
    expect(ops.find((o) => o.op === 'fill')!.style).toBe('#ffffff');
    const fill = ops.filter((o) => o.op === 'fillRect')[1]!.style!;
    const value = parseInt(fill.slice(1), 16);
    const r = (value >> 16) / 255;
    const b = (value & 255) / 255;
    expect((Math.max(r, b) + Math.min(r, b)) / 2).toBeLessThanOrEqual(0.321);
  });
});

describe('wavePoints', () => {
  it('zigzags a above and below every 2a along the line', () => {
    expect(wavePoints(0, 10, 8, 10, 1)).toEqual([
      [0, 10],
      [2, 9],
      [4, 11],
      [6, 9],
      [8, 11],
    ]);
  });

  it('uses at least 0.75 for the amplitude and bounds the points of a huge line', () => {
    expect(wavePoints(0, 0, 3, 0, 0.1)[1]).toEqual([1.5, -0.75]);
    expect(wavePoints(0, 0, 1e12, 0, 1).length).toBeLessThanOrEqual(10_001);
  });
});

describe('colours', () => {
  it.each([
    ['black', 0x000000, 0xffffff],
    ['white', 0xffffff, 0x000000],
    ['pure red keeps its lightness', 0xff0000, 0xff0000],
    ['dark red turns light red', 0x800000, 0xff7f7f],
    ['grey', 0x404040, 0xbfbfbf],
  ])('inverts the lightness of %s', (_name, input, expected) => {
    expect(invertLightness(input)).toBe(expected);
  });

  it.each([
    ['dark enough already', 0x202020, 0x202020],
    ['white to 0.32 grey', 0xffffff, 0x525252],
  ])('caps lightness: %s', (_name, input, expected) => {
    expect(capLightness(input, 0.32)).toBe(expected);
  });

  it('keeps the hue when capping lightness', () => {
    const capped = capLightness(0xffff80, 0.32);
    const [r, g, b] = [(capped >> 16) & 255, (capped >> 8) & 255, capped & 255];
    expect(r).toBe(g);
    expect(b).toBeLessThan(r);
  });

  it.each([
    [0xff, '#0000ff'],
    [0x1234567, '#234567'],
    [Number.NaN, '#000000'],
  ])('writes %s as %s', (value, text) => {
    expect(cssColor(value)).toBe(text);
  });
});
