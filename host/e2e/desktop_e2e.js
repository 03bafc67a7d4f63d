// Injected into the packaged page by pendra-desktop when PENDRA_TEST_SCRIPT
// names this file (after the run script fills in __RUN__ and __DOC__). It
// drives the command channel as the interface does and reports through
// test_finish, which ends the process with the result (test_request_close
// stands in for the window's close button).
(async () => {
  const RUN = '__RUN__';
  const DOC = '__DOC__';

  async function command(name, args, body, headers) {
    const init = { method: 'POST', headers: headers || {} };
    if (body !== undefined) {
      init.body = body;
      init.headers['Content-Type'] = 'application/octet-stream';
    } else {
      init.body = JSON.stringify(args || {});
      init.headers['Content-Type'] = 'application/json';
    }
    const response = await fetch('/__cmd/' + name, init);
    if (!response.ok) throw new Error(await response.text());
    const type = response.headers.get('Content-Type') || '';
    return type.startsWith('application/json') ? response.json() : new Uint8Array(await response.arrayBuffer());
  }

  async function refusal(name, args) {
    try {
      await command(name, args);
    } catch (e) {
      return e.message;
    }
    throw new Error(name + ' was not refused');
  }

  function check(condition, what) {
    if (!condition) throw new Error(what);
  }

  async function waitFor(test, what) {
    for (let i = 0; i < 200; i++) {
      if (test()) return;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error('timed out waiting for ' + what);
  }

  const notes = [];
  try {
    // Started with a file, the shell opens it in its application (this file is
    // no real document, so Write reports it could not open it).
    await waitFor(() => document.querySelector('.topbar') !== null && window.__pendraTest, 'the application screen');
    check(window.isSecureContext, 'the page is not a secure context');
    check(crypto.subtle && typeof crypto.subtle.digest === 'function', 'crypto.subtle is missing');
    check(navigator.locks, 'Web Locks are missing');

    // Storage survives restarts: the second run sees the first run's value.
    if (RUN === 'second') check(localStorage.getItem('e2e-run') === 'first', 'local storage was not kept');
    localStorage.setItem('e2e-run', RUN);
    await new Promise((resolve, reject) => {
      const open = indexedDB.open('e2e', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('v');
      open.onsuccess = () => { open.result.close(); resolve(); };
      open.onerror = () => reject(new Error('IndexedDB did not open'));
    });

    const fonts = await command('font_index');
    const families = Object.keys(fonts);
    check(families.length > 0 && fonts['DejaVu Sans'] >= 1, 'font_index lacks DejaVu Sans');
    notes.push(families.length + ' font families');
    const face = await command('font_file', { family: 'dejavu sans', n: 0 });
    check(face.length > 1000 && face[0] === 0 && face[1] === 1, 'font_file did not return a TrueType file');

    const path = await command('startup_file');
    check(path === DOC, 'startup_file gave ' + path);
    const original = await command('read_file', { path });
    check(new TextDecoder().decode(original) === 'original ' + RUN, 'read_file gave other bytes');

    const bytes = new Uint8Array(256 * 4);
    for (let i = 0; i < bytes.length; i++) bytes[i] = i & 255;
    await command('write_file', undefined, bytes, { path: encodeURIComponent(path) });
    const back = await command('read_file', { path });
    check(back.length === bytes.length && back.every((b, i) => b === bytes[i]), 'the written bytes did not come back');

    check((await refusal('read_file', { path: '/etc/passwd' })) ===
      'Pendra can only use files you chose in an Open or Save box.', 'reading an unchosen file was not refused');
    check((await refusal('write_file', { path })) === 'expected raw bytes', 'JSON body for write_file was accepted');
    check((await refusal('no_such_command', {})) === "Pendra doesn't know that command.", 'unknown command accepted');
    check((await refusal('open_link', { url: 'file:///etc/passwd' })) === "That link can't be opened.", 'file link');

    await command('history_put', undefined, new Uint8Array([1, 2, 3]), { key: encodeURIComponent('file:' + path), id: 'v1' });
    const version = await command('history_get', { key: 'file:' + path, id: 'v1' });
    check(version.length === 3 && version[2] === 3, 'history_get gave other bytes');

    // The page stays the packaged page: no other windows, no navigation away.
    check(window.open('https://example.com/') === null, 'a new window was opened');
    const away = document.createElement('a');
    away.href = 'pendra://elsewhere/index.html';  // would load (as a 404 page) if allowed
    document.body.appendChild(away);
    away.click();
    await new Promise((r) => setTimeout(r, 500));
    check(location.href === 'pendra://app/index.html', 'the page navigated to ' + location.href);

    // A close request goes to the page once it asked to decide about closing.
    // With unsaved changes the shell answers the close request with its save
    // prompt and the window stays open for the remaining checks.
    check(window.__pendraTest && typeof window.__pendraTest.markChanged === 'function', 'the test hook is missing');
    window.__pendraTest.markChanged();
    const asked = new Promise((resolve) => window.addEventListener('pendra-close-requested', resolve, { once: true }));
    await command('watch_close');
    await command('test_request_close');
    await Promise.race([asked, new Promise((_, reject) => setTimeout(() => reject(new Error('no close request')), 5000))]);
    check((await command('window_state')).maximized === false, 'window_state');

    await command('set_title', { title: 'Pendra Office — e2e' });
    await command('test_finish', { passed: true, message: notes.join(', ') });
  } catch (e) {
    await command('test_finish', { passed: false, message: String(e && e.message ? e.message : e) });
  }
})();
