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

/** What the module factory resolves to once the wasm is running. */
export interface EngineModule {
  Engine: new () => Engine;
  /** A new deck in one of the looks "clean" (the default, also for unknown names), "dark", "paper", "bold". Throws. */
  SlideDeck?: new (theme?: string) => SlideDeck;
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
