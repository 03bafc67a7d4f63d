// Injected into the packaged page by pendra-desktop (PENDRA_TEST_SCRIPT) after
// the test fills in __RUN__ and __DOC__: drives the shell as a user would and
// reports through the host's test_finish command.
(async () => {
  const RUN = '__RUN__';
  const DOC = '__DOC__';

  async function command(name, args) {
    const response = await fetch('/__cmd/' + name, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args || {}),
    });
    if (!response.ok) throw new Error(await response.text());
    const type = response.headers.get('Content-Type') || '';
    return type.startsWith('application/json') ? response.json() : new Uint8Array(await response.arrayBuffer());
  }

  async function waitFor(test, what) {
    for (let i = 0; i < 300; i++) {
      const value = test();
      if (value) return value;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error('timed out waiting for ' + what);
  }

  // The desktop shell titles the native window; the top bar shows the same title.
  const title = () => document.querySelector('.topbar .title')?.textContent || '';
  const button = (name) =>
    [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') || b.textContent.trim()) === name);

  try {
    if (RUN === 'start') {
      await waitFor(() => document.querySelector('main.start h1')?.textContent === 'Pendra Office', 'the start screen');
      for (const label of ['Minimise', 'Maximise', 'Close']) await waitFor(() => button(label), 'the ' + label + ' button');
      document.querySelector('button.launch-write').click();
      await waitFor(() => window.__pendraTest, 'the Write screen');
      await waitFor(() => title() === 'Document1', 'the Write title');
      (await waitFor(() => button('Pendra Office'), 'the brand button')).click();
      await waitFor(() => document.querySelector('main.start h1'), 'the start screen again');
      await command('test_finish', { passed: true, message: 'start screen and Write' });
      return;
    }

    // Started with a file: it opens in Write, and Save writes it back in place.
    await waitFor(() => window.__pendraTest, 'the start file in Write');
    const status = document.querySelector('.status')?.textContent || '';
    if (status) throw new Error('the start file did not open: ' + status);
    window.__pendraTest.markChanged();
    await waitFor(() => title() === '• Shell Save', 'the changed title');
    button('Save').click();
    await waitFor(() => title() === 'Shell Save', 'the saved title');
    const written = await command('read_file', { path: DOC });
    if (written[0] !== 0x50 || written[1] !== 0x4b) throw new Error('the saved file is not a package');
    const index = JSON.parse(await command('history_index', { key: 'file:' + DOC.toLowerCase() }));
    const kinds = index.versions.map((v) => v.kind).join(',');
    if (!kinds.endsWith('opened')) throw new Error('the history holds ' + kinds);
    await command('test_finish', { passed: true, message: 'saved; versions ' + kinds });
  } catch (e) {
    await command('test_finish', { passed: false, message: String(e && e.message ? e.message : e) });
  }
})();
