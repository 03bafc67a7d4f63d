import { describe, expect, it } from 'vitest';
import { fakePlatform, memoryPrefs } from './fake-platform';
import { readIndex, storeVersion, type VersionRecord } from './history';
import { clickSelection, dayHeading, deleteVersion, groupByDay, renameVersion, versionAmount, versionCopyName } from './version-list';

// Local times, so the tests hold in any time zone.
const at = (y: number, m: number, d: number, h = 12, min = 0) => new Date(y, m - 1, d, h, min).getTime();
const NOW = at(2026, 12, 17, 15, 30);

describe('day headings', () => {
  it.each([
    ['earlier today', at(2026, 12, 17, 0, 5), 'Today'],
    ['late yesterday', at(2026, 12, 16, 23, 59), 'Yesterday'],
    ['this year', at(2026, 12, 10), 'Thursday, December 10'],
    ['last year', at(2025, 3, 4), 'Tuesday, March 4, 2025'],
    ['a clock set back', at(2026, 12, 18), 'Today'],
  ])('%s', (_what, time, heading) => {
    expect(dayHeading(time, NOW)).toBe(heading);
  });

  it('groups consecutive versions of the same day under one heading', () => {
    const v = (id: string, time: number) => ({ id, time }) as VersionRecord;
    const groups = groupByDay([v('a', at(2026, 12, 17, 14)), v('b', at(2026, 12, 17, 9)), v('c', at(2026, 12, 16, 9)), v('d', at(2026, 12, 1))], NOW);
    expect(groups.map((g) => [g.day, g.versions.map((x) => x.id)])).toEqual([
      ['Today', ['a', 'b']],
      ['Yesterday', ['c']],
      ['Tuesday, December 1', ['d']],
    ]);
  });
});

describe('selecting versions', () => {
  it.each([
    ['a plain click selects only that one', ['a', 'b'], 'c', false, ['c']],
    ['Ctrl-click adds a second', ['a'], 'b', true, ['a', 'b']],
    ['a third gives the first up', ['a', 'b'], 'c', true, ['b', 'c']],
    ['Ctrl-click on a selected one removes it', ['a', 'b'], 'a', true, ['b']],
    ['Ctrl-click on nothing selected', [], 'a', true, ['a']],
  ])('%s', (_what, before, id, additive, after) => {
    expect(clickSelection(before, id, additive)).toEqual(after);
  });
});

describe('texts of a version', () => {
  it.each([
    ['Budget.xlsx', at(2026, 3, 9, 7, 5), 'xlsx', 'Budget (2026-03-09 07.05).xlsx'],
    ['Talk.final.pptx', at(2026, 12, 17, 15, 30), 'pptx', 'Talk.final (2026-12-17 15.30).pptx'],
    ['Scan', at(2026, 1, 1, 0, 0), 'pdf', 'Scan (2026-01-01 00.00).pdf'],
  ])('the copy of %s', (name, time, ext, expected) => {
    expect(versionCopyName(name, time, ext)).toBe(expected);
  });

  it.each([
    [{ words: 1, size: 9000 }, '1 word'],
    [{ words: 1234, size: 9000 }, '1234 words'],
    [{ words: 0, size: 100 }, '1 KB'],
    [{ words: 0, size: 10_752 }, '11 KB'],
  ])('%j reads %s', (v, text) => {
    expect(versionAmount(v)).toBe(text);
  });
});

describe('renaming and deleting a stored version', () => {
  it('renames in place, deletes record and bytes, and ignores unknown ids', async () => {
    const platform = fakePlatform();
    const ctx = { platform, prefs: memoryPrefs(), now: () => NOW, random: () => 0.25 };
    const first = (await storeVersion(ctx, 'file:/a.docx', new Uint8Array([1]), 'save', 3, '', undefined))!;
    ctx.now = () => NOW + 1000;
    const second = (await storeVersion(ctx, 'file:/a.docx', new Uint8Array([2]), 'save', 4, '', undefined))!;

    await renameVersion(platform, 'file:/a.docx', first.id, '  Sent to Ana ');
    await renameVersion(platform, 'file:/a.docx', 'nope', 'x');
    let index = await readIndex(platform, 'file:/a.docx');
    expect(index.versions.map((v) => [v.id, v.label])).toEqual([
      [second.id, ''],
      [first.id, 'Sent to Ana'],
    ]);

    await deleteVersion(platform, 'file:/a.docx', second.id);
    await deleteVersion(platform, 'file:/a.docx', 'nope');
    index = await readIndex(platform, 'file:/a.docx');
    expect(index.versions.map((v) => v.id)).toEqual([first.id]);
    await expect(platform.historyGet('file:/a.docx', second.id)).resolves.toBeNull();
    await expect(platform.historyGet('file:/a.docx', first.id)).resolves.toEqual(new Uint8Array([1]));
  });
});
