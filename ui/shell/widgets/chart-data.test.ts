import { describe, expect, it } from 'vitest';
import {
  addRow,
  addSeries,
  cellValue,
  chartDataOf,
  hasBadCells,
  removeRow,
  removeSeries,
  setCell,
  tableOf,
  type ChartData,
} from './chart-data';

const SALES: ChartData = {
  kind: 'column',
  title: 'Sales',
  cats: ['North', 'South'],
  series: [
    { name: '2025', vals: [1, null] },
    { name: '2026', vals: [2.5, 4] },
  ],
};

describe('a value typed in a cell', () => {
  it.each([
    ['', null],
    ['   ', null],
    ['1,234', 1234],
    ['1,234.5', 1234.5],
    ['-3', -3],
    ['.5', 0.5],
    ['2e3', 2000],
    [' 7 ', 7],
    ['12a', undefined],
    [',', undefined],
    ['0x10', undefined],
    ['Infinity', undefined],
    ['1e999', undefined],
    ['NaN', undefined],
  ])('%j → %s', (text, expected) => {
    expect(cellValue(text)).toBe(expected);
  });
});

describe('editing the table', () => {
  it('comes back unchanged through OK', () => {
    expect(chartDataOf(tableOf(SALES))).toEqual(SALES);
  });

  it('opens a chart without categories or series with one of each', () => {
    const table = tableOf({ kind: 'pie', title: '', cats: [], series: [] });
    expect(table.cats).toHaveLength(1);
    expect(table.names).toHaveLength(1);
    expect(table.cells).toEqual([['']]);
  });

  it.each([
    ['+ Row', addRow, ['North', 'South', 'Category 3'], ['2025', '2026'], [[1, null, null], [2.5, 4, null]]],
    ['+ Series', addSeries, ['North', 'South'], ['2025', '2026', 'Series 3'], [[1, null], [2.5, 4], [null, null]]],
    ['removing the first row', (t: ReturnType<typeof tableOf>) => removeRow(t, 0), ['South'], ['2025', '2026'], [[null], [4]]],
    ['removing the first series', (t: ReturnType<typeof tableOf>) => removeSeries(t, 0), ['North', 'South'], ['2026'], [[2.5, 4]]],
  ])('%s', (_what, edit, cats, names, vals) => {
    const answer = chartDataOf(edit(tableOf(SALES)))!;
    expect(answer.cats).toEqual(cats);
    expect(answer.series.map((s) => s.name)).toEqual(names);
    expect(answer.series.map((s) => s.vals)).toEqual(vals);
  });

  it('never removes the last category or the last series', () => {
    const single = tableOf({ kind: 'line', title: '', cats: ['Only'], series: [{ name: 'One', vals: [5] }] });
    expect(removeRow(single, 0)).toBe(single);
    expect(removeSeries(single, 0)).toBe(single);
  });

  it('blocks OK while a cell is not a number, and answers once it is mended', () => {
    const table = setCell(tableOf(SALES), 1, 0, '12a');
    expect(hasBadCells(table)).toBe(true);
    expect(chartDataOf(table)).toBeNull();
    const mended = setCell(table, 1, 0, '1,234');
    expect(chartDataOf(mended)!.series[0].vals).toEqual([1, 1234]);
  });
});
