// The shell on the desktop platform: the built interface inside pendra-desktop
// under Xvfb, driven by desktop-shell.js. Skipped where the host or Xvfb is
// missing; PENDRA_DESKTOP names the host (default build/bin/pendra-desktop).
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';

const UI = fileURLToPath(new URL('..', import.meta.url));
const DIST = path.join(UI, 'dist');
const HOST = process.env.PENDRA_DESKTOP ?? path.join(UI, '..', 'build', 'bin', 'pendra-desktop');
const SAMPLE = '/work/shared/corpus/docx/lotest-balanced-columns.docx';
const usable = existsSync(HOST) && existsSync('/usr/bin/xvfb-run') && existsSync(path.join(DIST, 'index.html')) && existsSync(SAMPLE);

describe.skipIf(!usable)('the shell in pendra-desktop under Xvfb', () => {
  const work = mkdtempSync(path.join(os.tmpdir(), 'pendra-shell-'));
  afterAll(() => rmSync(work, { recursive: true, force: true }));

  function run(name: string, doc: string | null): { status: number | null; output: string } {
    const script = path.join(work, `${name}.js`);
    const source = readFileSync(path.join(UI, 'e2e', 'desktop-shell.js'), 'utf8')
      .replaceAll('__RUN__', name)
      .replaceAll('__DOC__', doc ?? '');
    writeFileSync(script, source);
    mkdirSync(path.join(work, 'data'), { recursive: true });
    const result = spawnSync(
      'timeout',
      ['120', 'xvfb-run', '-a', '-s', '-screen 0 1400x1000x24', HOST, ...(doc ? [doc] : [])],
      {
        env: {
          ...process.env,
          XDG_DATA_HOME: path.join(work, 'data'),
          XDG_CACHE_HOME: path.join(work, 'cache'),
          PENDRA_UI_DIR: DIST,
          PENDRA_TEST_SCRIPT: script,
        },
        encoding: 'utf8',
      },
    );
    return { status: result.status, output: `${result.stdout}\n${result.stderr}` };
  }

  it('shows the start screen and opens Write', () => {
    const { status, output } = run('start', null);
    expect(output).toContain('PASS: start screen and Write');
    expect(status).toBe(0);
  }, 150_000);

  it('opens the start file in Write, saves it in place and keeps its versions', () => {
    const doc = path.join(work, 'docs', 'Shell Save.docx');
    mkdirSync(path.dirname(doc), { recursive: true });
    copyFileSync(SAMPLE, doc);
    const before = readFileSync(doc);
    const { status, output } = run('file', doc);
    expect(output).toMatch(/PASS: saved; versions (save,)?opened/);
    expect(status).toBe(0);
    expect(readFileSync(doc).equals(before)).toBe(false);
  }, 150_000);
});
