// Which application handles a file, and the file-type lists the Open and
// Save boxes are built from. Everything here is pure, so the tables can be
// tested without a browser.

export type AppId = 'write' | 'sheets' | 'slides' | 'pdf';
export type ShellState = 'loading' | 'start' | AppId;

export const WRITE_FORMATS = ['docx', 'docm', 'dotx', 'odt', 'rtf', 'html', 'htm', 'md', 'markdown', 'txt'];
export const SHEETS_FORMATS = ['xlsx', 'xlsm', 'xltx', 'xls', 'csv', 'tsv'];
export const TEMPLATE_FORMATS = ['dotx', 'xltx', 'potx'];
export const SLIDES_FORMATS = ['pptx', 'pptm', 'ppsx', 'potx', 'odp'];
export const PDF_FORMATS = ['pdf'];
export const ALL_FORMATS = [...WRITE_FORMATS, ...SHEETS_FORMATS, ...SLIDES_FORMATS, ...PDF_FORMATS];

export interface SaveFormat {
  name: string;
  extension: string;
  mediaType: string;
}

/** What Write can save, in the order the Save box offers them. */
export const WRITE_SAVE_FORMATS: SaveFormat[] = [
  { name: 'Word Document', extension: 'docx', mediaType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document' },
  { name: 'OpenDocument Text', extension: 'odt', mediaType: 'application/vnd.oasis.opendocument.text' },
  { name: 'Rich Text Format', extension: 'rtf', mediaType: 'application/rtf' },
  { name: 'Web Page', extension: 'html', mediaType: 'text/html' },
  { name: 'Markdown', extension: 'md', mediaType: 'text/markdown' },
  { name: 'Plain Text', extension: 'txt', mediaType: 'text/plain' },
];

/**
 * A macro-enabled document keeps its own type when written back: without it
 * the box would fall back to .docx and the macros would be lost.
 */
export const WRITE_MACRO_FORMAT: SaveFormat = {
  name: 'Word Macro-Enabled Document',
  extension: 'docm',
  mediaType: 'application/vnd.ms-word.document.macroEnabled.12',
};

/** Extensions Write writes back to the same path (the save formats, their aliases and .docm). */
export const WRITE_SAVE_EXTENSIONS = [...WRITE_SAVE_FORMATS.map((f) => f.extension), 'htm', 'markdown', 'docm'];

export interface FileFilter {
  name: string;
  extensions: string[];
}

export const OPEN_FILTERS: FileFilter[] = [
  { name: 'All Pendra Office files', extensions: ALL_FORMATS },
  { name: 'Word Document', extensions: ['docx', 'docm', 'dotx'] },
  { name: 'OpenDocument Text', extensions: ['odt'] },
  { name: 'Rich Text Format', extensions: ['rtf'] },
  { name: 'Web Page', extensions: ['html', 'htm'] },
  { name: 'Markdown', extensions: ['md', 'markdown'] },
  { name: 'Plain Text', extensions: ['txt'] },
  { name: 'Excel Workbook', extensions: ['xlsx', 'xlsm', 'xls'] },
  { name: 'PowerPoint Presentation', extensions: ['pptx', 'pptm', 'ppsx', 'potx'] },
  { name: 'OpenDocument Presentation', extensions: ['odp'] },
  { name: 'PDF', extensions: ['pdf'] },
  { name: 'All Files', extensions: ['*'] },
];

/** The text after the last "." of the last path segment, lower-cased; empty when there is none. */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  if (dot < 0) return '';
  const tail = name.slice(dot + 1);
  if (tail.includes('/') || tail.includes('\\')) return '';
  return tail.toLowerCase();
}

/** The name without its extension (the whole name when it has none). */
export function baseName(name: string): string {
  const ext = extensionOf(name);
  return ext ? name.slice(0, name.length - ext.length - 1) : name;
}

/** The last part of a path, split at "/" or "\". */
export function lastPathPart(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] ?? path;
}

export function appForName(name: string): AppId {
  const ext = extensionOf(name);
  if (PDF_FORMATS.includes(ext)) return 'pdf';
  if (SHEETS_FORMATS.includes(ext)) return 'sheets';
  if (SLIDES_FORMATS.includes(ext)) return 'slides';
  return 'write';
}

export function isTemplateFile(file: { name: string; recovered?: string }): boolean {
  return TEMPLATE_FORMATS.includes(extensionOf(file.name)) && !file.recovered;
}

/** The name a converted template gets: its base name plus the matching document extension. */
export function convertedTemplateName(name: string): string {
  const target: Record<string, string> = { dotx: 'docx', xltx: 'xlsx', potx: 'pptx' };
  const ext = target[extensionOf(name)];
  return ext ? `${baseName(name)}.${ext}` : name;
}

export interface SaveBoxArgs {
  name: string;
  filters: FileFilter[];
  known: string[];
  fallback: string;
}

/**
 * The Write Save box: one filter per save format with the suggested name's
 * own format first, and the extension the host adds to a name typed without one.
 */
export function writeSaveBox(suggested: string): SaveBoxArgs {
  const ext = extensionOf(suggested);
  const formats = ext === 'docm' ? [WRITE_MACRO_FORMAT, ...WRITE_SAVE_FORMATS] : [...WRITE_SAVE_FORMATS];
  const current = formats.findIndex((f) => f.extension === ext);
  if (current > 0) formats.unshift(...formats.splice(current, 1));
  const own = formats.some((f) => f.extension === ext);
  return {
    name: suggested,
    filters: formats.map((f) => ({ name: f.name, extensions: [f.extension] })),
    known: [...WRITE_SAVE_FORMATS.map((f) => f.extension), 'htm', 'markdown', 'docm'],
    fallback: own ? ext : 'docx',
  };
}

/** The media type a download of this name gets. */
export function mediaTypeFor(name: string): string {
  const ext = extensionOf(name);
  const format = [...WRITE_SAVE_FORMATS, WRITE_MACRO_FORMAT].find((f) => f.extension === ext);
  return format ? format.mediaType : 'application/octet-stream';
}

/** The application's kind word, as the start screen and the recovery list name it. */
export const APP_KIND: Record<AppId, string> = {
  write: 'Document',
  sheets: 'Spreadsheet',
  slides: 'Presentation',
  pdf: 'PDF',
};

export const APP_NAME: Record<AppId, string> = {
  write: 'Pendra Write',
  sheets: 'Pendra Sheets',
  slides: 'Pendra Slides',
  pdf: 'Pendra PDF',
};

export const APP_COLOUR: Record<AppId, string> = {
  write: '#185abd',
  sheets: '#107c41',
  slides: '#c43e1c',
  pdf: '#a4262c',
};

/**
 * Whether a file chosen inside an application opens in a new window: only a
 * real file, on a platform with windows, when the document shown here is
 * worth keeping (it has a path or changes).
 */
export function opensInNewWindow(
  file: { path?: string; recovered?: string },
  canOpenWindow: boolean,
  state: ShellState,
  pristine: boolean,
): boolean {
  return !!file.path && !file.recovered && canOpenWindow && state !== 'start' && !pristine;
}
