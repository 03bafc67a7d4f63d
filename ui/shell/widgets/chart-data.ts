// The chart data box's table as the user edits it: every cell is text until
// OK turns the table back into chart data.

export type ChartKind = 'column' | 'bar' | 'line' | 'area' | 'pie';

export const CHART_KINDS: ReadonlyArray<{ kind: ChartKind; label: string }> = [
  { kind: 'column', label: 'Column' },
  { kind: 'bar', label: 'Bar' },
  { kind: 'line', label: 'Line' },
  { kind: 'area', label: 'Area' },
  { kind: 'pie', label: 'Pie' },
];

export interface ChartSeries {
  name: string;
  vals: Array<number | null>;
}

export interface ChartData {
  kind: ChartKind;
  title: string;
  cats: string[];
  series: ChartSeries[];
}

/** The editable table: `cells[row][series]` holds the text of each value. */
export interface ChartTable {
  kind: ChartKind;
  title: string;
  cats: string[];
  names: string[];
  cells: string[][];
}

export function tableOf(data: ChartData): ChartTable {
  // A chart with no categories or no series still opens with one of each.
  const cats = data.cats.length > 0 ? [...data.cats] : ['Category 1'];
  const series = data.series.length > 0 ? data.series : [{ name: 'Series 1', vals: [] }];
  return {
    kind: data.kind,
    title: data.title,
    cats,
    names: series.map((s) => s.name),
    cells: cats.map((_, row) =>
      series.map((s) => {
        const v = s.vals[row];
        return v === null || v === undefined || !Number.isFinite(v) ? '' : String(v);
      }),
    ),
  };
}

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/** A cell's value: null for an empty cell, a number, or undefined when the text is not one. */
export function cellValue(text: string): number | null | undefined {
  const plain = text.replace(/,/g, '').trim();
  if (text.trim() === '') return null;
  // Only plain decimals: "0x10", "Infinity" and the like are not what anyone typed as a value.
  if (!DECIMAL.test(plain)) return undefined;
  const n = Number(plain);
  return Number.isFinite(n) ? n : undefined;
}

export function hasBadCells(table: ChartTable): boolean {
  return table.cells.some((row) => row.some((cell) => cellValue(cell) === undefined));
}

export function addRow(table: ChartTable): ChartTable {
  const cats = [...table.cats, `Category ${table.cats.length + 1}`];
  return { ...table, cats, cells: [...table.cells, table.names.map(() => '')] };
}

export function addSeries(table: ChartTable): ChartTable {
  return {
    ...table,
    names: [...table.names, `Series ${table.names.length + 1}`],
    cells: table.cells.map((row) => [...row, '']),
  };
}

export function removeRow(table: ChartTable, row: number): ChartTable {
  if (table.cats.length <= 1 || row < 0 || row >= table.cats.length) return table;
  return {
    ...table,
    cats: table.cats.filter((_, i) => i !== row),
    cells: table.cells.filter((_, i) => i !== row),
  };
}

export function removeSeries(table: ChartTable, column: number): ChartTable {
  if (table.names.length <= 1 || column < 0 || column >= table.names.length) return table;
  return {
    ...table,
    names: table.names.filter((_, i) => i !== column),
    cells: table.cells.map((row) => row.filter((_, i) => i !== column)),
  };
}

export function setCell(table: ChartTable, row: number, column: number, text: string): ChartTable {
  return {
    ...table,
    cells: table.cells.map((r, i) => (i === row ? r.map((c, j) => (j === column ? text : c)) : r)),
  };
}

/** The answer OK gives, or null while some cell is not a number. */
export function chartDataOf(table: ChartTable): ChartData | null {
  if (hasBadCells(table)) return null;
  return {
    kind: table.kind,
    title: table.title,
    cats: [...table.cats],
    series: table.names.map((name, column) => ({
      name,
      vals: table.cells.map((row) => cellValue(row[column]) as number | null),
    })),
  };
}
