// Loads the built WebAssembly module in Node and makes a few calls through
// the bindings: bytes in and out, JSON text, and failures as thrown Errors.
//
//   node bindings/smoke.mjs build/wasm
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import v8 from 'node:v8';
import vm from 'node:vm';

const dir = path.resolve(process.argv[2] ?? 'build/wasm');
const require = createRequire(import.meta.url);
const createPendraEngine = require(path.join(dir, 'pendra_engine.js'));
// The generated loader would fetch() the .wasm by path, which Node cannot.
const mod = await createPendraEngine({ wasmBinary: readFileSync(path.join(dir, 'pendra_engine.wasm')) });

const startsWithPK = (bytes) => bytes instanceof Uint8Array && bytes[0] === 0x50 && bytes[1] === 0x4b;
const isSentence = (text) => typeof text === 'string' && /^[A-Z].*[.!?]$/s.test(text) && !/undefined|\bnull\b/.test(text);

function throwsSentence(call) {
  try {
    call();
  } catch (e) {
    if (!(e instanceof Error)) throw new Error(`threw ${typeof e} ${String(e)}, not an Error`);
    if (!isSentence(e.message)) throw new Error(`message is not a sentence: ${JSON.stringify(e.message)}`);
    return;
  }
  throw new Error('did not throw');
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
