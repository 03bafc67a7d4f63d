// The "Chart data" box: kind, title and a grid of categories by series.
// Answers onsave with the edited chart data, or onclose.
import type { JSX } from 'preact';
import { useState } from 'preact/hooks';
import {
  CHART_KINDS,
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
  type ChartKind,
  type ChartTable,
} from './chart-data';

export interface ChartDataBoxProps {
  data: ChartData;
  onsave(data: ChartData): void;
  onclose(): void;
}

function KindIcon({ kind }: { kind: ChartKind }) {
  const shapes: Record<ChartKind, JSX.Element> = {
    column: <path d="M3 17V9h3v8zM8.5 17V4h3v13zM14 17v-6h3v6z" />,
    bar: <path d="M3 3h8v3H3zM3 8.5h14v3H3zM3 14h5v3H3z" />,
    line: <path d="M2 15l5-6 4 3 7-8" fill="none" stroke="currentColor" stroke-width="2" />,
    area: <path d="M2 18V13l5-6 4 3 7-7v15z" />,
    pie: <path d="M10 2a8 8 0 1 0 8 8h-8zM12 0v8h8a8 8 0 0 0-8-8z" />,
  };
  return (
    <svg viewBox="0 0 20 20" width="20" height="20" aria-hidden="true" fill="currentColor">
      {shapes[kind]}
    </svg>
  );
}

export function ChartDataBox({ data, onsave, onclose }: ChartDataBoxProps) {
  const [table, setTable] = useState<ChartTable>(() => tableOf(data));
  const bad = hasBadCells(table);
  const change = (next: ChartTable) => setTable(next);

  const ok = () => {
    const answer = chartDataOf(table);
    if (answer) onsave(answer);
  };

  return (
    <div
      class="backdrop"
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.stopPropagation();
          onclose();
        }
      }}
    >
      <div class="box chart-data" role="dialog" aria-labelledby="chart-data-heading">
        <h2 id="chart-data-heading">Chart data</h2>
        <fieldset class="chart-kinds">
          <legend>Kind</legend>
          {CHART_KINDS.map(({ kind, label }) => (
            <label key={kind}>
              <input
                type="radio"
                name="chart-kind"
                value={kind}
                checked={table.kind === kind}
                onChange={() => change({ ...table, kind })}
              />
              <KindIcon kind={kind} />
              {label}
            </label>
          ))}
        </fieldset>
        <label class="chart-title">
          Title{' '}
          <input
            type="text"
            placeholder="No title"
            value={table.title}
            onInput={(e) => change({ ...table, title: (e.currentTarget as HTMLInputElement).value })}
          />
        </label>
        <div class="chart-grid-scroll">
          <table class="chart-grid">
            <thead>
              <tr>
                <td />
                {table.names.map((name, column) => (
                  <th key={column} scope="col">
                    <input
                      type="text"
                      title="Series name"
                      aria-label={`Series name ${column + 1}`}
                      value={name}
                      onInput={(e) =>
                        change({
                          ...table,
                          names: table.names.map((n, j) => (j === column ? (e.currentTarget as HTMLInputElement).value : n)),
                        })
                      }
                    />
                    {table.names.length > 1 && (
                      <button
                        type="button"
                        class="remove"
                        title="Remove this series"
                        aria-label={`Remove this series (${column + 1})`}
                        onClick={() => change(removeSeries(table, column))}
                      >
                        ×
                      </button>
                    )}
                  </th>
                ))}
                <td>
                  <button type="button" title="Add a series" onClick={() => change(addSeries(table))}>
                    + Series
                  </button>
                </td>
              </tr>
            </thead>
            <tbody>
              {table.cats.map((cat, row) => (
                <tr key={row}>
                  <th scope="row">
                    <input
                      type="text"
                      title="Category"
                      aria-label={`Category ${row + 1}`}
                      value={cat}
                      onInput={(e) =>
                        change({
                          ...table,
                          cats: table.cats.map((c, i) => (i === row ? (e.currentTarget as HTMLInputElement).value : c)),
                        })
                      }
                    />
                    {table.cats.length > 1 && (
                      <button
                        type="button"
                        class="remove"
                        title="Remove this row"
                        aria-label={`Remove this row (${row + 1})`}
                        onClick={() => change(removeRow(table, row))}
                      >
                        ×
                      </button>
                    )}
                  </th>
                  {table.cells[row].map((cell, column) => (
                    <td key={column}>
                      <input
                        type="text"
                        inputMode="decimal"
                        title="Value"
                        aria-label={`Value, row ${row + 1}, series ${column + 1}`}
                        aria-invalid={cellValue(cell) === undefined}
                        value={cell}
                        onInput={(e) => change(setCell(table, row, column, (e.currentTarget as HTMLInputElement).value))}
                      />
                    </td>
                  ))}
                  <td />
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        <button type="button" onClick={() => change(addRow(table))}>
          + Row
        </button>
        <p class="warning" role="status">
          {bad ? 'Some values are not numbers.' : ''}
        </p>
        <div class="buttons">
          <button type="button" onClick={onclose}>
            Cancel
          </button>
          <button type="button" class="primary" aria-disabled={bad} onClick={ok}>
            OK
          </button>
        </div>
      </div>
    </div>
  );
}

