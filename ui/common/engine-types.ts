// Types of the compiled engine module as the interface sees it. Engine calls
// are synchronous; a call that can fail throws a JS Error whose message is the
// engine's one-sentence explanation, ready to show to the user.

/** The Write engine: one per open document. Free it with `delete()`. */
export interface Engine {
  // Session and document.
  /** Replaces the document with the file's contents; the format follows the name. Throws. */
  open(bytes: Uint8Array, fileName: string): void;
  new_document(): void;
  /** The document as DOCX; clears the modified flag. Throws. */
  save(): Uint8Array;
  /** The document in the format named by its extension ("docx", "odt", ...). Throws. */
  save_as(format: string, baseName: string): Uint8Array;
  /** The document as DOCX for recovery copies; leaves the modified flag alone. Throws. */
  snapshot(): Uint8Array;
  is_modified(): boolean;
  set_modified(modified: boolean): void;
  relayout(): void;
  page_count(): number;
  /** The editing state as JSON text. */
  state(): string;
  end_typing(): void;
  set_author(name: string): void;
  author(): string;
  /** The bytes of a package part (a picture); empty when there is none. */
  image(partName: string): Uint8Array;
  /** A formatting or structure command; JSON answer. Absent from engines built before editing. */
  command?(name: string, argument: string): string;

  // Fonts.
  /** Adds every usable face of a font file; answers how many were added. */
  add_font(bytes: Uint8Array): number;
  font_unavailable(family: string): void;
  /** JSON array of lower-cased families layout lacks; empties the set. */
  wanted_fonts(): string;
  has_font(family: string): boolean;
  /** JSON array of the loaded family names. */
  font_families(): string;
  units_per_em(face: number): number;
  glyph_path(face: number, glyph: number): string;

  // Pages and hit testing. Pages are 0-based; x and y are points from the
  // page's top-left corner.
  /** The page's display list as JSON text, a `PageJson`; "null" past the last page. */
  page(index: number): string;
  /** JSON array of table parts on the page: {path, xs, y0, y1}. */
  table_boxes(index: number): string;
  /** Moves the caret to the point, or extends the selection to it. */
  click(page: number, x: number, y: number, extend: boolean): void;
  select_word(page: number, x: number, y: number): void;
  select_paragraph(page: number, x: number, y: number): void;
  /** Selects offsets of the paragraph at `path` (JSON array of integers). */
  select_range(path: string, start: number, end: number): void;
  /** A caret key ("left", "down", "pagedown", ...); the view height pages up and down. */
  move_caret(key: string, extend: boolean, viewHeight: number): void;
  /** Puts the caret at the start of the paragraph at `path` (JSON array of integers). */
  go_to(path: string): void;
  /** The story key under a point: "" for the body, "hdr:…", "fn:…", "en:…", "tbx:…", "new:header", "new:footer". */
  story_at(page: number, x: number, y: number): string;
  /** Starts editing a header, footer, note or text box; false when there is no such story. */
  enter_story(key: string, page: number): boolean;
  leave_story(): void;
  /** JSON {off, path} of an object under the point in the body, or "null". */
  object_at(page: number, x: number, y: number): string;

  // Document information, each as JSON text.
  page_setup(): string;
  page_sizes(): string;
  styles(): string;
  outline(): string;
  compat_notes(): string;
  reading(): string;

  /** Frees the C++ object; the wasm heap is not garbage collected. */
  delete(): void;
}

/** The Slides engine: one per open presentation, always holding a deck. Free it with `delete()`. */
export interface SlideDeck {
  /** Replaces the deck with a PPTX, PPTM, PPSX or POTX file; keeps the current deck on failure. Throws. */
  open(bytes: Uint8Array | ArrayBuffer): void;
  /** The deck's summary as JSON text, a `SlideDeckInfo`. */
  info(): string;
  /** One slide flattened for painting, as JSON text; "null" past the last slide. `edit` shows placeholder prompts. */
  slide(index: number, edit: boolean): string;
  /** The deck as PPTX; clears the modified flag. Throws. */
  save(): Uint8Array;
  /** The deck as PPTX for recovery copies; leaves the modified flag alone. Throws. */
  snapshot(): Uint8Array;

  // Slide changes, each one undo step. Indexes are whole numbers from 0.
  /** Adds a slide of the given layout at `position` (clamped to the ends); answers its index. Throws. */
  add_slide(position: number, layout: number): number;
  /** Copies a slide to just after itself; answers the copy's index. Throws. */
  duplicate_slide(index: number): number;
  /** Throws. */
  delete_slide(index: number): void;
  /** Throws. */
  move_slide(from: number, to: number): void;
  /** The slide's speaker notes as plain text. Throws. */
  notes(index: number): string;
  /** Throws. */
  set_notes(index: number, text: string): void;
  /** Whether there was a step to undo. */
  undo(): boolean;
  /** Whether there was a step to redo. */
  redo(): boolean;
  /** Marks the deck modified. */
  touch(): void;
  /** A picture part's bytes by package name; null when there is no such picture. */
  media(partName: string): Uint8Array | null;

  /** Frees the C++ object; the wasm heap is not garbage collected. */
  delete(): void;
}

/** What `SlideDeck.info()` describes. */
export interface SlideDeckInfo {
  /** Slide width and height in points. */
  w: number;
  h: number;
  slides: number;
  /** Each slide's revision, in slide order: a changed number means repaint. */
  revs: number[];
  /** Layout names, in the order `add_slide` counts them. */
  layouts: string[];
  /** Typefaces the slides and layouts name. */
  fonts: string[];
  modified: boolean;
  undo: boolean;
  redo: boolean;
}

/** One open workbook (Pendra Sheets). Sheets, rows and columns are whole numbers from 0. */
export interface SheetBook {
  /** Replaces the workbook with an XLSX, XLSM or XLTX file; keeps the current one on failure. Throws. */
  open(bytes: Uint8Array | ArrayBuffer): void;
  /** The workbook as XLSX; clears the modified flag. Throws. */
  save(): Uint8Array;
  /** The same bytes for recovery copies; leaves the modified flag alone. Throws. */
  snapshot(): Uint8Array;
  /** Marks the workbook modified. */
  touch(): void;
  /** The workbook's summary as JSON text, a `SheetBookInfo`. */
  info(): string;
  /** The cell-format table as JSON text, an array of `SheetStyle` indexed by format number. */
  styles(): string;

  /** Writes typed text into a cell (value, formula or clear); one undo step. Throws with the reason. */
  set_cell(sheet: number, row: number, col: number, text: string): void;
  /** The text editing the cell starts from ("=" and the formula, dates as yyyy-mm-dd...). */
  cell_input(sheet: number, row: number, col: number): string;
  /** The explanation of the cell's error value, or "". */
  explain(sheet: number, row: number, col: number): string;
  /** Empties values and formulas of a range (formats stay); one undo step. Throws. */
  clear(sheet: number, r0: number, c0: number, r1: number, c1: number): void;
  /** The stored cells of a range as JSON text: `SheetCell` arrays. */
  cells(sheet: number, r0: number, c0: number, r1: number, c1: number): string;
  /** The sheet's geometry as JSON text, a `SheetLayout`. */
  layout(sheet: number): string;

  // Sheet tabs, each one undo step; formulas keep pointing at the sheets they name.
  /** Adds an empty sheet after `after`; answers its index. Throws. */
  add_sheet(after: number): number;
  /** Copies a sheet to just after itself under a new name; answers its index. Throws. */
  duplicate_sheet(sheet: number): number;
  /** Throws, e.g. for the last sheet showing. */
  delete_sheet(sheet: number): void;
  /** Throws. */
  move_sheet(sheet: number, to: number): void;
  /** Throws when it would hide the last sheet showing. */
  set_sheet_hidden(sheet: number, hidden: boolean): void;
  /** Renames a sheet and every formula, name, rule and link that names it. Throws with the reason. */
  rename_sheet(sheet: number, name: string): void;

  /** Whether there was a step to undo. */
  undo(): boolean;
  /** Whether there was a step to redo. */
  redo(): boolean;

  /** Frees the C++ object; the wasm heap is not garbage collected. */
  delete(): void;
}

/** What `SheetBook.info()` describes. */
export interface SheetBookInfo {
  sheets: { name: string; state: 'visible' | 'hidden' | 'veryHidden'; kind: 'sheet' | 'other'; tab?: string }[];
  /** The active sheet's index. */
  active: number;
  /** Changes whenever the style table does: re-read `styles()` then. */
  styles: number;
  /** The workbook holds a macro project. */
  macros: boolean;
  modified: boolean;
  undo: boolean;
  redo: boolean;
}

/**
 * One stored cell of `SheetBook.cells()`: row, column, displayed text, format number, kind (0 text,
 * 1 number, 2 logical or error), the format's colour name, the number itself when shown as General
 * (for refitting to the column), the highlight overlay.
 */
export type SheetCell = [number, number, string, number, 0 | 1 | 2, string | null, number | null, unknown | null];

/** What `SheetBook.layout()` describes; sizes in CSS pixels. */
export interface SheetLayout {
  /** [first column, last column, width, hidden] runs. */
  cols: [number, number, number, boolean][];
  /** [row, height, hidden] for rows with a height or hidden. */
  rows: [number, number, boolean][];
  defCol: number;
  defRow: number;
  /** [first row, first column, last row, last column]. */
  merges: [number, number, number, number][];
  frozenRows: number;
  frozenCols: number;
  grid: boolean;
  usedRows: number;
  usedCols: number;
  /** Six upper-case hexadecimal digits, or null. */
  tab: string | null;
  /** [header row, first column, last row, last column, filtered column offsets], or null. */
  filter: [number, number, number, number, number[]] | null;
  /** [row, format] for whole rows with a format: their empty cells show it. */
  rowStyles: [number, number][];
  /** [first column, last column, format] for whole columns with a format. */
  colStyles: [number, number, number][];
}

/** One cell format of `SheetBook.styles()`. Colours are "#rrggbb" or null. */
export interface SheetStyle {
  font: string;
  size: number;
  b: boolean;
  i: boolean;
  u: boolean;
  s: boolean;
  color: string | null;
  fill: string | null;
  /** Left, right, top, bottom: null or [border style, colour]. */
  bd: ([string, string] | null)[];
  /** Horizontal alignment, "" for general. */
  h: string;
  /** Vertical alignment, "" for bottom. */
  v: string;
  wrap: boolean;
  indent: number;
}

/** What the module factory resolves to once the wasm is running. */
export interface EngineModule {
  Engine: new () => Engine;
  /** A new deck in one of the looks "clean" (the default, also for unknown names), "dark", "paper", "bold". Throws. */
  SlideDeck?: new (theme?: string) => SlideDeck;
  /** A new workbook with one sheet "Sheet1". */
  SheetBook?: new () => SheetBook;
  /** The engine's version text. */
  version(): string;
  /** JSON list of `{app, id, title, about}`; absent from engines built without templates. */
  templates?(): string;
  /** A template's file bytes; throws "No such app." for an unknown application. */
  template_file?(app: string, id: string): Uint8Array;
  /** A .dotx, .xltx or .potx file turned into a plain document of its kind. */
  convert_template?(bytes: Uint8Array, fileName: string): Uint8Array;
}

/** Options the Emscripten factory understands (the ones we use). */
export interface EngineFactoryOptions {
  /** Maps a file the module needs (the .wasm) to the address to fetch it from. */
  locateFile?: (path: string, scriptDirectory: string) => string;
  /** The wasm bytes, for hosts where the module cannot fetch them itself. */
  wasmBinary?: ArrayBuffer | Uint8Array;
}

/** The factory `pendra_engine.js` defines as the global `createPendraEngine`. */
export type EngineFactory = (options?: EngineFactoryOptions) => Promise<EngineModule>;
