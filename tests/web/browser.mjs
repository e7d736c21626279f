// Headless Chromium driven over the DevTools protocol, with Node's own WebSocket (node
// --experimental-websocket on Node 20), and a static file server for the page: what the browser
// test and the web benchmark share. No npm package is needed.
import {spawn, spawnSync} from 'node:child_process';
import {once} from 'node:events';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

// Node 20 has WebSocket only with --experimental-websocket: a script that needs it and was started
// without that flag is run again with it, and ends with the status of that run. Returns false
// when this Node has no WebSocket at all, true when it has one now.
export function ensureWebSocket() {
  if (typeof WebSocket !== 'undefined') return true;
  if (process.execArgv.includes('--experimental-websocket')) return false;
  const again = spawnSync(process.execPath, ['--experimental-websocket', ...process.execArgv, ...process.argv.slice(1)],
                          {stdio: 'inherit'});
  if (again.status === 9) return false;  // Node's status for a flag it does not know
  process.exit(again.status ?? 1);
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

// Serves the files of dir on 127.0.0.1 at a free port, gzipped for a client that takes gzip.
export async function serve(dir) {
  const server = http.createServer((request, response) => {
    const name = path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = path.join(dir, name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    let body = fs.readFileSync(file);
    const headers = {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store'};
    if (/\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      body = zlib.gzipSync(body);
      headers['Content-Encoding'] = 'gzip';
    }
    response.writeHead(200, headers).end(body);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return {url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close()};
}

// The flags of a headless Chromium that draws WebGL in software (SwiftShader) and makes no
// connection of its own to anywhere.
const FLAGS = [
  '--headless=new', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--no-first-run', '--no-default-browser-check', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--disable-quic', '--disable-default-apps', '--disable-extensions', '--mute-audio',
  '--force-device-scale-factor=1', '--hide-scrollbars', '--remote-debugging-port=0',
];

export class Browser {
  // Starts Chromium (CHROMIUM or chromium on PATH) with a window of width by height pixels, and
  // any further flags given.
  static async launch(width, height, more = []) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pallwick-chromium-'));
    const flags = [...FLAGS, ...more, `--user-data-dir=${profile}`, `--window-size=${width},${height}`];
    if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
    const child = spawn(process.env.CHROMIUM || 'chromium', [...flags, 'about:blank'],
                        {stdio: ['ignore', 'ignore', 'pipe']});
    let errors = '';
    child.stderr.on('data', (chunk) => { errors = (errors + chunk).slice(-4000); });
    const portFile = path.join(profile, 'DevToolsActivePort');
    const deadline = Date.now() + 30000;
    while (!fs.existsSync(portFile) || fs.readFileSync(portFile, 'utf8').split('\n').length < 2) {
      if (child.exitCode !== null) throw new Error(`chromium ended at start:\n${errors}`);
      if (Date.now() > deadline) throw new Error(`chromium gave no DevTools port within 30 s:\n${errors}`);
      await new Promise((r) => setTimeout(r, 50));
    }
    const [port, endpoint] = fs.readFileSync(portFile, 'utf8').split('\n');
    const socket = new WebSocket(`ws://127.0.0.1:${port}${endpoint}`);
    await new Promise((resolve, reject) => {
      socket.onopen = resolve;
      socket.onerror = () => reject(new Error('no DevTools connection'));
    });
    return new Browser(child, profile, socket);
  }

  constructor(child, profile, socket) {
    this.child = child;
    this.profile = profile;
    this.socket = socket;
    this.next = 1;
    this.pending = new Map();
    this.listeners = [];
    socket.onmessage = (message) => {
      const data = JSON.parse(message.data);
      if (data.id !== undefined) {
        const {resolve, reject, method} = this.pending.get(data.id);
        this.pending.delete(data.id);
        if (data.error) reject(new Error(`${method}: ${data.error.message}`));
        else resolve(data.result);
      } else {
        for (const listener of [...this.listeners]) listener(data);
      }
    };
  }

  // A protocol command, to the browser or, with a session, to a page.
  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    this.socket.send(JSON.stringify({id, method, params, sessionId}));
    return new Promise((resolve, reject) => this.pending.set(id, {resolve, reject, method}));
  }

  // The first event of that name (of that session, if given) for which test(params) holds.
  event(method, test = () => true, timeout = 30000, sessionId = undefined) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.listeners = this.listeners.filter((l) => l !== listener);
        reject(new Error(`no ${method} within ${timeout / 1000} s`));
      }, timeout);
      const listener = (data) => {
        if (data.method !== method || (sessionId && data.sessionId !== sessionId) || !test(data.params)) return;
        clearTimeout(timer);
        this.listeners = this.listeners.filter((l) => l !== listener);
        resolve(data.params);
      };
      this.listeners.push(listener);
    });
  }

  // A new tab, attached.
  async page() {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    return new Page(this, sessionId);
  }

  async close() {
    try {
      await this.send('Browser.close');
    } catch {
      // gone already
    }
    if (this.child.exitCode === null) await Promise.race([once(this.child, 'exit'), new Promise((r) => setTimeout(r, 5000))]);
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
    fs.rmSync(this.profile, {recursive: true, force: true});
  }
}

export class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  event(method, test, timeout) {
    return this.browser.event(method, test, timeout, this.sessionId);
  }

  // The value of a JavaScript expression in the page (awaited if it is a promise).
  async evaluate(expression) {
    const {result, exceptionDetails} = await this.send('Runtime.evaluate',
                                                       {expression, awaitPromise: true, returnByValue: true});
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
    return result.value;
  }

  // Polls expression until it is true; returns its value. An expression that throws (the page
  // may still be on its way) counts as false.
  async waitFor(expression, timeout = 30000, what = expression) {
    const deadline = Date.now() + timeout;
    let error = '';
    for (;;) {
      try {
        const value = await this.evaluate(expression);
        if (value) return value;
      } catch (e) {
        error = ` (last: ${e.message})`;
      }
      if (Date.now() > deadline) throw new Error(`timed out after ${timeout / 1000} s waiting for ${what}${error}`);
      await new Promise((r) => setTimeout(r, 20));
    }
  }

  async mouse(type, x, y, button = 'none', buttons = 0, extra = {}) {
    await this.send('Input.dispatchMouseEvent', {type, x, y, button, buttons, clickCount: type === 'mouseMoved' ? 0 : 1, ...extra});
  }

  async key(key, code, keyCode, text) {
    await this.send('Input.dispatchKeyEvent', {type: 'keyDown', key, code, windowsVirtualKeyCode: keyCode, text});
    await this.send('Input.dispatchKeyEvent', {type: 'keyUp', key, code, windowsVirtualKeyCode: keyCode});
  }

  // The pixels of a box of the page, as {width, height, rgb}.
  async screenshot(box) {
    const {data} = await this.send('Page.captureScreenshot', {format: 'png', clip: {...box, scale: 1}, captureBeyondViewport: false});
    return decodePng(Buffer.from(data, 'base64'));
  }
}

// --- Images ---

// An 8-bit RGB or RGBA PNG, not interlaced, as {width, height, rgb}.
export function decodePng(png) {
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const chunks = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      channels = {2: 3, 6: 4}[colour];
      if (depth !== 8 || !channels || interlace) throw new Error(`PNG not 8-bit RGB(A) without interlace`);
    } else if (type === 'IDAT') {
      chunks.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let p = line[x];
      if (filter === 1) p += a;
      else if (filter === 2) p += b;
      else if (filter === 3) p += (a + b) >> 1;
      else if (filter === 4) {
        const e = a + b - c, pa = Math.abs(e - a), pb = Math.abs(e - b), pc = Math.abs(e - c);
        p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = p & 255;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) pixels.copy(rgb, i * 3, i * channels, i * channels + 3);
  return {width, height, rgb};
}

// A binary PPM (P6) file, as {width, height, rgb}.
export function readPpm(file) {
  const data = fs.readFileSync(file);
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(data.toString('latin1', 0, 64));
  if (!header) throw new Error(`${file}: not a binary PPM`);
  return {width: Number(header[1]), height: Number(header[2]), rgb: data.subarray(header[0].length)};
}

export function writePpm(file, image) {
  fs.writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${image.width} ${image.height}\n255\n`), image.rgb]));
}
