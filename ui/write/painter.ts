// Paints one page display list onto a canvas. Glyphs are filled from the
// engine's outlines (so the screen shows exactly the faces layout measured,
// without the browser's font machinery), rectangles and lines directly,
// pictures once they have been decoded.
import { DARK_PALETTE, LIGHT_PALETTE, type Palette } from './colors';
import type { GlyphCache, PathSink } from './glyph-cache';
import type { GlyphItem, LineItem, PageJson, PlaceholderItem } from './page-types';

/** The canvas calls the painter makes (CanvasRenderingContext2D has them). */
export interface PaintContext<P> {
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void;
  save(): void;
  restore(): void;
  translate(x: number, y: number): void;
  transform(a: number, b: number, c: number, d: number, e: number, f: number): void;
  fillRect(x: number, y: number, w: number, h: number): void;
  strokeRect(x: number, y: number, w: number, h: number): void;
  fill(path: P): void;
  stroke(path?: P): void;
  beginPath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  setLineDash(segments: number[]): void;
  fillText(text: string, x: number, y: number, maxWidth?: number): void;
  drawImage(image: CanvasImageSource, x: number, y: number, w: number, h: number): void;
  fillStyle: string | CanvasGradient | CanvasPattern;
  strokeStyle: string | CanvasGradient | CanvasPattern;
  lineWidth: number;
  font: string;
  readonly canvas: { width: number; height: number };
}

/** Decoded pictures by part name; `get` starts a load and calls `loaded` when it is done. */
export interface PictureSource {
  get(part: string, loaded: () => void): CanvasImageSource | null;
}

export interface PaintOptions<P extends PathSink> {
  glyphs: GlyphCache<P>;
  pictures?: PictureSource;
  /** CSS pixels per point, zoom included. */
  scale: number;
  devicePixelRatio: number;
  dark: boolean;
  /** Called when something arrived late (a picture) and the page should be painted again. */
  repaint: () => void;
}

/** Slant of synthetic italics: x moves by this much per unit of height above the baseline. */
export const ITALIC_SHEAR = 0.2;
const PICTURE_WAIT = 0xeef0f3;
const PLACEHOLDER_FILL = 0xf4f5f7;
const PLACEHOLDER_EDGE = 0xc8ccd2;
const PLACEHOLDER_TEXT = 0x6b7280;

const finite = (...values: unknown[]) => values.every((v) => typeof v === 'number' && Number.isFinite(v));

export function paintPage<P extends PathSink>(ctx: PaintContext<P>, page: PageJson, options: PaintOptions<P>): void {
  const palette = options.dark ? DARK_PALETTE : LIGHT_PALETTE;
  const k = options.scale * options.devicePixelRatio;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.setLineDash([]);
  ctx.fillStyle = palette.paper;
  ctx.fillRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  if (!(k > 0) || !Number.isFinite(k)) return;
  ctx.setTransform(k, 0, 0, k, 0, 0);
  for (const item of Array.isArray(page.items) ? page.items : []) {
    if (!item || typeof item !== 'object') continue;
    switch (item.t) {
      case 'g':
        paintGlyphs(ctx, item, options.glyphs, palette);
        break;
      case 'r':
        if (!finite(item.x, item.y, item.w, item.h)) break;
        ctx.fillStyle = palette.fill(item.c);
        ctx.fillRect(item.x, item.y, item.w, item.h);
        break;
      case 'l':
        paintLine(ctx, item, palette);
        break;
      case 'i':
        paintPicture(ctx, item, options, palette);
        break;
      case 'p':
        paintPlaceholder(ctx, item, palette);
        break;
      default:
        // Polygons are for print output; unknown kinds are skipped.
        break;
    }
  }
}

function paintGlyphs<P extends PathSink>(ctx: PaintContext<P>, run: GlyphItem, glyphs: GlyphCache<P>, palette: Palette): void {
  if (!finite(run.f, run.s, run.y) || !Array.isArray(run.g) || !Array.isArray(run.x)) return;
  const em = glyphs.unitsPerEm(run.f);
  const n = run.s / em;
  const hs = finite(run.hs) ? run.hs! : 1;
  const shear = run.si ? ITALIC_SHEAR : 0;
  const colour = palette.ink(run.c);
  ctx.fillStyle = colour;
  if (run.sb) {
    ctx.strokeStyle = colour;
    ctx.lineWidth = 0.02 * em;
  }
  const count = Math.min(run.g.length, run.x.length);
  for (let i = 0; i < count; i++) {
    const x = run.x[i];
    if (!finite(x, run.g[i])) continue;
    const path = glyphs.path(run.f, run.g[i]!);
    if (!path) continue;
    ctx.save();
    ctx.translate(x!, run.y);
    // Font units are y-up: flip, and slant by moving x with height.
    ctx.transform(n * hs, 0, shear * n, -n, 0, 0);
    ctx.fill(path);
    if (run.sb) ctx.stroke(path);
    ctx.restore();
  }
}

function paintLine<P>(ctx: PaintContext<P>, line: LineItem, palette: Palette): void {
  const { x1, y1, x2, y2, w } = line;
  if (!finite(x1, y1, x2, y2, w)) return;
  ctx.strokeStyle = palette.ink(line.c);
  ctx.lineWidth = w;
  ctx.setLineDash(line.st === 'dot' ? [w, 1.5 * w] : line.st === 'dash' ? [4 * w, 3 * w] : []);
  ctx.beginPath();
  if (line.st === 'wave') {
    for (const [x, y] of wavePoints(x1, y1, x2, y2, w)) ctx.lineTo(x, y);
  } else if (line.st === 'double') {
    // Two strokes a line width either side of the given one, across its direction.
    const length = Math.hypot(x2 - x1, y2 - y1) || 1;
    const nx = (-(y2 - y1) / length) * w;
    const ny = ((x2 - x1) / length) * w;
    ctx.moveTo(x1 - nx, y1 - ny);
    ctx.lineTo(x2 - nx, y2 - ny);
    ctx.moveTo(x1 + nx, y1 + ny);
    ctx.lineTo(x2 + nx, y2 + ny);
  } else {
    ctx.moveTo(x1, y1);
    ctx.lineTo(x2, y2);
  }
  ctx.stroke();
  ctx.setLineDash([]);
}

/** At most this many zigzag points per wavy line, whatever its length. */
const WAVE_POINT_LIMIT = 10_000;

/**
 * The zigzag of a wavy underline: from the start, a point every 2a along
 * the line, alternately a to one side and the other, a = max(w, 0.75).
 */
export function wavePoints(x1: number, y1: number, x2: number, y2: number, w: number): Array<[number, number]> {
  const a = Math.max(w, 0.75);
  const length = Math.hypot(x2 - x1, y2 - y1);
  const points: Array<[number, number]> = [[x1, y1]];
  if (!(length > 0)) return points;
  const ux = (x2 - x1) / length;
  const uy = (y2 - y1) / length;
  const steps = Math.min(Math.floor(length / (2 * a)), WAVE_POINT_LIMIT);
  for (let i = 1; i <= steps; i++) {
    const side = i % 2 === 1 ? -a : a;
    const along = i * 2 * a;
    points.push([x1 + ux * along - uy * side, y1 + uy * along + ux * side]);
  }
  return points;
}

function paintPicture<P extends PathSink>(
  ctx: PaintContext<P>,
  item: { x: number; y: number; w: number; h: number; part: string },
  options: PaintOptions<P>,
  palette: Palette,
): void {
  if (!finite(item.x, item.y, item.w, item.h)) return;
  // Charts are drawn by the chart painter, which Write does not have yet: they keep the waiting box.
  const image =
    typeof item.part === 'string' && !item.part.startsWith('chart:') ? options.pictures?.get(item.part, options.repaint) : null;
  if (image) {
    ctx.drawImage(image, item.x, item.y, item.w, item.h);
  } else {
    ctx.fillStyle = palette.fill(PICTURE_WAIT);
    ctx.fillRect(item.x, item.y, item.w, item.h);
  }
}

function paintPlaceholder<P>(ctx: PaintContext<P>, item: PlaceholderItem, palette: Palette): void {
  if (!finite(item.x, item.y, item.w, item.h)) return;
  ctx.fillStyle = palette.fill(PLACEHOLDER_FILL);
  ctx.fillRect(item.x, item.y, item.w, item.h);
  ctx.strokeStyle = palette.ink(PLACEHOLDER_EDGE);
  ctx.lineWidth = 0.75;
  ctx.strokeRect(item.x, item.y, item.w, item.h);
  ctx.fillStyle = palette.ink(PLACEHOLDER_TEXT);
  ctx.font = '8px system-ui, sans-serif';
  // Canvas text is drawn as text, never interpreted as markup.
  ctx.fillText(String(item.label ?? ''), item.x + 4, item.y + 11, Math.max(item.w - 8, 10));
}
