import { describe, expect, it } from 'vitest';
import { type LiveRegion, type Politeness, createAnnouncer } from './announce';

function announcer() {
  const regions: Record<string, LiveRegion> = {};
  let now = 1000;
  const say = createAnnouncer(
    (p: Politeness) => (regions[p] = { textContent: '' }),
    () => now,
  );
  return { say, regions, advance: (ms: number) => (now += ms) };
}

describe('spoken announcements', () => {
  it('makes each region on first use and ignores empty text', () => {
    const a = announcer();
    a.say('');
    expect(a.regions).toEqual({});
    a.say('Saved');
    a.say('Could not save', 'assertive');
    expect(a.regions.polite!.textContent).toBe('Saved');
    expect(a.regions.assertive!.textContent).toBe('Could not save');
  });

  it('drops a repeat within 50 ms and makes a later repeat differ so it is read again', () => {
    const a = announcer();
    a.say('Saved');
    a.advance(49);
    a.say('Saved');
    expect(a.regions.polite!.textContent).toBe('Saved');
    a.advance(1);
    a.say('Saved');
    expect(a.regions.polite!.textContent).toBe('Saved\u00a0');
  });

  it('cuts long texts to 1,000 characters', () => {
    const a = announcer();
    a.say('x'.repeat(1500));
    expect(a.regions.polite!.textContent).toHaveLength(1000);
  });
});
