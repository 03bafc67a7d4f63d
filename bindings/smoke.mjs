// Loads the built WebAssembly module in Node and makes a few calls through
// the bindings: bytes in and out, JSON text, and failures as thrown Errors,
// for the Write engine, the PDF tools, the Slides engine and the Sheets engine.
//
//   node bindings/smoke.mjs build/wasm
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import v8 from 'node:v8';
import vm from 'node:vm';

const dir = path.resolve(process.argv[2] ?? 'build/wasm');
const corpus = process.env.PENDRA_CORPUS_DIR ?? '/work/shared/corpus';
const require = createRequire(import.meta.url);
const createPendraEngine = require(path.join(dir, 'pendra_engine.js'));
// The generated loader would fetch() the .wasm by path, which Node cannot.
const mod = await createPendraEngine({ wasmBinary: readFileSync(path.join(dir, 'pendra_engine.wasm')) });

const startsWithPK = (bytes) => bytes instanceof Uint8Array && bytes[0] === 0x50 && bytes[1] === 0x4b;
const isSentence = (text) => typeof text === 'string' && /^[A-Z].*[.!?]$/s.test(text) && !/undefined|\bnull\b/.test(text);

// `pattern`, when given, must match the message.
function throwsSentence(call, pattern) {
  try {
    call();
  } catch (e) {
    if (!(e instanceof Error)) throw new Error(`threw ${typeof e} ${String(e)}, not an Error`);
    if (!isSentence(e.message)) throw new Error(`message is not a sentence: ${JSON.stringify(e.message)}`);
    if (pattern && !pattern.test(e.message)) throw new Error(`unexpected message: ${JSON.stringify(e.message)}`);
    return;
  }
  throw new Error('did not throw');
}

const ascii = (bytes) => Buffer.from(bytes).toString('latin1');
// A string written either literally or in hex, as a rewrite may choose.
const holdsString = (bytes, text) =>
  ascii(bytes).includes(`(${text})`) ||
  ascii(bytes).includes(`<${Buffer.from(text, 'latin1').toString('hex').toUpperCase()}>`);
const isPdf = (bytes) => bytes instanceof Uint8Array && ascii(bytes.subarray(0, 5)) === '%PDF-';

// A small one-page PDF with a classic cross-reference table, written out
// here so that every offset is right. Object 3 is the page; `strings`
// extra objects hold one string each.
function makePdf({ strings = 0 } = {}) {
  const content = 'BT /F1 24 Tf 72 720 Td (Hello page) Tj ET';
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R ' +
      '/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Title (Hello note) /Producer (smoke) >>',
  ];
  for (let i = 0; i < strings; i++) objects.push(`(String ${i})`);
  let text = '%PDF-1.7\n%\xe2\xe3\xcf\xd3\n';
  const offsets = objects.map((body, i) => {
    const at = text.length;
    text += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) text += `${String(at).padStart(10, '0')} 00000 n \n`;
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R /Info 5 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return new Uint8Array(Buffer.from(text, 'latin1'));
}

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

function check(condition, what) {
  if (!condition) throw new Error(what);
}

const cases = [
  ['version() answers the project version', () => {
    check(/^\d+\.\d+\.\d+$/.test(mod.version()), `got ${mod.version()}`);
  }],
  ['a new Engine saves a ZIP package', () => {
    const e = new mod.Engine();
    try {
      check(startsWithPK(e.save()), 'save() does not start with PK');
      check(typeof e.is_modified() === 'boolean', 'is_modified() is not a boolean');
      check(typeof e.page_count() === 'number' && e.page_count() >= 1, 'page_count() is not a positive number');
      JSON.parse(e.state());
    } finally {
      e.delete();
    }
  }],
  ['saved bytes are a copy, not a view of the module memory', () => {
    const e = new mod.Engine();
    try {
      const bytes = e.save();
      check(bytes.byteOffset === 0 && bytes.buffer.byteLength === bytes.length, 'answer shares a larger buffer');
    } finally {
      e.delete();
    }
  }],
  ['a broken file is refused with a sentence and the open document survives', () => {
    const e = new mod.Engine();
    try {
      const before = e.save();
      throwsSentence(() => e.open(new Uint8Array([1, 2, 3]), 'x.docx'));
      check(startsWithPK(e.save()), 'save() after a failed open');
      check(e.save().length === before.length, 'document changed by a failed open');
    } finally {
      e.delete();
    }
  }],
  ['wrong argument types are refused with a sentence', () => {
    const e = new mod.Engine();
    try {
      throwsSentence(() => e.open('not bytes', 'x.docx'));
      throwsSentence(() => e.open(undefined, 'x.docx'));
      throwsSentence(() => e.add_font([1, 2, 3]));
    } finally {
      e.delete();
    }
  }],
  ['a failed call does not keep the caller\'s bytes alive', async () => {
    const e = new mod.Engine();
    let ref;
    try {
      (() => {
        const junk = new Uint8Array(1 << 20);
        ref = new WeakRef(junk);
        throwsSentence(() => e.open(junk, 'x.docx'));
      })();
      // Without run-time code generation embind reuses one argument array per
      // method; the next call of the same method overwrites it.
      e.open(e.save(), 'x.docx');
      await new Promise((done) => setImmediate(done));
      gc();
      check(ref.deref() === undefined, 'the argument is still referenced after the call failed');
    } finally {
      e.delete();
    }
  }],
  ['saved bytes open again, also from an ArrayBuffer', () => {
    const e = new mod.Engine();
    try {
      const saved = e.save();
      e.open(saved, 'again.docx');
      e.open(saved.buffer, 'again.docx');
      check(startsWithPK(e.save()), 'save() after reopening');
      for (const call of ['page_setup', 'page_sizes', 'styles', 'outline', 'compat_notes', 'reading', 'wanted_fonts', 'font_families']) {
        JSON.parse(e[call]());
      }
    } finally {
      e.delete();
    }
  }],

  ['a corpus document is paged, painted and pointed at through the bindings', () => {
    const e = new mod.Engine();
    try {
      e.open(readFileSync(path.join(corpus, 'docx', 'pandoc-lists_level_override.docx')), 'lists.docx');
      check(e.add_font(readFileSync('/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf')) === 1, 'Carlito was not added');
      e.relayout();
      const count = e.page_count();
      check(count >= 1, `page_count() is ${count}`);
      check(JSON.parse(e.page_sizes()).length === count, 'page_sizes() does not list every page');
      const page = JSON.parse(e.page(0));
      check(page.w > 0 && page.h > 0 && Array.isArray(page.items), `page(0) is ${JSON.stringify(page).slice(0, 80)}`);
      const run = page.items.find((item) => item.t === 'g' && item.g.length > 0);
      check(run, 'page(0) has no glyph run');
      check(e.units_per_em(run.f) > 0, 'units_per_em of a used face');
      check(run.g.some((g) => /^M/.test(e.glyph_path(run.f, g))), 'no outline for the glyphs of the first run');
      for (const beyond of [count, -1, 0.5, Number.NaN]) {
        check(e.page(beyond) === 'null', `page(${beyond}) is not "null"`);
      }
      check(Array.isArray(JSON.parse(e.table_boxes(0))), 'table_boxes(0) is not an array');
      check(typeof e.story_at(0, 300, 400) === 'string', 'story_at() is not text');
      JSON.parse(e.object_at(0, 300, 400));
      check(typeof e.enter_story('hdr:none', 0) === 'boolean', 'enter_story() is not a flag');
      e.leave_story();

      // Pointing at the first line's glyphs puts the caret on page 0.
      e.click(0, run.x[0] + 1, run.y - 2, false);
      const caret = JSON.parse(e.state()).caret;
      check(Array.isArray(caret) && caret[0] === 0, `caret after click is ${JSON.stringify(caret)}`);
      e.select_word(0, run.x[0] + 1, run.y - 2);
      check(JSON.parse(e.state()).collapsed === false, 'select_word() selected nothing');
      e.move_caret('right', false, 700);
      check(JSON.parse(e.state()).collapsed === true, 'move_caret() did not collapse the selection');
      e.select_range('[0]', 0, 3);
      e.go_to('[0]');
      e.select_paragraph(0, run.x[0] + 1, run.y - 2);

      // Bad numbers and texts are ignored, not turned into other pages or positions.
      const before = e.state();
      e.click(0, Number.NaN, 10, false);
      e.click(0, 10, Number.POSITIVE_INFINITY, true);
      e.select_range('[0]', -1, 2.5);
      e.go_to('not json');
      e.move_caret('sideways', false, Number.NaN);
      check(e.state() === before, 'bad arguments changed the caret');
      check(e.glyph_path(run.f, 1.5) === '' && e.glyph_path(-1, 3) === '', 'a fractional glyph or negative face has an outline');
      check(e.units_per_em(0.5) === 1000, 'a fractional face has its own units per em');
    } finally {
      e.delete();
    }
  }],

  // ------------------------------------------------------------ PDF tools
  ['a protected PDF is locked, opens with its password and unlocks', () => {
    const plain = makePdf();
    check(mod.pdf_locked(plain) === false, 'the plain file counts as locked');
    const locked = mod.pdf_protect(plain, 'sesame');
    check(isPdf(locked), 'protect did not give a PDF');
    check(locked.byteOffset === 0 && locked.buffer.byteLength === locked.length, 'answer shares a larger buffer');
    check(mod.pdf_locked(locked) === true, 'the protected file is not locked');
    check(!holdsString(locked, 'Hello note'), 'a string is still readable in the protected file');
    const info = JSON.parse(mod.pdf_info(locked, 'sesame'));
    check(info.encrypted && info.unlocked && info.revision === 6, `info of the protected file: ${JSON.stringify(info)}`);
    const open = mod.pdf_unlock(locked, 'sesame');
    check(mod.pdf_locked(open) === false, 'the unlocked file is still locked');
    check(holdsString(open, 'Hello note'), 'unlocking lost the text');
    check(JSON.parse(mod.pdf_info(open.buffer, '')).pages.length === 1, 'the unlocked file lost its page');
  }],
  ['two protects of one file give different bytes', () => {
    const plain = makePdf();
    const a = mod.pdf_protect(plain, 'sesame');
    const b = mod.pdf_protect(plain, 'sesame');
    check(a.length === b.length, 'the two copies differ in length');
    check(a.some((byte, i) => byte !== b[i]), 'the two copies are the same bytes');
  }],
  ['a file with more strings than one batch of random bytes covers protects', () => {
    // One initialisation vector per string: far more than a few KB of
    // randomness gathered up front would serve.
    const plain = makePdf({ strings: 1500 });
    const locked = mod.pdf_protect(plain, 'sesame');
    check(mod.pdf_locked(locked), 'not locked');
    const open = mod.pdf_unlock(locked, 'sesame');
    check(holdsString(open, 'String 1499'), 'the last string did not survive');
  }],
  ['password failures are thrown as sentences', () => {
    const plain = makePdf();
    const locked = mod.pdf_protect(plain, 'sesame');
    throwsSentence(() => mod.pdf_unlock(locked, 'wrong'), /password is not right/);
    throwsSentence(() => mod.pdf_protect(plain, ''), /password/);
    throwsSentence(() => mod.pdf_protect(locked, 'again'), /already has a password/);
    throwsSentence(() => mod.pdf_unlock(plain, 'sesame'));
    throwsSentence(() => mod.pdf_rotate(locked, 3, 0, 90), /protected with a password/);
    check(JSON.parse(mod.pdf_info(locked, 'wrong')).unlocked === false, 'info opened with the wrong password');
  }],
  ['edits append to the file and keep its bytes', () => {
    const plain = makePdf();
    const startsWithInput = (out) => out.length > plain.length && plain.every((byte, i) => out[i] === byte);
    const turned = mod.pdf_rotate(plain, 3, 0, -90);
    check(startsWithInput(turned), 'rotate did not append');
    check(JSON.parse(mod.pdf_info(turned, '')).pages[0].rotate === 270, 'rotate by -90 is not 270');
    const noted = mod.pdf_add_note(plain, 3, 0, 100, 700, 'Look – here', 'Ann', '20260102030405');
    check(startsWithInput(noted), 'add_note did not append');
    const [note] = JSON.parse(mod.pdf_info(noted, '')).pages[0].notes;
    check(note && note.text === 'Look – here' && note.author === 'Ann', `note read back: ${JSON.stringify(note)}`);
    const edited = mod.pdf_edit_note(noted, note.object, note.generation, 'Changed', '20260102030406');
    check(JSON.parse(mod.pdf_info(edited, '')).pages[0].notes[0].text === 'Changed', 'edit_note did not change the text');
    const removed = mod.pdf_remove_note(edited, 3, 0, note.object);
    check(JSON.parse(mod.pdf_info(removed, '')).pages[0].notes.length === 0, 'remove_note left the note');
    const fixed = mod.pdf_replace_text(plain, 3, 0, [0, 0, 10, 0, 10, 10, 0, 10], [1, 1, 1], [0, 0, 0],
      new Float64Array([12, 0, 0, 12, 72, 720]), 'Helvetica', 'New words');
    check(startsWithInput(fixed), 'replace_text did not append');
    check(ascii(fixed).includes('(New words) Tj'), 'replace_text did not draw the words');
  }],
  ['refused edits and wrong arguments are thrown as sentences', () => {
    const plain = makePdf();
    throwsSentence(() => mod.pdf_rotate(plain, 3, 0, 45), /quarter turns/);
    throwsSentence(() => mod.pdf_add_note(plain, 3, 0, 5000, 5000, 'x', '', '20260102030405'), /off the page/);
    throwsSentence(() => mod.pdf_add_note(plain, 1, 0, 10, 10, 'x', '', '20260102030405'), /not a page/);
    throwsSentence(() => mod.pdf_edit_note(plain, 3, 0, 'x', '20260102030405'), /not a note/);
    throwsSentence(() => mod.pdf_remove_note(plain, 3, 0, 4), /not on this page/);
    throwsSentence(() => mod.pdf_replace_text(plain, 3, 0, [0, 0, 1, 0, 1, 1, 0, 1], [1, 1, 1], [0, 0, 0],
      [1, 0, 0, 1, 0, 0], 'Helvetica', 'Ω'), /can't be changed/);
    // Numbers that are not exactly an object number must not be rounded into one.
    throwsSentence(() => mod.pdf_rotate(plain, 3.5, 0, 90), /pdf_rotate/);
    throwsSentence(() => mod.pdf_rotate(plain, -3, 0, 90), /pdf_rotate/);
    throwsSentence(() => mod.pdf_rotate(plain, '3', 0, 90), /pdf_rotate/);
    throwsSentence(() => mod.pdf_rotate(plain, 3, 70000, 90), /pdf_rotate/);
    throwsSentence(() => mod.pdf_rotate(plain, 3, 0, 2 ** 40), /pdf_rotate/);
    throwsSentence(() => mod.pdf_add_note(plain, 3, 0, NaN, 10, 'x', '', '20260102030405'), /pdf_add_note/);
    throwsSentence(() => mod.pdf_add_note(plain, 3, 0, 10, 10, 42, '', '20260102030405'), /pdf_add_note/);
    throwsSentence(() => mod.pdf_replace_text(plain, 3, 0, [0, 0, 1, 0, 1, 1, 0], [1, 1, 1], [0, 0, 0],
      [1, 0, 0, 1, 0, 0], 'Helvetica', 'x'), /pdf_replace_text/);
    throwsSentence(() => mod.pdf_replace_text(plain, 3, 0, [0, 0, 1, 0, 1, 1, 0, 'a'], [1, 1, 1], [0, 0, 0],
      [1, 0, 0, 1, 0, 0], 'Helvetica', 'x'), /pdf_replace_text/);
    throwsSentence(() => mod.pdf_protect('not bytes', 'sesame'), /Uint8Array/);
    throwsSentence(() => mod.pdf_unlock(plain, undefined), /pdf_unlock/);
    throwsSentence(() => mod.pdf_locked([1, 2, 3]), /Uint8Array/);
    throwsSentence(() => mod.pdf_info(new Uint8Array([1, 2, 3]), ''), /not a PDF/);
  }],
  ['a file that cannot be opened is simply not locked', () => {
    check(mod.pdf_locked(new Uint8Array([1, 2, 3])) === false, 'junk counts as locked');
    check(mod.pdf_locked(new Uint8Array(0)) === false, 'nothing counts as locked');
  }],

  // ------------------------------------------------------------ SlideDeck
  ['a new SlideDeck saves a ZIP package, in any look', () => {
    for (const args of [[], ['dark'], ['no such look']]) {
      const d = new mod.SlideDeck(...args);
      try {
        check(startsWithPK(d.save()), `save() of SlideDeck(${args}) does not start with PK`);
        check(startsWithPK(d.snapshot()), `snapshot() of SlideDeck(${args}) does not start with PK`);
        const info = JSON.parse(d.info());
        check(info.slides >= 1 && info.layouts.length >= 1, `info of a new deck: ${d.info()}`);
        JSON.parse(d.slide(0, true));
      } finally {
        d.delete();
      }
    }
  }],
  ['a corpus deck opens and its first slide and notes are readable', () => {
    const d = new mod.SlideDeck();
    try {
      d.open(readFileSync(path.join(corpus, 'pptx/poi-bug60993.pptx')));
      const info = JSON.parse(d.info());
      check(Number.isInteger(info.slides) && info.slides >= 1, `info after open: ${d.info()}`);
      const slide = JSON.parse(d.slide(0, false));
      check(slide !== null && typeof slide === 'object', 'slide(0, false) is not an object');
      check(JSON.parse(d.slide(info.slides, false)) === null, 'a slide past the end is not null');
      check(typeof d.notes(0) === 'string', 'notes(0) is not text');
      check(startsWithPK(d.save()), 'save() after open');
    } finally {
      d.delete();
    }
  }],
  ['slide changes answer numbers and undo and redo step through them', () => {
    const d = new mod.SlideDeck();
    try {
      const count = () => JSON.parse(d.info()).slides;
      const before = count();
      const at = d.add_slide(before, 0);
      check(at === before && count() === before + 1, `add_slide answered ${at}, count ${count()}`);
      check(d.undo() === true && count() === before, 'undo did not restore the slide count');
      check(d.redo() === true && count() === before + 1, 'redo did not bring the slide back');
      check(d.duplicate_slide(0) === 1 && count() === before + 2, 'duplicate_slide');
      d.move_slide(0, 1);
      d.set_notes(0, 'Say hello – twice');
      check(d.notes(0) === 'Say hello – twice', `notes read back as ${JSON.stringify(d.notes(0))}`);
      d.delete_slide(0);
      check(count() === before + 1, 'delete_slide');
      d.touch();
      check(JSON.parse(d.info()).modified === true, 'touch() did not mark the deck modified');
      check(d.media('ppt/media/none.png') === null, 'a missing picture is not null');
      while (d.undo());
      check(count() === before && d.undo() === false, 'undoing everything');
    } finally {
      d.delete();
    }
  }],
  ['a broken file is refused with a sentence and the open deck survives', () => {
    const d = new mod.SlideDeck();
    try {
      d.add_slide(1, 0);
      const before = d.info();
      throwsSentence(() => d.open(new Uint8Array([1, 2, 3, 4, 5])));
      throwsSentence(() => d.open(new Uint8Array(0)));
      check(d.info() === before, 'the deck changed after a failed open');
      check(startsWithPK(d.save()), 'save() after a failed open');
    } finally {
      d.delete();
    }
  }],
  ['wrong SlideDeck arguments and indexes are refused with sentences', () => {
    const d = new mod.SlideDeck();
    try {
      throwsSentence(() => d.open('not bytes'), /Uint8Array/);
      throwsSentence(() => d.slide(0.5, false), /slide/);
      throwsSentence(() => d.slide(0, 'yes'), /slide/);
      throwsSentence(() => d.slide(2 ** 40, false), /slide/);
      throwsSentence(() => d.add_slide('1', 0), /add_slide/);
      throwsSentence(() => d.add_slide(0, 999));
      throwsSentence(() => d.duplicate_slide(99));
      throwsSentence(() => d.delete_slide(-1));
      throwsSentence(() => d.move_slide(0, NaN), /move_slide/);
      throwsSentence(() => d.notes(99));
      throwsSentence(() => d.set_notes(0, 42), /set_notes/);
      throwsSentence(() => d.media(7), /media/);
      throwsSentence(() => new mod.SlideDeck(42), /theme/);
      check(JSON.parse(d.info()).slides >= 1, 'refusals changed the deck');
    } finally {
      d.delete();
    }
  }],
  ['a refused theme does not keep the caller\'s value alive', async () => {
    let ref;
    (() => {
      const junk = new Uint8Array(1 << 20);
      ref = new WeakRef(junk);
      throwsSentence(() => new mod.SlideDeck(junk), /theme/);
    })();
    // Overwrites the argument array embind reuses for this constructor.
    new mod.SlideDeck('clean').delete();
    await new Promise((done) => setImmediate(done));
    gc();
    check(ref.deref() === undefined, 'the argument is still referenced after the constructor failed');
  }],
  // ------------------------------------------------------------- SheetBook
  ['a new SheetBook has one sheet and saves a ZIP package', () => {
    const b = new mod.SheetBook();
    try {
      const info = JSON.parse(b.info());
      check(info.sheets.length === 1 && info.sheets[0].name === 'Sheet1', `info: ${b.info()}`);
      check(info.modified === false && info.undo === false, `fresh book: ${b.info()}`);
      check(Array.isArray(JSON.parse(b.styles())), 'styles() is not a JSON array');
      check(startsWithPK(b.save()), 'save() does not start with PK');
      check(startsWithPK(b.snapshot()), 'snapshot() does not start with PK');
    } finally {
      b.delete();
    }
  }],
  ['SheetBook cells compute, undo and survive a save', () => {
    const b = new mod.SheetBook();
    const c = new mod.SheetBook();
    try {
      b.set_cell(0, 0, 0, '4');
      b.set_cell(0, 0, 1, '=A1*2.5');
      check(b.cell_input(0, 0, 1) === '=A1*2.5', `cell_input: ${b.cell_input(0, 0, 1)}`);
      b.set_cell(0, 1, 0, '=1/0');
      check(b.explain(0, 1, 0).startsWith('Dividing by zero'), `explain: ${b.explain(0, 1, 0)}`);
      check(JSON.parse(b.info()).modified === true, 'an edit did not set modified');
      check(b.undo() === true && b.cell_input(0, 1, 0) === '', 'undo did not remove the formula');
      check(b.redo() === true && b.cell_input(0, 1, 0) === '=1/0', 'redo did not bring it back');
      b.rename_sheet(0, 'Sums');
      c.open(b.save());
      check(JSON.parse(c.info()).sheets[0].name === 'Sums', `reopened: ${c.info()}`);
      check(c.cell_input(0, 0, 1) === '=A1*2.5', `reopened formula: ${c.cell_input(0, 0, 1)}`);
    } finally {
      b.delete();
      c.delete();
    }
  }],
  ['SheetBook tabs, cells and layout answer through the bindings', () => {
    const b = new mod.SheetBook();
    try {
      check(b.add_sheet(0) === 1, 'add_sheet did not answer the new index');
      b.set_cell(1, 0, 0, '6');
      b.set_cell(0, 0, 0, '=Sheet2!A1/4');
      const cells = JSON.parse(b.cells(0, 0, 0, 10, 10));
      check(cells.length === 1 && cells[0][2] === '1.5' && cells[0][6] === 1.5, `cells: ${b.cells(0, 0, 0, 10, 10)}`);
      check(JSON.parse(b.layout(0)).usedRows === 1, `layout: ${b.layout(0)}`);
      b.move_sheet(1, 0);
      check(b.cell_input(1, 0, 0) === '=Sheet2!A1/4', 'a moved sheet lost its formula');
      check(b.duplicate_sheet(0) === 1, 'duplicate_sheet did not answer the copy\'s index');
      b.delete_sheet(0);
      b.set_sheet_hidden(0, true);
      throwsSentence(() => b.set_sheet_hidden(0, true) || b.set_sheet_hidden(1, true), /one sheet showing/);
      b.clear(1, 0, 0, 0, 0);
      check(b.cell_input(1, 0, 0) === '', 'clear left the formula');
      throwsSentence(() => b.delete_sheet(9), /gone/);
      throwsSentence(() => b.cells(0, 0, 0, -1, 0), /cells/);
    } finally {
      b.delete();
    }
  }],
  ['SheetBook refuses bad input with sentences and keeps its workbook', () => {
    const b = new mod.SheetBook();
    try {
      b.set_cell(0, 0, 0, 'kept');
      throwsSentence(() => b.open(new Uint8Array([1, 2, 3, 4])), /ZIP/);
      throwsSentence(() => b.set_cell(0, 0, 0, '=1+'), /^That formula can't be read: /);
      throwsSentence(() => b.set_cell(5, 0, 0, '1'), /can't be edited/);
      throwsSentence(() => b.set_cell(0, -1, 0, '1'), /set_cell/);
      throwsSentence(() => b.set_cell(0, 0.5, 0, '1'), /set_cell/);
      throwsSentence(() => b.set_cell(0, 0, 0, 42), /set_cell/);
      throwsSentence(() => b.rename_sheet(0, 'history'), /History/);
      throwsSentence(() => b.rename_sheet(0, ''), /needs a name/);
      throwsSentence(() => b.open('not bytes'), /open/);
      check(b.cell_input(0, 0, 0) === 'kept', 'a refusal changed the workbook');
    } finally {
      b.delete();
    }
  }],
];

let passed = 0;
let failed = 0;
for (const [name, run] of cases) {
  try {
    await run();
    passed++;
    console.log(`ok   ${name}`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: ${e.message}`);
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exitCode = failed === 0 ? 0 : 1;
