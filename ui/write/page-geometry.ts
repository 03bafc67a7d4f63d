// Where pages stand in the page view and which of them need painting: plain
// arithmetic over the page sizes, kept apart from the component so that it
// can be checked without a browser.
import type { PageSize } from './page-types';

/** CSS pixels per point at zoom 1. */
export const PX_PER_PT = 96 / 72;
export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 4;
/** Space above the first page and between pages, CSS pixels. */
export const PAGE_GAP = 20;
/** How far inside the viewport the caret is kept when the view follows it. */
export const CARET_MARGIN = 40;

export function clampZoom(zoom: number): number {
  if (!Number.isFinite(zoom)) return 1;
  return Math.round(Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom)) * 100) / 100;
}

/** Ctrl + wheel: a factor of 1.1 per step, in for a wheel turned away from the user. */
export function wheelZoom(zoom: number, deltaY: number): number {
  if (deltaY === 0 || !Number.isFinite(deltaY)) return zoom;
  return clampZoom(deltaY < 0 ? zoom * 1.1 : zoom / 1.1);
}

/** One page's box in the view's content, CSS pixels. */
export interface PageBand {
  index: number;
  top: number;
  left: number;
  width: number;
  height: number;
  /** Points per side, for converting back. */
  scale: number;
}

export interface Stack {
  bands: PageBand[];
  /** Size of the scrolled content. */
  width: number;
  height: number;
}

/** A page size the view can use: positive finite numbers, else Letter. */
function usable(size: PageSize | undefined): [number, number] {
  const w = size?.[0];
  const h = size?.[1];
  const ok = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;
  return [ok(w) ? w : 612, ok(h) ? h : 792];
}

/**
 * Pages one under the other, the first PAGE_GAP from the top and each
 * followed by PAGE_GAP, centred in a viewport `viewWidth` wide (or at the
 * gap from the left when wider than it).
 */
export function stackPages(sizes: PageSize[], zoom: number, viewWidth: number): Stack {
  const scale = PX_PER_PT * zoom;
  const bands: PageBand[] = [];
  let y = PAGE_GAP;
  let widest = 0;
  for (let i = 0; i < sizes.length; i++) {
    const [w, h] = usable(sizes[i]);
    const width = w * scale;
    const height = h * scale;
    bands.push({ index: i, top: y, left: 0, width, height, scale });
    widest = Math.max(widest, width);
    y += height + PAGE_GAP;
  }
  const contentWidth = Math.max(viewWidth, widest + 2 * PAGE_GAP);
  for (const band of bands) band.left = Math.round((contentWidth - band.width) / 2);
  return { bands, width: contentWidth, height: y };
}

/**
 * Pages whose band overlaps from half a viewport above the scroll position
 * to one and a half viewports below it: the ones painted, plus a margin so
 * that scrolling finds them ready.
 */
export function visiblePages(bands: PageBand[], scrollTop: number, viewHeight: number): number[] {
  const from = scrollTop - viewHeight / 2;
  const to = scrollTop + viewHeight * 1.5;
  // Bands are sorted by top: search the first that ends below `from`.
  let lo = 0;
  let hi = bands.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (bands[mid]!.top + bands[mid]!.height <= from) lo = mid + 1;
    else hi = mid;
  }
  const out: number[] = [];
  for (let i = lo; i < bands.length && bands[i]!.top < to; i++) out.push(i);
  return out;
}

/**
 * The page under a content y: the first whose band, with half the gap
 * after it, reaches below the point; null past the last page.
 */
export function pageAt(bands: PageBand[], y: number): PageBand | null {
  for (const band of bands) if (band.top + band.height + PAGE_GAP / 2 > y) return band;
  return null;
}

/** A content point in the page's own points. */
export function toPagePoint(band: PageBand, x: number, y: number): { x: number; y: number } {
  return { x: (x - band.left) / band.scale, y: (y - band.top) / band.scale };
}

/**
 * The scroll position that keeps a content span [top, bottom] CARET_MARGIN
 * inside the viewport, or the current one when it already is.
 */
export function followScroll(scrollTop: number, viewHeight: number, top: number, bottom: number): number {
  if (top < scrollTop + CARET_MARGIN) return Math.max(0, top - CARET_MARGIN);
  if (bottom > scrollTop + viewHeight - CARET_MARGIN) return Math.max(0, bottom - viewHeight + CARET_MARGIN);
  return scrollTop;
}

/** A page is painted again exactly when one of these changed. */
export function repaintKey(pageText: string, zoom: number, dpr: number, dark: boolean, chartVersion: number): string {
  return `${zoom}|${dpr}|${dark ? 1 : 0}|${chartVersion}|${pageText}`;
}

/** Largest canvas side and area browsers reliably allocate. */
export const MAX_CANVAS_SIDE = 16384;
export const MAX_CANVAS_AREA = 64 * 1024 * 1024;

/**
 * Device pixels per CSS pixel for a page canvas of the given CSS size: the
 * screen's ratio, lowered for a huge page (a hostile page size, or a large
 * page at high zoom) so the canvas stays within what browsers allocate; it
 * is then drawn a little blurred instead of not at all.
 */
export function backingRatio(width: number, height: number, dpr: number): number {
  let ratio = Number.isFinite(dpr) && dpr > 0 ? dpr : 1;
  if (width > 0) ratio = Math.min(ratio, MAX_CANVAS_SIDE / width);
  if (height > 0) ratio = Math.min(ratio, MAX_CANVAS_SIDE / height);
  if (width > 0 && height > 0) ratio = Math.min(ratio, Math.sqrt(MAX_CANVAS_AREA / (width * height)));
  return ratio;
}
