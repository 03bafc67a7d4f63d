import { describe, expect, it } from 'vitest';
import type { EngineModule, SlideDeck } from '../common/engine-types';
import { deckTemplateBytes, deckTemplates } from './templates';

/** A stand-in deck class that records what was asked of it and whether it was freed. */
function fakeDecks(withTemplate: boolean, failOn?: string) {
  const log: string[] = [];
  class Deck {
    constructor() {
      log.push('new');
    }
    save() {
      return new TextEncoder().encode(log.at(-1) ?? '');
    }
    delete() {
      log.push('delete');
    }
  }
  if (withTemplate) {
    (Deck.prototype as unknown as { template(name: string): void }).template = function (name: string) {
      if (name === failOn) throw new Error('No such template.');
      log.push(`template ${name}`);
    };
  }
  return { engine: { SlideDeck: Deck as unknown as new () => SlideDeck } as Pick<EngineModule, 'SlideDeck'>, log };
}

describe('presentation templates', () => {
  it.each([
    ['an engine without decks', {}, []],
    ['decks without templates', fakeDecks(false).engine, []],
    ['decks with templates', fakeDecks(true).engine, ['project', 'pitch', 'lesson']],
  ])('%s offer %j', (_what, engine, ids) => {
    expect(deckTemplates(engine).map((t) => t.id)).toEqual(ids);
  });

  it('makes the deck and frees it, also when the engine refuses the name', () => {
    const { engine, log } = fakeDecks(true, 'nope');
    expect(new TextDecoder().decode(deckTemplateBytes(engine, 'pitch'))).toBe('template pitch');
    expect(() => deckTemplateBytes(engine, 'nope')).toThrow('No such template.');
    expect(log.filter((l) => l === 'new').length).toBe(log.filter((l) => l === 'delete').length);
  });
});
