import { describe, expect, it } from 'vitest';
import {
  appForName,
  baseName,
  convertedTemplateName,
  extensionOf,
  isTemplateFile,
  mediaTypeFor,
  opensInNewWindow,
  writeSaveBox,
} from './routing';
import { appTitle } from './PlaceholderScreen';
import { writeTitle } from './WriteScreen';

describe('routing files to applications', () => {
  it.each([
    ['report.DOCX', 'docx', 'write'],
    ['data.TSV', 'tsv', 'sheets'],
    ['deck.potx', 'potx', 'slides'],
    ['book.xltx', 'xltx', 'sheets'],
    ['scan.Pdf', 'pdf', 'pdf'],
    ['slides.odp', 'odp', 'slides'],
    ['README', '', 'write'],
    ['archive.tar.gz', 'gz', 'write'],
    ['/home/me/v1.2/notes', '', 'write'],
    ['C:\\dir.x\\file', '', 'write'],
    ['trailing.', '', 'write'],
  ])('%s has extension "%s" and opens in %s', (name, ext, app) => {
    expect(extensionOf(name)).toBe(ext);
    expect(appForName(name)).toBe(app);
  });

  it.each([
    [{ name: 'letter.dotx' }, true],
    [{ name: 'deck.POTX' }, true],
    [{ name: 'deck.potx', recovered: 'slot1' }, false],
    [{ name: 'letter.docx' }, false],
  ])('%o is a template file: %s', (file, expected) => {
    expect(isTemplateFile(file)).toBe(expected);
  });

  it.each([
    ['deck.potx', 'deck.pptx'],
    ['Letter.dotx', 'Letter.docx'],
    ['book.v2.xltx', 'book.v2.xlsx'],
  ])('the template %s becomes %s', (from, to) => {
    expect(convertedTemplateName(from)).toBe(to);
  });

  it('takes the base name without the last extension only', () => {
    expect(baseName('a.b.docx')).toBe('a.b');
    expect(baseName('plain')).toBe('plain');
  });
});

describe('the Write Save box', () => {
  it.each([
    ['notes.docx', 'Word Document', 'docx'],
    ['notes.odt', 'OpenDocument Text', 'odt'],
    ['notes.md', 'Markdown', 'md'],
    ['notes.txt', 'Plain Text', 'txt'],
    // htm and markdown are known but are not save formats of their own.
    ['notes.htm', 'Word Document', 'docx'],
    ['notes.markdown', 'Word Document', 'docx'],
    ['notes', 'Word Document', 'docx'],
    ['macros.docm', 'Word Macro-Enabled Document', 'docm'],
  ])('for %s offers %s first and falls back to .%s', (name, first, fallback) => {
    const box = writeSaveBox(name);
    expect(box.name).toBe(name);
    expect(box.filters[0]!.name).toBe(first);
    expect(box.fallback).toBe(fallback);
  });

  it('keeps the other formats in their order behind the current one', () => {
    expect(writeSaveBox('notes.rtf').filters.map((f) => f.extensions[0])).toEqual(['rtf', 'docx', 'odt', 'html', 'md', 'txt']);
    expect(writeSaveBox('notes.docx').filters.map((f) => f.extensions[0])).toEqual(['docx', 'odt', 'rtf', 'html', 'md', 'txt']);
  });

  it('knows every Write extension, .docm included, so none gets .docx appended', () => {
    expect(writeSaveBox('x.docx').known.sort()).toEqual(['docm', 'docx', 'htm', 'html', 'markdown', 'md', 'odt', 'rtf', 'txt']);
  });

  it('types downloads by the save formats', () => {
    expect(mediaTypeFor('a.ODT')).toBe('application/vnd.oasis.opendocument.text');
    expect(mediaTypeFor('a.md')).toBe('text/markdown');
    expect(mediaTypeFor('a.xlsx')).toBe('application/octet-stream');
  });
});

describe('choosing a file from inside an application', () => {
  const onDisk = { path: '/docs/b.docx' };
  it.each([
    ['an untouched, unsaved document is replaced', onDisk, true, 'write', true, false],
    ['a document with a path or changes stays; the file gets a window', onDisk, true, 'write', false, true],
    ['the web has no second window, so the document is replaced', onDisk, false, 'write', false, false],
    ['from the start screen the file opens here', onDisk, true, 'start', false, false],
    ['a recovered copy opens here', { ...onDisk, recovered: 's1' }, true, 'write', false, false],
    ['a file without a path opens here', {}, true, 'write', false, false],
  ] as const)('%s', (_what, file, canOpenWindow, state, pristine, expected) => {
    expect(opensInNewWindow(file, canOpenWindow, state, pristine)).toBe(expected);
  });
});


describe('window titles', () => {
  it.each([
    ['write', 'Report.DOCX', 'Report — Pendra Write'],
    ['write', 'notes.odt', 'notes.odt — Pendra Write'],
    ['sheets', 'Book1.xlsx', 'Book1 — Pendra Sheets'],
    ['sheets', 'data.csv', 'data.csv — Pendra Sheets'],
    ['slides', 'deck.odp', 'deck — Pendra Slides'],
    ['pdf', 'scan.pdf', 'scan — Pendra PDF'],
    ['pdf', '', 'PDF — Pendra PDF'],
  ] as const)('%s shows %s as "%s"', (app, name, title) => {
    expect(appTitle(app, name)).toBe(title);
  });

  it('marks a changed Write document in front', () => {
    expect(writeTitle('Plan.docx', true)).toBe('• Plan — Pendra Write');
  });
});
