// A bare page with the shared widgets, opened as index.html#widgets, so the
// browser tests can reach them before every application window uses them.
import { useMemo, useState } from 'preact/hooks';
import { pagePrefs, storeVersion } from '../history';
import { VersionPanel } from '../VersionPanel';
import { createWebPlatform } from '../web-platform';
import { ChartDataBox } from './ChartDataBox';
import type { ChartData } from './chart-data';
import { FontPicker } from './FontPicker';

const FONTS = ['Arial', 'Caladea', 'Candara', 'Carlito', 'DejaVu Sans', 'Garamond', 'Liberation Sans', 'Liberation Serif'];

const BOOK_NAME = 'Budget.xlsx';
const BOOK_PATH = '/check/Budget.xlsx';
const BOOK_KEY = 'file:/check/budget.xlsx';

const SAMPLE: ChartData = {
  kind: 'column',
  title: 'Sales',
  cats: ['North', 'South'],
  series: [{ name: '2026', vals: [3, 4] }],
};

export function WidgetCheck() {
  const [font, setFont] = useState('Carlito');
  const [chart, setChart] = useState<ChartData>(SAMPLE);
  const [editing, setEditing] = useState(false);
  const [log, setLog] = useState<string[]>([]);
  const [history, setHistory] = useState(false);
  const note = (line: string) => setLog((l) => [...l, line]);
  const platform = useMemo(createWebPlatform, []);
  const ctx = { platform, prefs: pagePrefs(), now: () => Date.now() };
  const meta = { name: BOOK_NAME, path: BOOK_PATH, app: 'sheets' as const };
  const seed = async () => {
    await storeVersion(ctx, BOOK_KEY, new TextEncoder().encode('first'), 'opened', 0, '', meta);
    note('seeded');
  };
  return (
    <main class="widget-check">
      <h1>Shared widgets</h1>
      <FontPicker
        value={font}
        fonts={FONTS}
        onpick={(name) => {
          setFont(name);
          note(`pick ${name}`);
        }}
        oncancel={() => note('cancel')}
      />
      <p>
        <button type="button" onClick={() => setEditing(true)}>
          Edit chart data…
        </button>
      </p>
      <p>
        <button type="button" onClick={() => void seed()}>
          Keep a first version
        </button>{' '}
        <button type="button" onClick={() => setHistory(true)}>
          Version history…
        </button>
      </p>
      <output data-testid="chart">{JSON.stringify(chart)}</output>
      <ul aria-label="Answers" data-testid="log">
        {log.map((line, i) => (
          <li key={i}>{line}</li>
        ))}
      </ul>
      {editing && (
        <ChartDataBox
          data={chart}
          onsave={(data) => {
            setChart(data);
            setEditing(false);
            note('save');
          }}
          onclose={() => {
            setEditing(false);
            note('close');
          }}
        />
      )}
      {history && (
        <VersionPanel
          platform={platform}
          historyKey={BOOK_KEY}
          name={BOOK_NAME}
          ext="xlsx"
          filterName="Excel Workbook"
          keep={async (label) =>
            !!(await storeVersion(ctx, BOOK_KEY, new TextEncoder().encode(`named ${label}`), 'named', 0, label, meta))
          }
          onRestore={async (bytes) => note(`restore ${new TextDecoder().decode(bytes)}`)}
          onClose={() => setHistory(false)}
        />
      )}
    </main>
  );
}
