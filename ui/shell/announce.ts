// Short spoken messages for screen readers, through two hidden live regions.

export interface LiveRegion {
  textContent: string | null;
}

export type Politeness = 'polite' | 'assertive';

const LIMIT = 1000;
const REPEAT_WINDOW_MS = 50;

/**
 * Builds an announcer over regions made on first use. `now` is the clock,
 * so tests can run it without waiting.
 */
export function createAnnouncer(makeRegion: (politeness: Politeness) => LiveRegion, now: () => number = Date.now) {
  const regions = new Map<Politeness, LiveRegion>();
  let lastText = '';
  let lastAt = -Infinity;
  return (text: string, politeness: Politeness = 'polite'): void => {
    const cut = text.slice(0, LIMIT);
    if (!cut) return;
    const at = now();
    // The same message fired twice in one burst is read once.
    if (cut === lastText && at - lastAt < REPEAT_WINDOW_MS) return;
    lastText = cut;
    lastAt = at;
    let region = regions.get(politeness);
    if (!region) {
      region = makeRegion(politeness);
      regions.set(politeness, region);
    }
    // A region only speaks when its text changes: make the repeat differ.
    region.textContent = region.textContent === cut ? cut + '\u00a0' : cut;
  };
}

function pageRegion(politeness: Politeness): LiveRegion {
  const region = document.createElement('div');
  region.setAttribute('role', politeness === 'polite' ? 'status' : 'alert');
  region.setAttribute('aria-live', politeness);
  region.className = 'visually-hidden';
  document.body.append(region);
  return region;
}

export const announce = createAnnouncer(pageRegion);
