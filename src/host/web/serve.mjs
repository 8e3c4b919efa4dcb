// A static server for the built page on 127.0.0.1: node serve.mjs SITE [PORT].
// Port 0 picks a free one; the first line on standard output is the address.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.css': 'text/css', '.png': 'image/png', '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// `wrongTypes`: other Content-Types by extension, as a misconfigured server sends them (tests).
export function serve(site, port = 0, wrongTypes = {}) {
  const root = normalize(site) + sep;
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(root)) { res.writeHead(403).end(); return; }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': wrongTypes[extname(file)] || types[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache' });
      res.end(body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [site, port] = process.argv.slice(2);
  if (!site) { console.error('usage: node serve.mjs SITE [PORT]'); process.exit(2); }
  serve(site, Number(port || 8070)).then(
    server => console.log(`zelm: serving ${site} on http://127.0.0.1:${server.address().port}/`),
    error => { console.error(`zelm: cannot serve on 127.0.0.1:${port}: ${error.message}`); process.exit(1); });
}
