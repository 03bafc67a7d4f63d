// WriteDoc: one open Write document on the interface side. It wraps the
// engine, owns the font supply loop (layout names the families it lacks;
// we fetch them from the platform's installed-font index, hand the bytes
// over and lay out again) and a change counter the page views watch.
import { signal } from '@preact/signals';
import { loadEngine, type Engine, type EngineModule } from '../common/engine';
import type { FontIndex, Platform } from '../shell/platform';
import type { PageJson, PageSize, ViewState } from './page-types';

/** Families every document may need: the defaults of new documents and common symbol faces. */
export const DEFAULT_FAMILIES = [
  'Calibri',
  'Calibri Light',
  'Aptos',
  'Aptos Display',
  'Symbol',
  'Wingdings',
  'Courier New',
  'Segoe UI Symbol',
  'Segoe UI Emoji',
];

/** Rounds of the supply loop per change: each round may reveal substitutes and fallbacks. */
export const SUPPLY_ROUNDS = 6;

/** Commands after which the document may name families it did not name before. */
const FONT_COMMANDS = new Set(['font', 'style', 'bullets', 'numbering']);

/** The part of the platform a WriteDoc uses. */
export type FontPlatform = Pick<Platform, 'fontIndex' | 'fontFile'>;

function parseJson<T>(text: string, fallback: T): T {
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

export class WriteDoc {
  /** Lower-cased families already asked of the platform, found or not. */
  readonly loaded = new Set<string>();
  /** Raised by every change; page views repaint when it moves. */
  readonly version = signal(0);
  /** Generation of drawn charts; raised when charts must be drawn again. */
  readonly chartVer = signal(0);
  fontIndex: FontIndex = {};

  constructor(
    readonly engine: Engine,
    readonly platform: FontPlatform,
  ) {}

  /** A new document over a fresh engine, with the default families loaded and the first supply loop run. */
  static async create(platform: FontPlatform, load: () => Promise<EngineModule> = loadEngine): Promise<WriteDoc> {
    const module = await load();
    const doc = new WriteDoc(new module.Engine(), platform);
    try {
      const index = await platform.fontIndex();
      doc.fontIndex = index && typeof index === 'object' ? index : {};
    } catch {
      // Without an index every family is unavailable; the document still shows with what is loaded.
      doc.fontIndex = {};
    }
    await doc.loadFamilies(DEFAULT_FAMILIES);
    await doc.supplyFonts();
    return doc;
  }

  /** The index's own spelling of a family and its file count, compared case-insensitively. */
  findFamily(name: string): [string, number] | null {
    const wanted = name.toLowerCase();
    for (const [family, count] of Object.entries(this.fontIndex)) {
      if (family.toLowerCase() === wanted) return [family, typeof count === 'number' && count > 0 ? Math.floor(count) : 0];
    }
    return null;
  }

  /**
   * Fetches every named family not asked for before, all at once. Each
   * answer says whether at least one of that family's files was added.
   */
  loadFamilies(names: string[]): Promise<boolean[]> {
    return Promise.all(
      names.map(async (name) => {
        const key = name.toLowerCase();
        if (this.loaded.has(key)) return false;
        // Marked before any await, so overlapping loops fetch a family once.
        this.loaded.add(key);
        const found = this.findFamily(name);
        if (!found) {
          this.engine.font_unavailable(name);
          return false;
        }
        const [family, count] = found;
        const files = await Promise.all(
          Array.from({ length: count }, (_, n) => this.platform.fontFile(family, n).catch(() => null)),
        );
        let added = false;
        for (const bytes of files) {
          if (bytes && bytes.length > 0 && this.engine.add_font(bytes) > 0) added = true;
        }
        return added;
      }),
    );
  }

  /** The font supply loop: at most SUPPLY_ROUNDS rounds of fetch and relayout, then a repaint. */
  async supplyFonts(): Promise<void> {
    for (let round = 0; round < SUPPLY_ROUNDS; round++) {
      const wanted = parseJson<unknown>(this.engine.wanted_fonts(), []);
      const names = (Array.isArray(wanted) ? wanted : []).filter(
        (name): name is string => typeof name === 'string' && !this.loaded.has(name.toLowerCase()),
      );
      if (names.length === 0) break;
      await this.loadFamilies(names);
      this.engine.relayout();
    }
    this.changed();
  }

  changed(): void {
    this.version.value += 1;
  }

  state(): ViewState {
    return parseJson<ViewState>(this.engine.state(), {
      caret: null,
      sel: [],
      collapsed: true,
      modified: false,
      page: 0,
      pages: 0,
    });
  }

  /** The page's display list text as the engine answers it ("null" past the end or without page output). */
  pageText(index: number): string {
    if (typeof this.engine.page !== 'function') return 'null';
    return this.engine.page(index);
  }

  page(index: number): PageJson | null {
    const page = parseJson<PageJson | null>(this.pageText(index), null);
    return page && typeof page === 'object' && Array.isArray(page.items) ? page : null;
  }

  pageSizes(): PageSize[] {
    const sizes = parseJson<unknown>(this.engine.page_sizes(), []);
    return Array.isArray(sizes) ? (sizes as PageSize[]) : [];
  }

  /** Replaces the document with a file's contents. Throws the engine's sentence; the old document then stays. */
  async open(bytes: Uint8Array, name = 'document.docx'): Promise<void> {
    this.engine.open(bytes, name);
    this.chartVer.value += 1;
    await this.supplyFonts();
  }

  async newDocument(): Promise<void> {
    this.engine.new_document();
    this.chartVer.value += 1;
    await this.supplyFonts();
  }

  /** Runs an engine command and answers its parsed JSON. */
  async command(name: string, argument = ''): Promise<unknown> {
    if (typeof this.engine.command !== 'function') return { error: `unknown command ${name}` };
    const answer = parseJson<unknown>(this.engine.command(name, argument), null);
    this.changed();
    if (name === 'chartData' || name === 'undo' || name === 'redo') this.chartVer.value += 1;
    if (FONT_COMMANDS.has(name)) await this.supplyFonts();
    return answer;
  }

  /** Frees the engine; the object must not be used afterwards. */
  dispose(): void {
    this.engine.delete();
  }
}
