import { describe, expect, it, vi } from 'vitest';
import { memoryPrefs } from './fake-platform';
import { UPDATE_EVERY_MS, checkForUpdates, updateState } from './updates';
import { nextTheme, savedTheme } from './theme';

const NOW = 1_800_000_000_000;

describe('automatic update check', () => {
  it.each([
    ['off', undefined, false, false],
    ['off', undefined, true, true],
    ['on', String(NOW - UPDATE_EVERY_MS + 1), false, false],
    ['on', String(NOW - UPDATE_EVERY_MS), false, true],
    [undefined, 'garbage', false, true],
  ])('with updates %s and last check %s (forced %s) checks: %s', async (setting, last, forced, checks) => {
    const prefs = memoryPrefs({ ...(setting ? { 'pendra-updates': setting } : {}), ...(last ? { 'pendra-updates-last': last } : {}) });
    const updater = { check: vi.fn(async () => null), install: vi.fn(async () => {}) };
    const report = await checkForUpdates(updater, prefs, NOW, forced);
    expect(updater.check).toHaveBeenCalledTimes(checks ? 1 : 0);
    expect(report).toBe(checks ? 'You have the newest version.' : null);
    if (checks) expect(prefs.getItem('pendra-updates-last')).toBe(String(NOW));
  });

  it('reports a found update and a failed check, and does nothing on the web', async () => {
    const found = { check: async () => ({ version: '2.1', notes: 'Fixes' }), install: async () => {} };
    expect(await checkForUpdates(found, memoryPrefs(), NOW, true)).toBe('Pendra 2.1 is ready to install.');
    expect(updateState.value).toMatchObject({ version: '2.1', notes: 'Fixes', busy: false });
    const broken = { check: async () => Promise.reject(new Error('offline')), install: async () => {} };
    expect(await checkForUpdates(broken, memoryPrefs(), NOW, true)).toBe("Pendra couldn't reach the update server.");
    expect(await checkForUpdates(null, memoryPrefs(), NOW, true)).toBeNull();
  });
});

describe('themes', () => {
  it.each([
    ['dark', false, 'dark'],
    ['black', false, 'black'],
    [null, true, 'dark'],
    ['purple', false, 'light'],
  ])('stored %s with a dark system %s gives %s', (stored, prefersDark, expected) => {
    expect(savedTheme(memoryPrefs(stored ? { 'wp-theme': stored } : {}), prefersDark)).toBe(expected);
  });

  it('steps light, dark, black and back', () => {
    expect([nextTheme('light'), nextTheme('dark'), nextTheme('black')]).toEqual(['dark', 'black', 'light']);
  });
});
