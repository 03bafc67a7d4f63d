import { describe, expect, it } from 'vitest';
import type { Engine, EngineModule } from '../common/engine';
import { DEFAULT_FAMILIES, SUPPLY_ROUNDS, WriteDoc, type FontPlatform } from './write-doc';

/**
 * An engine whose layout wants the families in `wants`: a family, once
 * loaded, may want further ones (its substitutes and fallbacks), as the
 * real engine's next layout would.
 */
function fakeEngine(wants: Record<string, string[]>, first: string[] = []) {
  const log: string[] = [];
  const loaded = new Set<string>();
  const unavailable = new Set<string>();
  let wanted = new Set(first.map((n) => n.toLowerCase()));
  const engine = {
    log,
    add_font(bytes: Uint8Array) {
      const family = new TextDecoder().decode(bytes);
      log.push(`add ${family}`);
      loaded.add(family.toLowerCase());
      wanted.delete(family.toLowerCase());
      for (const next of wants[family.toLowerCase()] ?? []) {
        if (!loaded.has(next) && !unavailable.has(next)) wanted.add(next);
      }
      return 1;
    },
    font_unavailable(family: string) {
      log.push(`unavailable ${family}`);
      unavailable.add(family.toLowerCase());
      wanted.delete(family.toLowerCase());
    },
    wanted_fonts() {
      const list = [...wanted].sort();
      wanted = new Set();
      return JSON.stringify(list);
    },
    relayout() {
      log.push('relayout');
    },
    open(bytes: Uint8Array, name: string) {
      if (bytes.length === 0) throw new Error('This file is empty.');
      log.push(`open ${name}`);
      for (const family of wants['@open'] ?? []) wanted.add(family);
    },
    new_document() {
      log.push('new');
    },
    page_sizes: () => '[[612,792,72,720]]',
    page: (i: number) => (i === 0 ? '{"w":612,"h":792,"items":[]}' : 'null'),
    state: () => '{"caret":[0,72,72,14],"sel":[],"collapsed":true,"modified":false,"page":0,"pages":1}',
    delete() {},
  };
  return engine;
}

function fakePlatform(index: Record<string, number>) {
  const asked: string[] = [];
  const platform: FontPlatform = {
    fontIndex: async () => index,
    async fontFile(family, n) {
      asked.push(`${family}#${n}`);
      // The second file of a family is missing, as a deleted file would be.
      return n === 1 ? null : new TextEncoder().encode(family);
    },
  };
  return { platform, asked };
}

const moduleOf = (engine: ReturnType<typeof fakeEngine>) => async () =>
  ({ Engine: function () { return engine; } }) as unknown as EngineModule;

describe('WriteDoc', () => {
  it('loads the default families at creation and reports those the index lacks', async () => {
    const engine = fakeEngine({});
    const { platform, asked } = fakePlatform({ calibri: 2, 'Courier New': 1 });
    const doc = await WriteDoc.create(platform, moduleOf(engine));
    // The index's own spelling is what the platform is asked for; the missing second file is skipped.
    expect(asked.sort()).toEqual(['Courier New#0', 'calibri#0', 'calibri#1']);
    expect(engine.log.filter((l) => l.startsWith('add')).sort()).toEqual(['add Courier New', 'add calibri']);
    expect(engine.log.filter((l) => l.startsWith('unavailable')).length).toBe(DEFAULT_FAMILIES.length - 2);
    expect(doc.version.value).toBe(1);
    expect(doc.page(0)).toEqual({ w: 612, h: 792, items: [] });
    expect(doc.page(1)).toBeNull();
    expect(doc.pageSizes()).toEqual([[612, 792, 72, 720]]);
  });

  it('follows substitutes and fallbacks through several rounds, laying out after each', async () => {
    // Layout asks for Calibri and its substitutes at once; Carlito, once loaded, needs a fallback.
    const engine = fakeEngine({ '@open': ['calibri', 'carlito', 'arial'], carlito: ['dejavu sans'] });
    const { platform } = fakePlatform({ Carlito: 1, 'DejaVu Sans': 1 });
    const doc = new WriteDoc(engine as unknown as Engine, platform);
    doc.fontIndex = await platform.fontIndex();
    await doc.open(new Uint8Array([1]), 'a.docx');
    expect(engine.log).toEqual([
      'open a.docx',
      'unavailable arial',
      'unavailable calibri',
      'add Carlito',
      'relayout',
      'add DejaVu Sans',
      'relayout',
    ]);
    expect(doc.version.value).toBe(1);
  });

  it('stops after a bounded number of rounds when every round wants something new', async () => {
    // Each family wants a next one, forever.
    const chain: Record<string, string[]> = { '@open': ['f0'] };
    const index: Record<string, number> = {};
    for (let i = 0; i < 50; i++) {
      chain[`f${i}`] = [`f${i + 1}`];
      index[`f${i}`] = 1;
    }
    const engine = fakeEngine(chain);
    const { platform } = fakePlatform(index);
    const doc = new WriteDoc(engine as unknown as Engine, platform);
    doc.fontIndex = index;
    await doc.open(new Uint8Array([1]));
    expect(engine.log.filter((l) => l === 'relayout').length).toBe(SUPPLY_ROUNDS);
    expect(engine.log[0]).toBe('open document.docx');
  });

  it('asks the platform once per family, even from overlapping loops', async () => {
    const engine = fakeEngine({}, ['carlito']);
    const { platform, asked } = fakePlatform({ Carlito: 1 });
    const doc = new WriteDoc(engine as unknown as Engine, platform);
    doc.fontIndex = { Carlito: 1 };
    await Promise.all([doc.loadFamilies(['Carlito', 'CARLITO']), doc.loadFamilies(['carlito'])]);
    await doc.supplyFonts();
    expect(asked).toEqual(['Carlito#0']);
  });

  it('keeps working without a font index', async () => {
    const engine = fakeEngine({ '@open': ['tahoma'] });
    const platform: FontPlatform = {
      fontIndex: async () => {
        throw new Error('no host');
      },
      fontFile: async () => null,
    };
    const doc = await WriteDoc.create(platform, moduleOf(engine));
    await doc.open(new Uint8Array([1]), 'x.docx');
    expect(engine.log).toContain('unavailable Calibri');
    expect(engine.log.slice(-2)).toEqual(['unavailable tahoma', 'relayout']);
    expect(doc.findFamily('Calibri')).toBeNull();
  });

  it('passes an open failure on and leaves the counter alone', async () => {
    const engine = fakeEngine({});
    const { platform } = fakePlatform({});
    const doc = new WriteDoc(engine as unknown as Engine, platform);
    await expect(doc.open(new Uint8Array(), 'empty.docx')).rejects.toThrow('This file is empty.');
    expect(doc.version.value).toBe(0);
  });

  it('answers empty values for engine answers that are not JSON', () => {
    const engine = { ...fakeEngine({}), page_sizes: () => 'oops', page: () => '{', state: () => '' };
    const doc = new WriteDoc(engine as unknown as Engine, fakePlatform({}).platform);
    expect(doc.pageSizes()).toEqual([]);
    expect(doc.page(0)).toBeNull();
    expect(doc.state()).toMatchObject({ caret: null, sel: [] });
  });
});
