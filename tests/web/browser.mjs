// Browsers driven for the browser test and the web benchmark, through Node's own WebSocket (node
// --experimental-websocket on Node 20), with no npm package: headless Chromium over the DevTools
// protocol, and Firefox ESR over WebDriver BiDi, on an Xvfb display of its own (headless Firefox
// has no WebGL without a GPU). Both give the same Page: a tab opened at a viewport (its size, its
// device pixel ratio, touch), scripts run in it, mouse, touch and key input, screenshots and
// downloads.
//
// Everything that a run starts lives under one scratch folder (a Scratch): the browsers' profiles,
// their temporary files (TMPDIR), downloads, pictures. Closing it ends what it started, waits for
// each to end, and only then removes the folder; an interrupted run (SIGINT, SIGTERM, SIGHUP) does
// the same before it exits.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

// Node 20 has WebSocket only with --experimental-websocket: a script that needs it and was started
// without that flag is run again with it, and ends with the status of that run. Returns false
// when this Node has no WebSocket at all, true when it has one now.
export async function ensureWebSocket() {
  if (typeof WebSocket !== 'undefined') return true;
  if (process.execArgv.includes('--experimental-websocket')) return false;
  const again = spawn(process.execPath, ['--experimental-websocket', ...process.execArgv, ...process.argv.slice(1)],
                      {stdio: 'inherit'});
  // The run again gets the signals that end this one (a terminal's Ctrl+C reaches both anyway).
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => again.kill(signal));
  const [status, signal] = await new Promise((resolve) => again.on('exit', (...end) => resolve(end)));
  if (status === 9) return false;  // Node's status for a flag it does not know
  process.exit(status ?? 128 + (os.constants.signals[signal] || 0));
}

// A promise of a deadline: rejects with what was awaited after ms milliseconds, unless cancelled.
function deadline(ms, what) {
  let timer;
  const promise = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nothing within ${ms / 1000} s`)), ms);
  });
  promise.cancel = () => clearTimeout(timer);
  return promise;
}

// Whichever comes first: promise, or a deadline of ms milliseconds.
export async function within(ms, what, promise) {
  const limit = deadline(ms, what);
  try {
    return await Promise.race([promise, limit]);
  } finally {
    limit.cancel();
  }
}

// --- Processes and scratch files ---

// A child process, in a process group of its own so that what it starts ends with it.
class Child {
  constructor(command, args, options) {
    this.name = path.basename(command);
    this.process = spawn(command, args, {...options, detached: true});
    this.exited = new Promise((resolve) => this.process.once('exit', (code, signal) => resolve({code, signal})));
    this.errors = '';
    this.process.stderr?.on('data', (chunk) => { this.errors = (this.errors + chunk).slice(-8000); });
    this.process.once('error', (error) => { this.errors += `\n${error.message}`; });
  }

  running() {
    return this.process.exitCode === null && this.process.signalCode === null;
  }

  signal(name) {
    try {
      process.kill(-this.process.pid, name);
    } catch {
      // the group has ended
    }
  }

  // Asks it to end (SIGTERM) unless it has, waits for it, and makes sure of it after grace ms;
  // then ends whatever of its group is left.
  async stop(grace = 20000) {
    if (this.running()) {
      this.signal('SIGTERM');
      try {
        await within(grace, `${this.name} ending`, this.exited);
      } catch {
        this.signal('SIGKILL');
      }
    }
    await this.exited;
    this.signal('SIGKILL');
  }
}

export class Scratch {
  // A folder of the run's own in the temporary directory (name-XXXXXX), removed by close.
  constructor(name) {
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), `${name}-`));
    this.tmp = this.folder('tmp');
    this.children = [];
    this.closing = null;
    this.onSignal = (signal) => {
      console.error(`${signal}: stopping what the run started and removing ${this.root}`);
      this.close().finally(() => process.exit(128 + os.constants.signals[signal]));
    };
    for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, this.onSignal);
  }

  // A new folder in it, named name, or name-XXXXXX when unique.
  folder(name, unique = false) {
    if (unique) return fs.mkdtempSync(path.join(this.root, `${name}-`));
    const folder = path.join(this.root, name);
    fs.mkdirSync(folder, {recursive: true});
    return folder;
  }

  // The environment for what the run starts: temporary files go into the scratch folder.
  env(more = {}) {
    return {...process.env, TMPDIR: this.tmp, ...more};
  }

  // The same for a browser, with a home folder of the run's too, for what it keeps there (its
  // crash reports, caches, settings).
  browserEnv(more = {}) {
    const home = this.folder('home');
    return this.env({HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_CACHE_HOME: path.join(home, '.cache'), ...more});
  }

  start(command, args, options = {}) {
    const child = new Child(command, args, {stdio: ['ignore', 'ignore', 'pipe'], env: this.env(), ...options});
    this.children.push(child);
    return child;
  }

  // Ends what the run started, the newest first, waits for all of it, then removes the folder.
  close() {
    this.closing ??= (async () => {
      for (const child of [...this.children].reverse()) await child.stop();
      // A process ended by a signal may have been writing its last file as the signal came.
      fs.rmSync(this.root, {recursive: true, force: true, maxRetries: 5});
      for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.off(signal, this.onSignal);
    })();
    return this.closing;
  }
}

// An X display of its own (Xvfb on a free display number, which it reports on a pipe).
async function startDisplay(scratch, width, height) {
  const child = scratch.start('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp',
                                       '-noreset'], {stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
  let text = '';
  const reported = new Promise((resolve, reject) => {
    child.process.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.endsWith('\n')) resolve(`:${text.trim()}`);
    });
    child.exited.then(() => reject(new Error(`Xvfb ended at start:\n${child.errors}`)));
  });
  return within(30000, 'Xvfb reporting its display', reported);
}

// --- Protocol connections ---

// A WebSocket of JSON messages with ids (the DevTools protocol and WebDriver BiDi alike): commands
// answered by id, and events, which go to whoever waits for them.
class Connection {
  static async open(url) {
    const socket = new WebSocket(url);
    await new Promise((resolve, reject) => {
      socket.onopen = resolve;
      socket.onerror = () => reject(new Error(`no connection to ${url}`));
    });
    return new Connection(socket);
  }

  constructor(socket) {
    this.socket = socket;
    this.next = 1;
    this.pending = new Map();
    this.listeners = new Set();
    socket.onmessage = (message) => {
      const data = JSON.parse(message.data);
      if (data.id !== undefined && this.pending.has(data.id)) {
        const {resolve, reject, method} = this.pending.get(data.id);
        this.pending.delete(data.id);
        if (data.error) reject(new Error(`${method}: ${data.message || data.error.message || data.error}`));
        else resolve(data.result);
      } else if (data.method) {
        for (const listener of [...this.listeners]) listener(data);
      }
    };
    socket.onclose = () => {
      for (const {reject, method} of this.pending.values()) reject(new Error(`${method}: the browser closed the connection`));
      this.pending.clear();
    };
  }

  send(method, params = {}, more = {}) {
    const id = this.next++;
    this.socket.send(JSON.stringify({id, method, params, ...more}));
    return new Promise((resolve, reject) => this.pending.set(id, {resolve, reject, method}));
  }

  // Calls listener with every event (its method, params and, for the DevTools protocol, its session).
  on(listener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // The first event of that name for which test(params, event) holds.
  event(method, test = () => true, timeout = 60000) {
    let off;
    const seen = new Promise((resolve) => {
      off = this.on((data) => {
        if (data.method === method && test(data.params, data)) resolve(data.params);
      });
    });
    return within(timeout, `waiting for ${method}`, seen).finally(off);
  }

  close() {
    this.socket.close();
  }
}

// --- Pages ---

// What both browsers' tabs give. Positions are the page's CSS pixels from the viewport's corner.
class Page {
  // The value of a JavaScript expression in the page (awaited if it is a promise); an expression
  // that throws throws here. timeout and what say how long it may take and what it waits for.
  async evaluate(expression, timeout = 60000, what = expression) {
    const json = await within(timeout, `waiting for ${what}`, this.evaluateJson(
      `(async () => { const value = await (${expression}); return value === undefined ? 'null' : JSON.stringify(value); })()`));
    return JSON.parse(json);
  }

  // The canvas's box on the page.
  canvasBox() {
    return this.evaluate(`(() => { const r = document.getElementById('canvas').getBoundingClientRect();
      return {x: r.left, y: r.top, width: r.width, height: r.height}; })()`);
  }
}

class ChromiumPage extends Page {
  constructor(browser, sessionId, targetId) {
    super();
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
  }

  send(method, params = {}) {
    return this.browser.connection.send(method, params, {sessionId: this.sessionId});
  }

  // The viewport: width by height CSS pixels, at ratio device pixels to one.
  viewport(width, height, ratio = 1) {
    return this.send('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: ratio, mobile: false});
  }

  async prepare({width, height, ratio, touch, before}) {
    await this.send('Page.enable');
    await this.viewport(width, height, ratio);
    if (touch) await this.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
    if (before) await this.send('Page.addScriptToEvaluateOnNewDocument', {source: before});
  }

  async navigate(url) {
    const parsed = this.event('Page.domContentEventFired');
    const {errorText} = await this.send('Page.navigate', {url});
    if (errorText) throw new Error(`${url}: ${errorText}`);
    await parsed;
  }

  event(method, test = () => true, timeout) {
    return this.browser.connection.event(method, (params, data) => data.sessionId === this.sessionId && test(params),
                                         timeout);
  }

  async evaluateJson(expression) {
    const {result, exceptionDetails} = await this.send('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true});
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description || exceptionDetails.text);
    return result.value;
  }

  async mouse(type, x, y, button = 'none', buttons = 0) {
    const kinds = {move: 'mouseMoved', down: 'mousePressed', up: 'mouseReleased'};
    await this.send('Input.dispatchMouseEvent', {type: kinds[type], x, y, button, buttons, clickCount: type === 'move' ? 0 : 1});
  }

  async touch(type, x, y) {
    const kinds = {start: 'touchStart', move: 'touchMove', end: 'touchEnd'};
    await this.send('Input.dispatchTouchEvent', {type: kinds[type], touchPoints: type === 'end' ? [] : [{x, y, id: 1}]});
  }

  async key(key) {
    const named = {Escape: ['Escape', 27]};
    const [code, keyCode] = named[key] || [`Key${key.toUpperCase()}`, key.toUpperCase().charCodeAt(0)];
    const text = named[key] ? undefined : key;
    await this.send('Input.dispatchKeyEvent', {type: 'keyDown', key, code, windowsVirtualKeyCode: keyCode, text});
    await this.send('Input.dispatchKeyEvent', {type: 'keyUp', key, code, windowsVirtualKeyCode: keyCode});
  }

  async screenshot(box) {
    const {data} = await this.send('Page.captureScreenshot', {format: 'png', clip: {...box, scale: 1}, captureBeyondViewport: false});
    return decodePng(Buffer.from(data, 'base64'));
  }

  // A download that the page is about to make: resolves to the file, once it is complete.
  async download(start) {
    const connection = this.browser.connection;
    const began = connection.event('Browser.downloadWillBegin');
    const completed = new Set();  // the downloads completed meanwhile, which start may outlast
    const off = connection.on(({method, params}) => {
      if (method === 'Browser.downloadProgress' && params.state === 'completed') completed.add(params.guid);
    });
    try {
      await start();
      const {guid, suggestedFilename} = await began;
      if (!completed.has(guid)) await connection.event('Browser.downloadProgress', (p) => p.guid === guid && p.state === 'completed');
      return path.join(this.browser.downloads, suggestedFilename);
    } finally {
      off();
    }
  }

  async close() {
    await this.browser.connection.send('Target.closeTarget', {targetId: this.targetId});
  }
}

class FirefoxPage extends Page {
  constructor(browser, context) {
    super();
    this.browser = browser;
    this.context = context;
  }

  send(method, params = {}) {
    return this.browser.connection.send(method, params);
  }

  // Firefox tells a page of no touch screen: touch comes with the first touch.
  viewport(width, height, ratio = 1) {
    return this.send('browsingContext.setViewport', {context: this.context, viewport: {width, height}, devicePixelRatio: ratio});
  }

  async prepare({width, height, ratio, before}) {
    await this.viewport(width, height, ratio);
    if (before) await this.send('script.addPreloadScript', {functionDeclaration: `() => { ${before} }`, contexts: [this.context]});
  }

  navigate(url) {
    return this.send('browsingContext.navigate', {context: this.context, url, wait: 'interactive'});
  }

  async evaluateJson(expression) {
    const answer = await this.send('script.evaluate', {expression, target: {context: this.context}, awaitPromise: true});
    if (answer.type === 'exception') throw new Error(answer.exceptionDetails.text);
    return answer.result.value;
  }

  perform(source, actions) {
    return this.send('input.performActions', {context: this.context, actions: [{...source, actions}]});
  }

  async mouse(type, x, y, button = 'none') {
    const buttons = {left: 0, middle: 1, right: 2};
    const step = type === 'move' ? {type: 'pointerMove', x: Math.round(x), y: Math.round(y)}
                                 : {type: type === 'down' ? 'pointerDown' : 'pointerUp', button: buttons[button]};
    await this.perform({type: 'pointer', id: 'mouse', parameters: {pointerType: 'mouse'}}, [step]);
  }

  async touch(type, x, y) {
    const steps = {
      start: [{type: 'pointerMove', x: Math.round(x), y: Math.round(y)}, {type: 'pointerDown', button: 0}],
      move: [{type: 'pointerMove', x: Math.round(x), y: Math.round(y)}],
      end: [{type: 'pointerUp', button: 0}],
    }[type];
    await this.perform({type: 'pointer', id: 'finger', parameters: {pointerType: 'touch'}}, steps);
  }

  async key(key) {
    const value = {Escape: '\uE00C'}[key] || key;
    await this.perform({type: 'key', id: 'keyboard'}, [{type: 'keyDown', value}, {type: 'keyUp', value}]);
  }

  async screenshot(box) {
    const {data} = await this.send('browsingContext.captureScreenshot',
                                   {context: this.context, origin: 'viewport', clip: {type: 'box', ...box}});
    return decodePng(Buffer.from(data, 'base64'));
  }

  async download(start) {
    const ended = this.browser.connection.event('browsingContext.downloadEnd', (p) => p.context === this.context);
    await start();
    const {status, filepath} = await ended;
    if (status !== 'complete') throw new Error(`the download ended ${status}`);
    return filepath;
  }

  async close() {
    await this.send('browsingContext.close', {context: this.context, promptUnload: false});
  }
}

// --- Browsers ---

// Headless Chromium (CHROMIUM, else chromium on PATH), drawing WebGL in software (SwiftShader) and
// making no connection of its own to anywhere.
const CHROMIUM_FLAGS = [
  '--headless=new', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--no-first-run', '--no-default-browser-check', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--disable-quic', '--disable-default-apps', '--disable-extensions', '--mute-audio',
  '--hide-scrollbars', '--remote-debugging-port=0',
];

// Firefox's preferences for a test profile: no first-run pages, updates, telemetry or other
// connections of its own; downloads without asking.
const FIREFOX_PREFERENCES = {
  'app.normandy.enabled': false,
  'app.update.disabledForTesting': true,
  'browser.aboutwelcome.enabled': false,
  'browser.download.panel.shown': true,
  'browser.newtabpage.enabled': false,
  'browser.safebrowsing.downloads.remote.enabled': false,
  'browser.shell.checkDefaultBrowser': false,
  'browser.startup.homepage_override.mstone': 'ignore',
  'browser.startup.page': 0,
  'browser.tabs.warnOnClose': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'dom.disable_beforeunload': false,
  'extensions.update.enabled': false,
  'network.connectivity-service.enabled': false,
  'network.captive-portal-service.enabled': false,
  'remote.prefs.recommended': true,
  'services.settings.server': 'data:,',
  'toolkit.telemetry.reportingpolicy.firstRun': false,
};

class Browser {
  // closing: the protocol's command that closes the browser; grace: how long it may take to end.
  constructor(name, child, connection, closing, grace) {
    this.name = name;
    this.child = child;
    this.connection = connection;
    this.closing = closing;
    this.grace = grace;
  }

  // Opens a tab at url with a viewport of width by height CSS pixels, at ratio device pixels to
  // one, with touch if asked (where the browser can say so); before is a script run in the page
  // before its own. Resolves once the page's document is parsed.
  async open(url, {width = 1400, height = 784, ratio = 1, touch = false, before = ''} = {}) {
    const page = await this.newPage();
    await page.prepare({width, height, ratio, touch, before});
    await page.navigate(url);
    return page;
  }

  // Asks the browser to close, and waits for it to end (see Child.stop).
  async close() {
    await this.connection.send(this.closing).catch(() => {});
    this.connection.close();
    await this.child.stop(this.grace);
  }
}

export class Chromium extends Browser {
  static get command() {
    return process.env.CHROMIUM || 'chromium';
  }

  // more: further flags.
  static async launch(scratch, more = []) {
    const profile = scratch.folder('chromium', true);
    const flags = [...CHROMIUM_FLAGS, ...more, `--user-data-dir=${profile}`, '--window-size=1400,1100'];
    if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
    const child = scratch.start(Chromium.command, [...flags, 'about:blank'], {env: scratch.browserEnv()});
    // Chromium writes the DevTools port and path into the profile.
    const portFile = path.join(profile, 'DevToolsActivePort');
    const written = new Promise((resolve, reject) => {
      const watcher = fs.watch(profile, () => {
        const lines = fs.existsSync(portFile) ? fs.readFileSync(portFile, 'utf8').split('\n') : [];
        if (!lines[1]) return;
        watcher.close();
        resolve(lines);
      });
      child.exited.then(() => {
        watcher.close();
        reject(new Error(`chromium ended at start:\n${child.errors}`));
      });
      if (fs.existsSync(portFile)) watcher.emit('change');
    });
    const [port, endpoint] = await within(60000, 'chromium giving its DevTools port', written);
    const browser = new Chromium('Chromium', child, await Connection.open(`ws://127.0.0.1:${port}${endpoint}`), 'Browser.close', 20000);
    browser.downloads = scratch.folder('chromium-downloads', true);
    await browser.connection.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: browser.downloads, eventsEnabled: true});
    return browser;
  }

  async newPage() {
    const {targetId} = await this.connection.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.connection.send('Target.attachToTarget', {targetId, flatten: true});
    return new ChromiumPage(this, sessionId, targetId);
  }
}

export class Firefox extends Browser {
  static get command() {
    return process.env.FIREFOX || 'firefox-esr';
  }

  static async launch(scratch, preferences = {}) {
    const display = await startDisplay(scratch, 1920, 1200);
    const profile = scratch.folder('firefox', true);
    const prefs = {...FIREFOX_PREFERENCES, ...preferences};
    fs.writeFileSync(path.join(profile, 'user.js'),
                     Object.entries(prefs).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join(''));
    const child = scratch.start(Firefox.command, ['--remote-debugging-port=0', '--profile', profile, '--no-remote',
                                                   '-new-instance', 'about:blank'],
                                {env: scratch.browserEnv({DISPLAY: display, MOZ_CRASHREPORTER_DISABLE: '1'})});
    const announced = new Promise((resolve, reject) => {
      let text = '';
      child.process.stderr.on('data', (chunk) => {
        text += chunk;
        const found = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(text);
        if (found) resolve(found[1]);
      });
      child.exited.then(() => reject(new Error(`firefox ended at start:\n${child.errors}`)));
    });
    const url = await within(90000, 'firefox announcing WebDriver BiDi', announced);
    const browser = new Firefox('Firefox', child, await Connection.open(`${url}/session`), 'browser.close', 60000);
    await browser.connection.send('session.new', {capabilities: {alwaysMatch: {unhandledPromptBehavior: {default: 'accept'}}}});
    await browser.connection.send('session.subscribe', {events: ['browsingContext.downloadEnd']});
    browser.downloads = scratch.folder('firefox-downloads', true);
    await browser.connection.send('browser.setDownloadBehavior',
                                  {downloadBehavior: {type: 'allowed', destinationFolder: browser.downloads}});
    return browser;
  }

  async newPage() {
    const {context} = await this.connection.send('browsingContext.create', {type: 'tab'});
    return new FirefoxPage(this, context);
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
