// The page display list as the engine answers it (Engine.page) and the other
// page geometry the view reads. Numbers are points from the page's top-left
// corner; a number the engine could not write as finite arrives as null.

/** A run of glyphs of one face on one baseline. */
export interface GlyphItem {
  t: 'g';
  /** Face index in the engine's font store. */
  f: number;
  /** Size in points. */
  s: number;
  /** Colour as 0xRRGGBB. */
  c: number;
  /** Baseline. */
  y: number;
  g: number[];
  x: number[];
  /** Synthetic bold: the outline is also stroked. */
  sb?: boolean;
  /** Synthetic italic: the outline is slanted. */
  si?: boolean;
  /** Horizontal scale, present only when it is not 1. */
  hs?: number;
}

export interface RectItem {
  t: 'r';
  x: number;
  y: number;
  w: number;
  h: number;
  c: number;
}

export type LineStyle = 'solid' | 'dot' | 'dash' | 'double' | 'wave';

export interface LineItem {
  t: 'l';
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  w: number;
  c: number;
  st: LineStyle;
}

export interface PictureItem {
  t: 'i';
  x: number;
  y: number;
  w: number;
  h: number;
  /** A package part name, or "chart:" and a chart part name. */
  part: string;
}

export interface PolygonItem {
  t: 'f';
  pts: number[];
  c: number;
}

export interface PlaceholderItem {
  t: 'p';
  x: number;
  y: number;
  w: number;
  h: number;
  label: string;
}

export type Item = GlyphItem | RectItem | LineItem | PictureItem | PolygonItem | PlaceholderItem;

export interface PageJson {
  w: number;
  h: number;
  /** Painting order: earlier items lie below later ones. */
  items: Item[];
}

/** One laid-out page: width, height, body top, body bottom. */
export type PageSize = [number, number, number, number];

/** The parts of the engine's editing state the page view uses. */
export interface ViewState {
  /** [page, x, line top, line height], or null when the caret is on no laid-out line. */
  caret: [number, number, number, number] | null;
  /** Selection pieces: [page, x, y, width, height]. */
  sel: Array<[number, number, number, number, number]>;
  collapsed: boolean;
  modified: boolean;
  page: number;
  pages: number;
  story?: string;
}
