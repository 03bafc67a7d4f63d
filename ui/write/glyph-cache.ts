// Glyph outlines for painting. The engine hands each outline over as path
// text in font units, y up ("M0 0L0 700Q…C…Z"); parsing it and building a
// path object for every glyph of every repaint would dominate painting, so
// each (face, glyph) is parsed once and its path kept, as is each face's
// units per em.

/** The drawing calls a glyph path needs; Path2D has them all. */
export interface PathSink {
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  quadraticCurveTo(cx: number, cy: number, x: number, y: number): void;
  bezierCurveTo(c1x: number, c1y: number, c2x: number, c2y: number, x: number, y: number): void;
  closePath(): void;
}

/** Where outlines come from: the engine's glyph_path and units_per_em. */
export interface GlyphSource {
  glyph_path(face: number, glyph: number): string;
  units_per_em(face: number): number;
}

const ARGUMENTS: Record<string, number> = { M: 2, L: 2, Q: 4, C: 6, Z: 0 };
const TOKEN = /\s*(?:([MLQCZ])|([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?))/y;

/**
 * Replays path text into `sink`. Answers false, having drawn nothing, when
 * the text is not well formed (an unknown letter, a missing number, a
 * number that is not finite), so a damaged outline never paints half a glyph.
 */
export function parseGlyphPath(text: string, sink: PathSink): boolean {
  const commands: Array<[string, number[]]> = [];
  let current: [string, number[]] | null = null;
  TOKEN.lastIndex = 0;
  while (TOKEN.lastIndex < text.length) {
    const start = TOKEN.lastIndex;
    const match = TOKEN.exec(text);
    if (!match) {
      // Only trailing white space may be left.
      if (text.slice(start).trim() === '') break;
      return false;
    }
    if (match[1]) {
      if (current && current[1].length !== ARGUMENTS[current[0]]) return false;
      current = [match[1], []];
      commands.push(current);
    } else {
      const value = Number(match[2]);
      if (!current || !Number.isFinite(value) || current[1].length >= ARGUMENTS[current[0]]!) return false;
      current[1].push(value);
    }
  }
  if (current && current[1].length !== ARGUMENTS[current[0]]) return false;
  for (const [op, a] of commands) {
    switch (op) {
      case 'M':
        sink.moveTo(a[0]!, a[1]!);
        break;
      case 'L':
        sink.lineTo(a[0]!, a[1]!);
        break;
      case 'Q':
        sink.quadraticCurveTo(a[0]!, a[1]!, a[2]!, a[3]!);
        break;
      case 'C':
        sink.bezierCurveTo(a[0]!, a[1]!, a[2]!, a[3]!, a[4]!, a[5]!);
        break;
      default:
        sink.closePath();
    }
  }
  return true;
}

/** Beyond this many outlines the cache starts afresh rather than grow without end. */
export const GLYPH_CACHE_LIMIT = 50_000;

/**
 * Parsed outlines per (face, glyph) and units per em per face. `makePath`
 * builds an empty path object (Path2D in the page). A glyph without an
 * outline (a space) or with a damaged one is kept as null: nothing to draw,
 * and the engine is not asked again.
 */
export class GlyphCache<P extends PathSink> {
  private readonly paths = new Map<string, P | null>();
  private readonly ems = new Map<number, number>();

  constructor(
    private readonly source: GlyphSource,
    private readonly makePath: () => P,
    private readonly limit = GLYPH_CACHE_LIMIT,
  ) {}

  path(face: number, glyph: number): P | null {
    const key = `${face}_${glyph}`;
    const known = this.paths.get(key);
    if (known !== undefined) return known;
    let text = '';
    try {
      text = this.source.glyph_path(face, glyph);
    } catch {
      // A failing engine call paints nothing for this glyph.
    }
    let path: P | null = null;
    if (text) {
      const candidate = this.makePath();
      path = parseGlyphPath(text, candidate) ? candidate : null;
    }
    if (this.paths.size >= this.limit) this.paths.clear();
    this.paths.set(key, path);
    return path;
  }

  /** The face's units per em; 1000 when the engine gives nothing usable. */
  unitsPerEm(face: number): number {
    let em = this.ems.get(face);
    if (em === undefined) {
      try {
        em = this.source.units_per_em(face);
      } catch {
        em = 1000;
      }
      if (!Number.isFinite(em) || em <= 0) em = 1000;
      this.ems.set(face, em);
    }
    return em;
  }

  /** How many outlines are kept (tests watch the bound). */
  get size(): number {
    return this.paths.size;
  }
}
