// A web server for the browser build's folder: each file is sent compressed as the browser takes
// it (brotli, else gzip; compressed once, and again when it changes), with an ETag, so that a
// reload asks whether anything was rebuilt and gets 304 Not Modified when nothing was. What
// tools/web.sh serves with; the browser test and the web benchmark serve through it too.
//
//   node web/serve.mjs DIR [--port PORT] [--lan]
//
// serves DIR on 127.0.0.1 (with --lan, on every address of the machine) at PORT (8080 unless
// given), and prints the addresses to open. It compresses the folder's files first, so that the
// first load is served at the speed of every other one.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {promisify} from 'node:util';
import zlib from 'node:zlib';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};
const COMPRESSED = new Set(['.html', '.js', '.mjs', '.wasm', '.data', '.svg']);
const brotli = promisify(zlib.brotliCompress);
const gzip = promisify(zlib.gzip);

// The bodies of one version of a file: as it is, and compressed each way.
async function encodeFile(file, stat) {
  const raw = await fs.promises.readFile(file);
  const bodies = {identity: raw};
  if (COMPRESSED.has(path.extname(file))) {
    [bodies.br, bodies.gzip] = await Promise.all([
      brotli(raw, {params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: raw.length}}),
      gzip(raw, {level: 9}),
    ]);
  }
  return {tag: `"${stat.size.toString(36)}-${Math.floor(stat.mtimeMs).toString(36)}"`, bodies};
}

// Serves the files of dir. Options: host and port (127.0.0.1 and a free port unless given); and
// for tests of the page's failures, variants: {name: {missing, stalled}}, under which /name/FILE
// is dir's FILE, but answered 404 as if absent when it is one of missing, and never answered when
// it is one of stalled. Resolves, once the folder's files are compressed and the server listens,
// to {url, port, close(), encoded(name, accept)}: encoded gives the size of the body that a browser
// taking the encodings of accept (an Accept-Encoding header) gets, and its encoding.
export async function serve(dir, {host = '127.0.0.1', port = 0, variants = {}} = {}) {
  const root = path.resolve(dir);
  const cache = new Map();  // file: its encoding (a promise), while its size and time are the same
  const encoded = async (file) => {
    const stat = await fs.promises.stat(file);
    const key = `${stat.size}:${stat.mtimeMs}`;
    const known = cache.get(file);
    if (known && known.key === key) return known.encoding;
    const encoding = encodeFile(file, stat);
    cache.set(file, {key, encoding});
    return encoding;
  };
  // The body for a client taking the encodings listed in accept (an Accept-Encoding header).
  const choose = (bodies, accept) => {
    for (const name of ['br', 'gzip']) {
      if (bodies[name] && new RegExp(`\\b${name}\\b`).test(accept || '')) return [name, bodies[name]];
    }
    return ['identity', bodies.identity];
  };
  const held = new Set();  // stalled responses, ended when the server closes

  const server = http.createServer(async (request, response) => {
    try {
      let name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
      const variant = /^\/([^/]+)\//.exec(name);
      const {missing = [], stalled = []} = (variant && variants[variant[1]]) || {};
      if (variant && variants[variant[1]]) name = name.slice(variant[0].length - 1);
      if (name === '/') name = '/pallwick.html';
      const file = path.resolve(root, '.' + name);
      const base = path.basename(file);
      if (stalled.includes(base)) {
        held.add(response);
        return;
      }
      if (!file.startsWith(root + path.sep) || missing.includes(base) || !fs.statSync(file, {throwIfNoEntry: false})?.isFile()) {
        response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
        return;
      }
      const {tag, bodies} = await encoded(file);
      const headers = {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
        'ETag': tag,
        'Vary': 'Accept-Encoding',
      };
      if (request.headers['if-none-match'] === tag) {
        response.writeHead(304, headers).end();
        return;
      }
      const [encoding, body] = choose(bodies, request.headers['accept-encoding']);
      if (encoding !== 'identity') headers['Content-Encoding'] = encoding;
      headers['Content-Length'] = body.length;
      response.writeHead(200, headers).end(request.method === 'HEAD' ? undefined : body);
    } catch (error) {
      response.writeHead(500, {'Content-Type': 'text/plain'}).end(`${error.message}\n`);
    }
  });
  // The folder's files are compressed before the first load asks for them.
  await Promise.all(fs.readdirSync(root).map((name) => path.join(root, name))
    .filter((file) => fs.statSync(file).isFile()).map(encoded));
  server.listen(port, host);
  await new Promise((resolve, reject) => {
    server.once('listening', resolve);
    server.once('error', reject);
  });
  const listening = server.address().port;
  return {
    url: `http://${host === '0.0.0.0' ? '127.0.0.1' : host}:${listening}/`,
    port: listening,
    async encoded(name, accept) {
      const {bodies} = await encoded(path.join(root, name));
      const [encoding, body] = choose(bodies, accept);
      return {encoding, size: body.length};
    },
    close() {
      for (const response of held) response.destroy();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// --- Run as a program (tools/web.sh) ---

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const dir = args.find((a, i) => !a.startsWith('--') && args[i - 1] !== '--port');
  const at = args.indexOf('--port');
  const port = at >= 0 ? Number(args[at + 1]) : 8080;
  const lan = args.includes('--lan');
  if (!dir || !Number.isInteger(port)) {
    console.error('usage: node web/serve.mjs DIR [--port PORT] [--lan]');
    process.exit(2);
  }
  const server = await serve(dir, {host: lan ? '0.0.0.0' : '127.0.0.1', port});
  const hosts = ['127.0.0.1'];
  if (lan) {
    for (const addresses of Object.values(os.networkInterfaces())) {
      for (const a of addresses || []) if (a.family === 'IPv4' && !a.internal) hosts.push(a.address);
    }
  }
  console.log(`pallwick is served at ${hosts.map((h) => `http://${h}:${server.port}/pallwick.html`).join(' and ')} (Ctrl+C stops it)`);
  if (lan) console.log('Any device on this network can open it: a phone or a tablet on the same Wi-Fi, for example.');
  const stop = () => server.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
