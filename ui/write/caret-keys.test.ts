import { describe, expect, it } from 'vitest';
import { caretUnit } from './caret-keys';

const key = (name: string, mods: { ctrl?: boolean; meta?: boolean; alt?: boolean } = {}) => ({
  key: name,
  ctrlKey: !!mods.ctrl,
  metaKey: !!mods.meta,
  altKey: !!mods.alt,
});

describe('caretUnit', () => {
  it.each([
    [key('ArrowLeft'), 'left'],
    [key('ArrowLeft', { ctrl: true }), 'wordLeft'],
    [key('ArrowRight', { meta: true }), 'wordRight'],
    [key('ArrowUp', { ctrl: true }), 'paraUp'],
    [key('ArrowDown'), 'down'],
    [key('Home'), 'home'],
    [key('Home', { ctrl: true }), 'docStart'],
    [key('End', { ctrl: true }), 'docEnd'],
    [key('PageDown', { ctrl: true }), 'pageDown'],
    [key('ArrowLeft', { alt: true }), null],
    [key('a'), null],
    [key('Enter'), null],
  ])('maps %o to %s', (event, unit) => {
    expect(caretUnit(event)).toBe(unit);
  });
});
