// Builds third-party-notices.txt from the licences of what the interface and
// the engine ship: the npm packages bundled into the page, and the libraries
// compiled into the engine, whose licence texts Debian keeps beside them.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import type { Plugin } from 'vite';

export const NOTICES_FILE = 'third-party-notices.txt';

interface Shipped {
  name: string;
  use: string;
  /** Licence files to read, first found wins. */
  files: string[];
}

function shipped(uiRoot: string): Shipped[] {
  const npm = (pkg: string) => path.join(uiRoot, 'node_modules', pkg, 'LICENSE');
  const debian = (pkg: string) => `/usr/share/doc/${pkg}/copyright`;
  return [
    { name: 'Preact', use: 'the interface', files: [npm('preact')] },
    { name: '@preact/signals', use: 'the interface', files: [npm('@preact/signals')] },
    { name: '@preact/signals-core', use: 'the interface', files: [npm('@preact/signals-core')] },
    { name: 'zlib', use: 'reading and writing ZIP packages', files: [debian('zlib1g')] },
    { name: 'HarfBuzz', use: 'text shaping and font subsetting', files: [debian('libharfbuzz0b'), debian('libharfbuzz-dev')] },
    { name: 'libpng', use: 'pictures', files: [debian('libpng16-16'), debian('libpng-dev')] },
    { name: 'Mbed TLS (mbedcrypto)', use: 'PDF encryption', files: [debian('libmbedcrypto7'), debian('libmbedtls-dev')] },
    { name: 'utf8proc', use: 'Unicode properties', files: [debian('libutf8proc2'), debian('libutf8proc-dev')] },
    { name: 'cmark-gfm', use: 'Markdown', files: [debian('libcmark-gfm0.29.0.gfm.6'), debian('libcmark-gfm-dev')] },
    { name: 'Hunspell', use: 'spelling', files: [debian('libhunspell-1.7-0'), debian('libhunspell-dev')] },
    { name: 'JSON for Modern C++', use: 'JSON in the engine', files: [debian('nlohmann-json3-dev')] },
  ];
}

/** The notices text, and the names whose licence text could not be found. */
export function noticesText(uiRoot: string): { text: string; missing: string[] } {
  const parts: string[] = [];
  const missing: string[] = [];
  for (const item of shipped(uiRoot)) {
    const file = item.files.find((f) => existsSync(f));
    if (!file) {
      missing.push(item.name);
      continue;
    }
    const rule = '='.repeat(72);
    parts.push(`${rule}\n${item.name} (${item.use})\n${rule}\n\n${readFileSync(file, 'utf8').trim()}\n`);
  }
  return { text: parts.join('\n'), missing };
}

export function thirdPartyNotices(uiRoot: string): Plugin {
  return {
    name: 'pendra-notices',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        if (req.url?.split('?')[0] !== `/${NOTICES_FILE}`) return next();
        res.setHeader('Content-Type', 'text/plain; charset=utf-8');
        res.end(noticesText(uiRoot).text);
      });
    },
    generateBundle() {
      const { text, missing } = noticesText(uiRoot);
      if (missing.length > 0) this.warn(`No licence text found for ${missing.join(', ')}; the notices leave them out.`);
      this.emitFile({ type: 'asset', fileName: NOTICES_FILE, source: text });
    },
  };
}
