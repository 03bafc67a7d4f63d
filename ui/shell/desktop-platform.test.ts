import { describe, expect, it, vi } from 'vitest';
import { HostChannel, createDesktopPlatform } from './desktop-platform';
import { OPEN_FILTERS } from './routing';

interface Sent {
  name: string;
  json?: unknown;
  bytes?: Uint8Array;
  headers: Record<string, string>;
}

/** A host that answers each command from a table and records what the page sent. */
function fakeHost(answers: Record<string, unknown | ((sent: Sent) => unknown)>) {
  const sent: Sent[] = [];
  const fetcher = vi.fn(async (url: string, init: RequestInit) => {
    const name = new URL(url).pathname.replace('/__cmd/', '');
    const headers = init.headers as Record<string, string>;
    const raw = headers['Content-Type'] === 'application/octet-stream';
    const call: Sent = {
      name,
      headers,
      ...(raw ? { bytes: init.body as Uint8Array } : { json: JSON.parse(init.body as string) }),
    };
    sent.push(call);
    let answer = answers[name];
    if (typeof answer === 'function') answer = (answer as (s: Sent) => unknown)(call);
    if (answer instanceof Error) return new Response(answer.message, { status: 400, headers: { 'Content-Type': 'text/plain' } });
    if (answer instanceof Uint8Array) return new Response(answer as BodyInit, { headers: { 'Content-Type': 'application/octet-stream' } });
    return new Response(JSON.stringify(answer ?? null), { headers: { 'Content-Type': 'application/json' } });
  });
  const events = new EventTarget();
  const platform = createDesktopPlatform(new HostChannel(fetcher, 'pendra://app/index.html'), events);
  return { platform, sent, events };
}

const BYTES = new Uint8Array([80, 75, 3, 4]);

describe('desktop platform commands', () => {
  it('opens through the Open box with every filter, then reads the chosen path', async () => {
    const { platform, sent } = fakeHost({ pick_open: '/home/me/Report.docx', read_file: BYTES });
    const file = await platform.openFile();
    expect(file).toEqual({ name: 'Report.docx', path: '/home/me/Report.docx', bytes: BYTES });
    expect(sent.map((s) => s.name)).toEqual(['pick_open', 'read_file']);
    expect(sent[0]!.json).toEqual({ filters: OPEN_FILTERS });
    expect(sent[1]!.json).toEqual({ path: '/home/me/Report.docx' });
  });

  it('names a file by the last part of a path with either separator', async () => {
    const { platform } = fakeHost({ read_file: BYTES });
    expect((await platform.readPath('C:\\Users\\me\\a.odt'))!.name).toBe('a.odt');
  });

  it('answers null when a box is cancelled', async () => {
    const { platform, sent } = fakeHost({ pick_open: null, pick_save: null });
    expect(await platform.openFile()).toBeNull();
    expect(await platform.pickSaveTarget('a.docx')).toBeNull();
    expect(await platform.exportFile(BYTES, 'a.pdf', 'PDF', 'pdf')).toBeNull();
    expect(sent.map((s) => s.name)).toEqual(['pick_open', 'pick_save', 'pick_save']);
  });

  it('asks the Save box with the current format first and the fallback', async () => {
    const { platform, sent } = fakeHost({ pick_save: '/tmp/notes.odt' });
    expect(await platform.pickSaveTarget('notes.odt')).toEqual({ name: 'notes.odt', path: '/tmp/notes.odt' });
    const args = sent[0]!.json as { filters: Array<{ name: string }>; fallback: string; known: string[] };
    expect(args.filters[0]!.name).toBe('OpenDocument Text');
    expect(args.fallback).toBe('odt');
  });

  it('writes raw bytes with the path URI-encoded in a header', async () => {
    const { platform, sent } = fakeHost({ write_file: null });
    await platform.writeTarget(BYTES, { name: 'ä b.docx', path: '/tmp/ä b.docx' });
    expect(sent[0]).toMatchObject({ name: 'write_file', bytes: BYTES, headers: { path: '%2Ftmp%2F%C3%A4%20b.docx' } });
    await expect(platform.writeTarget(BYTES, { name: 'x.docx' })).rejects.toThrow('no path');
  });

  it('exports through a one-filter Save box and writes the chosen path', async () => {
    const { platform, sent } = fakeHost({ pick_save: '/tmp/out.pdf', write_file: null });
    expect(await platform.exportFile(BYTES, 'a.pdf', 'PDF', 'pdf')).toEqual({ name: 'out.pdf', path: '/tmp/out.pdf' });
    expect(sent[0]!.json).toEqual({ name: 'a.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }], known: ['pdf'], fallback: 'pdf' });
    expect(sent[1]!.headers.path).toBe(encodeURIComponent('/tmp/out.pdf'));
  });

  it('passes the host message on, but turns failed byte reads into null', async () => {
    const refusal = new Error('Pendra can only use files you chose in an Open or Save box.');
    const { platform } = fakeHost({ read_file: refusal, history_get: new Error('gone'), font_file: new Error('no font') });
    await expect(platform.readPath('/etc/passwd')).rejects.toThrow(refusal.message);
    expect(await platform.historyGet('file:/a', 'v1')).toBeNull();
    expect(await platform.fontFile('Carlito', 0)).toBeNull();
  });

  it('sends history versions as bytes with key and id headers', async () => {
    const { platform, sent } = fakeHost({ history_index: '{"v":2,"versions":[]}', history_all: [['file:/a', '{}'], ['bad']] });
    await platform.historyPut('file:/a b', 'k1-abcd', BYTES);
    expect(sent[0]).toMatchObject({ name: 'history_put', headers: { key: 'file%3A%2Fa%20b', id: 'k1-abcd' } });
    expect(await platform.historyIndex('file:/a')).toBe('{"v":2,"versions":[]}');
    expect(await platform.historyAll()).toEqual([['file:/a', '{}']]);
  });

  it('reads the old recovery copy only when the host has one', async () => {
    const none = fakeHost({ load_recovery_info: null });
    expect(await none.platform.loadRecovery()).toBeNull();
    expect(none.sent.map((s) => s.name)).toEqual(['load_recovery_info']);
    const some = fakeHost({ load_recovery_info: 'Draft.docx', load_recovery: BYTES });
    expect(await some.platform.loadRecovery()).toEqual({ name: 'Draft.docx', bytes: BYTES });
  });

  it('asks the current close hook and closes only when it allows', async () => {
    const { platform, sent, events } = fakeHost({});
    let allow = false;
    platform.onCloseRequested(async () => false);
    platform.onCloseRequested(async () => allow);
    expect(sent.filter((s) => s.name === 'watch_close')).toHaveLength(1);

    events.dispatchEvent(new Event('pendra-close-requested'));
    await vi.waitFor(() => expect(sent.length).toBeGreaterThan(0));
    await new Promise((r) => setTimeout(r, 10));
    expect(sent.some((s) => s.name === 'window_close')).toBe(false);

    allow = true;
    events.dispatchEvent(new Event('pendra-close-requested'));
    await vi.waitFor(() => expect(sent.some((s) => s.name === 'window_close')).toBe(true));
  });

  it('reads a start file only when the program was started with one', async () => {
    const { platform } = fakeHost({ startup_file: null });
    expect(await platform.startupFile()).toBeNull();
  });
});
