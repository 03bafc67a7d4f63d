// Templates offered on the start screen: the engine's own list, and the
// presentation engine's built-in decks where it has them.
import type { EngineModule, SlideDeck } from '../common/engine-types';
import type { TemplateEntry } from './StartScreen';

type DeckWithTemplates = SlideDeck & { template?(name: string): void };

const DECKS: TemplateEntry[] = [
  { app: 'slides', id: 'project', title: 'Project update', about: 'Goals, progress, risks and next steps.' },
  { app: 'slides', id: 'pitch', title: 'Pitch', about: 'The problem, your answer and what you ask for.' },
  { app: 'slides', id: 'lesson', title: 'Lesson', about: 'Aims, explanation, practice and a summary.' },
];

/** The built-in decks, when this engine can make them. */
export function deckTemplates(engine: Pick<EngineModule, 'SlideDeck'>): TemplateEntry[] {
  const Deck = engine.SlideDeck;
  if (!Deck) return [];
  const probe = new Deck() as DeckWithTemplates;
  try {
    return typeof probe.template === 'function' ? DECKS : [];
  } finally {
    probe.delete();
  }
}

/** A built-in deck as PPTX bytes. Throws with the engine's sentence. */
export function deckTemplateBytes(engine: Pick<EngineModule, 'SlideDeck'>, id: string): Uint8Array {
  if (!engine.SlideDeck) throw new Error('This build has no presentation engine.');
  const deck = new engine.SlideDeck() as DeckWithTemplates;
  try {
    if (!deck.template) throw new Error('This build has no presentation templates.');
    deck.template(id);
    return deck.save();
  } finally {
    deck.delete();
  }
}

/** A template file from the engine's own list. */
export function templateFile(engine: Pick<EngineModule, 'template_file'>, t: TemplateEntry): Uint8Array {
  if (!engine.template_file) throw new Error('This build has no templates.');
  return engine.template_file(t.app, t.id);
}
