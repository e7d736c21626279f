// The browser test: the page of the browser build in one browser, against the desktop program
// under Xvfb in the same run.
//
//   node tests/web/browser_test.mjs chromium|firefox
//
// Chromium runs headless and draws WebGL with SwiftShader; Firefox runs on an Xvfb display of its
// own, where Mesa draws its WebGL (tests/web/browser.mjs drives both).
//
// With a mouse: the flat scene and the program's start view, and its picture after the session of
// session.json (strokes and two bursts), must look as the desktop's (tests/web/desktop_views.py);
// on the way, a stroke being drawn must be thick and in the pen colour and its shape thicker, the
// frames drawn inside the plunger's click (a flash and a frame per bomb) shown, and the output the
// desktop's. Then `s` downloads the TIFF file of the picture shown; a plate carried to the chest
// downloads the snapshot frame; a lost WebGL context comes back with the same picture; Escape
// ends the program with its exit lines. By touch alone the same session gives the same picture
// and the same snapshot, and an orbit the same view; a swipe neither scrolls nor navigates. In a
// phone's viewport held either way the picture is whole and the desktop's, scaled: the pointer
// finds every tool there, and the outlines are where they are at the desktop's size; at a device
// pixel ratio of 2 the canvas has twice the pixels and the picture is the same, only sharper, and
// a viewport that changes is followed, the picture drawn anew at its size. A missing file, a load that stops, a frame that throws, a
// shader that the driver rejects, a browser without WebGL and a page opened from a file each say
// so, with a Reload button where it helps.
//
// From the environment (CTest sets them): PALLWICK_WEB_DIR (build-web), PALLWICK_PROGRAM,
// PALLWICK_SCENE, PALLWICK_PINNED_CLOCK, PALLWICK_FRAME_COUNTER and PALLWICK_FLAT_SCENE (the
// desktop build's), PYTHON (a Python 3 with PIL), and optionally CHROMIUM or FIREFOX. Without the
// browser or the desktop's programs the test is skipped (exit status 77) and says why;
// tools/ctest.sh fails a skipped test where CI is set. The pictures compared are kept in
// PALLWICK_WEB_DIR/browser-test-BROWSER, and the folder named, when the test fails or
// PALLWICK_WEB_KEEP is set. The run leaves nothing in the temporary directory, whether it passes,
// fails or is interrupted.
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {serve} from '../../web/serve.mjs';
import {Chromium, Firefox, Scratch, ensureWebSocket, readPpm, within, writePpm} from './browser.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
// The session that desktop_views.py plays on the desktop too: its steps, and the second its clock
// is pinned to.
const {second: SESSION_SECOND, steps: SESSION_STEPS} =
  JSON.parse(fs.readFileSync(path.join(HERE, 'session.json'), 'utf8'));
const SKIP = 77;
const WIDTH = 1024;
const HEIGHT = 768;
// A viewport in which the picture is 1024 by 768, as the desktop's window (8 pixels of margin).
const VIEWPORT = {width: 1400, height: HEIGHT + 16};
// How near two pictures must be. The flat scene, drawn by the desktop's llvmpipe and the
// browser's SwiftShader from the same triangles, differs by at most 1 in a channel inside its
// triangles (they round colours apart), and more only on about 0.005 % of its pixels, at edges
// that the two rasterizers give to different pixels. So a pixel counts as differing when a
// channel differs by more than TOLERANCE, and at most MOST_DIFFERING of the pixels may: the
// rasterizers' own difference, a hundred times over, still far below what a wrong colour, a
// misplaced model or a missing stroke changes.
const TOLERANCE = 2;
const MOST_DIFFERING = 0.005;
const PEN = [204, 51, 51];  // the pen after six clicks on the red pot: (0.8, 0.2, 0.2)
const FAREWELL = 'Cleaned up after myself...mmmm....lemon fresh';
const SNAPSHOT_LINE = /^\.\/Renders\/(Orlenne_Render_\d+_\d\d:\d\d:\d\d\.tiff)$/;
// Where each tool's hot area lies in the 1024 by 768 picture (its middle), as the session finds
// them; the picture is the same at any size, only scaled.
const AREAS = [
  ['red pot', 198, 155], ['green pot', 198, 227], ['blue pot', 198, 327], ['white pot', 198, 413],
  ['black pot', 198, 498], ['water pot', 198, 584], ['height pole', 641, 398], ['plate stack', 483, 413],
  ['big plate', 541, 413], ['chest', 212, 698], ['bomb pile', 912, 541], ['plunger', 912, 455],
];
const PLATE_STACK = [483, 413];
const CHEST = [[212, 690], [212, 698]];  // the second move finds the hand over the chest
const ORBIT = [[500, 400], [600, 400]];  // a drag to the right, on the row where it began

function skip(reason) {
  console.log(`SKIPPED: ${reason}`);
  process.exit(SKIP);
}

function check(condition, what) {
  if (!condition) throw new Error(`check failed: ${what}`);
  console.log(`ok: ${what}`);
}

// --- What the test needs ---

const env = process.env;
const which = process.argv[2];
const Kind = {chromium: Chromium, firefox: Firefox}[which];
if (!Kind) {
  console.error('usage: node tests/web/browser_test.mjs chromium|firefox');
  process.exit(2);
}
const webDir = env.PALLWICK_WEB_DIR && path.resolve(env.PALLWICK_WEB_DIR);
for (const page of ['pallwick.html', 'flat_scene.html']) {
  if (!webDir || !fs.existsSync(path.join(webDir, page))) throw new Error(`no ${page} in PALLWICK_WEB_DIR (${webDir})`);
}
if (!await ensureWebSocket()) skip(`this Node (${process.version}) has no WebSocket for the browsers' protocols: Node 20 or later is needed`);
const packages = {chromium: 'chromium', firefox: 'firefox-esr'};
if (spawnSync(Kind.command, ['--version']).status !== 0) skip(`no ${Kind.command} to run: apt-get install ${packages[which]}`);
for (const name of ['PALLWICK_PROGRAM', 'PALLWICK_FLAT_SCENE', 'PALLWICK_PINNED_CLOCK']) {
  if (!env[name] || !fs.existsSync(env[name])) {
    skip(`the desktop program to compare with is not built (${name}=${env[name]}): ` +
         'cmake --preset default && cmake --build --preset default');
  }
}
const python = env.PYTHON || 'python3';
if (spawnSync(python, ['-c', 'import PIL']).status !== 0) skip(`${python} has no PIL: apt-get install python3-pil`);
for (const tool of ['Xvfb', 'xdotool']) {
  if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) skip(`no ${tool} for the desktop program: apt-get install xvfb xdotool`);
}

// --- Pictures ---

function compare(a, b) {
  if (a.width !== b.width || a.height !== b.height) throw new Error(`sizes differ: ${a.width}x${a.height} and ${b.width}x${b.height}`);
  let differing = 0, largest = 0, sum = 0;
  for (let i = 0; i < a.rgb.length; i += 3) {
    const d = Math.max(Math.abs(a.rgb[i] - b.rgb[i]), Math.abs(a.rgb[i + 1] - b.rgb[i + 1]), Math.abs(a.rgb[i + 2] - b.rgb[i + 2]));
    if (d > TOLERANCE) ++differing;
    largest = Math.max(largest, d);
    sum += d;
  }
  const pixels = a.width * a.height;
  return {share: differing / pixels, largest, mean: sum / pixels};
}

function report(name, figures) {
  console.log(`${name}: ${(100 * figures.share).toFixed(3)} % of the pixels differ by more than ${TOLERANCE} ` +
              `in a channel (largest difference ${figures.largest}, mean ${figures.mean.toFixed(2)})`);
  return figures;
}

// A picture of twice the pixels each way against one of the same view, scaled down: each pixel
// of the smaller picture is the colour at its middle, or where a smoothed line's edge crosses it,
// the line's share of it; the larger picture has four pixels there, each the colour a quarter
// pixel away from that middle. So a pixel counts as differing when neither one of the four nor
// their mean is within TOLERANCE of it. (The mean alone differs wherever a triangle's edge crosses
// the pixel, which a single sample gives to one side: on about 1 % of the pixels; any one of the
// four alone, on the smoothed lines' edges, a pixel wide at ratio 1 and half as wide at ratio 2.
// Lines of half the width at ratio 2 make 0.6 % of the session's picture differ.)
function compareDouble(sharp, plain) {
  if (sharp.width !== 2 * plain.width || sharp.height !== 2 * plain.height) {
    throw new Error(`sizes are not double: ${sharp.width}x${sharp.height} and ${plain.width}x${plain.height}`);
  }
  let differing = 0, largest = 0, sum = 0;
  for (let y = 0; y < plain.height; ++y) {
    for (let x = 0; x < plain.width; ++x) {
      const at = (y * plain.width + x) * 3;
      const quarters = [0, 1, 2, 3].map((q) => ((2 * y + (q >> 1)) * sharp.width + 2 * x + (q & 1)) * 3);
      let nearest = 255, averaged = 0;
      for (const q of quarters) {
        nearest = Math.min(nearest, Math.max(...[0, 1, 2].map((c) => Math.abs(sharp.rgb[q + c] - plain.rgb[at + c]))));
      }
      for (let c = 0; c < 3; ++c) {
        const mean = (quarters.reduce((total, q) => total + sharp.rgb[q + c], 0) + 2) >> 2;
        averaged = Math.max(averaged, Math.abs(mean - plain.rgb[at + c]));
      }
      const d = Math.min(nearest, averaged);
      if (d > TOLERANCE) ++differing;
      largest = Math.max(largest, d);
      sum += d;
    }
  }
  const pixels = plain.width * plain.height;
  return {share: differing / pixels, largest, mean: sum / pixels};
}

function pixel(image, x, y) {
  const i = (y * image.width + x) * 3;
  return [image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]];
}

const near = (a, b, by) => a.every((c, i) => Math.abs(c - b[i]) <= by);

// --- The page ---

// Counts that the page keeps (web/library.js, web/shell.html), and waits for them.
const count = (page, name) => page.evaluate(`Module.${name} || 0`);
const waitCount = (page, name, atLeast, timeout, what) => page.evaluate(`Module.when('${name}', ${atLeast})`, timeout, what);

// The page, once it has shown its first frames.
async function openPage(name, options = {}) {
  const page = await browser.open(server.url + name, {...VIEWPORT, ...options});
  await waitCount(page, 'framesShown', 3, 120000, `the first frames of ${name}`);
  page.box = await page.canvasBox();
  return page;
}

const canvasShot = (page) => page.screenshot(page.box);

// Waits until the program has shown ten frames in a row alike after one more: particles in
// flight move at every frame, however slowly the machine draws them.
async function steady(page) {
  await page.evaluate(`(async () => {
    await Module.when('framesShown', (Module.framesShown || 0) + 1);
    await Module.when('sameFrames', 10);
  })()`, 180000, 'a steady picture (ten frames alike)');
}

async function steadyShot(page) {
  await steady(page);
  return canvasShot(page);
}

const outputLines = async (page) => (await page.evaluate(`document.getElementById('output').textContent`)).split('\n').filter((l) => l);

// Sends input and waits until the page has handed the program an event for it.
async function input(page, send, what = 'the event') {
  const before = await count(page, 'inputEvents');
  await send();
  await waitCount(page, 'inputEvents', before + 1, 20000, `the program to get ${what}`);
}

const BUTTONS = {1: ['left', 1], 2: ['middle', 4], 3: ['right', 2]};

// The session's steps with the mouse: moves, presses and releases at the picture's pixels.
function mouseHand(page) {
  let held = 0;
  const at = (x, y) => [page.box.x + x, page.box.y + y];
  return {
    move: (x, y) => input(page, () => page.mouse('move', ...at(x, y), 'none', held), `a move to ${x}, ${y}`),
    press: (x, y, button) => {
      const [name, bit] = BUTTONS[button];
      held |= bit;
      return input(page, () => page.mouse('down', ...at(x, y), name, held), `a ${name} press at ${x}, ${y}`);
    },
    release: (x, y, button) => {
      const [name, bit] = BUTTONS[button];
      held &= ~bit;
      return input(page, () => page.mouse('up', ...at(x, y), name, held), `a ${name} release at ${x}, ${y}`);
    },
    settle: async () => {},
  };
}

// The same steps by touch alone: a finger touches where a button goes down, with the control
// beside the picture set to that button first; moves without a button are where the finger will
// touch next (a finger has no hover), and the last of them, if nothing touches after it, is a tap
// with the left button, which moves the hand there and does nothing else where nothing is.
function touchHand(page) {
  let pending = null;   // where the finger will touch next, when it has moved without touching
  let touching = false;
  let chosen = 1;
  const at = (x, y) => [page.box.x + x, page.box.y + y];
  const choose = async (button) => {
    if (button === chosen) return;
    const control = {1: 0, 2: 1, 3: 2}[button];
    const box = await page.evaluate(`(() => {
      const b = document.querySelector('#touch button[data-button="${control}"]');
      // After the page's own listeners, which are on the buttons' group.
      const group = document.getElementById('touch');
      window.touchChosen = new Promise((resolve) => {
        const chosen = () => Module.touchButton === ${control} && resolve(true);
        group.addEventListener('pointerup', chosen);
        group.addEventListener('click', chosen);
      });
      const r = b.getBoundingClientRect();
      return {x: r.left + r.width / 2, y: r.top + r.height / 2, shown: !document.getElementById('touch').hidden};
    })()`);
    check(box.shown, `the control for what a touch does is shown (for the ${BUTTONS[button][0]} button)`);
    await page.touch('start', box.x, box.y);
    await page.touch('end', box.x, box.y);
    await page.evaluate('window.touchChosen', 20000, 'the control to be tapped');
    chosen = button;
  };
  const hand = {
    move: async (x, y) => {
      if (touching) return input(page, () => page.touch('move', ...at(x, y)), `a touch's move to ${x}, ${y}`);
      pending = [x, y];
    },
    press: async (x, y, button) => {
      await choose(button);
      await input(page, () => page.touch('start', ...at(x, y)), `a touch at ${x}, ${y}`);
      pending = null;
      touching = true;
    },
    release: async (x, y) => {
      await input(page, () => page.touch('end', ...at(x, y)), `the end of a touch at ${x}, ${y}`);
      touching = false;
    },
    settle: async () => {
      if (pending === null) return;
      const [x, y] = pending;
      await hand.press(x, y, 1);
      await hand.release(x, y, 1);
    },
  };
  return hand;
}

// Plays steps (session.json's form) with hand, running the checkpoints named; returns the steady
// picture at its end.
async function play(page, hand, steps, checkpoints = {}) {
  let x = WIDTH / 2, y = HEIGHT / 2;
  for (const step of steps) {
    if (step.move) {
      [x, y] = step.move;
      await hand.move(x, y);
    } else if (step.press) {
      await hand.press(x, y, step.press);
    } else if (step.release) {
      await hand.release(x, y, step.release);
    } else if (step.checkpoint) {
      await checkpoints[step.checkpoint]?.();
    } else if (step.steady) {
      await hand.settle();
      return steadyShot(page);
    }
  }
  throw new Error('the steps have no steady step');
}

// Steps of a drag with button from the first place through the others.
function drag(button, places) {
  const [first, ...rest] = places;
  return [{move: first}, {press: button}, ...rest.map((p) => ({move: p})), {release: button}, {steady: true}];
}

// The session's checkpoints, which look at the picture on the way.
function sessionCheckpoints(page, start) {
  let flashFrames = 0;
  return {
    // The stroke being drawn shows along row 277 from column 292 to 458: across it, at column
    // 375, at least three pixels in the flat pen colour (it is 4 pixels wide).
    stroke: async () => {
      const shot = await steadyShot(page);
      const column = [];
      for (let row = 260; row <= 295; ++row) column.push(pixel(shot, 375, row));
      const inPen = column.filter((p) => near(p, PEN, 2)).length;
      check(inPen >= 3, `the stroke being drawn is thick and in the pen colour (${inPen} pixels across in ${PEN})`);
    },
    // Its shape, lit and 10 pixels wide: at least nine pixels across that the stroke changed.
    shape: async () => {
      const shot = await steadyShot(page);
      let changed = 0;
      for (let row = 255; row <= 300; ++row) changed += near(pixel(shot, 375, row), pixel(start, 375, row), 8) ? 0 : 1;
      check(changed >= 9, `the stored shape is thicker still (${changed} pixels across)`);
    },
    bombs: async () => { flashFrames = await count(page, 'waitingFramesShown'); },
    // Each bomb's flash and frame, swapped inside the click, are each shown.
    burst: async () => {
      const shown = await waitCount(page, 'waitingFramesShown', flashFrames + 4, 20000, 'the flash and frame of each of the two bombs');
      check(shown - flashFrames >= 4, `the flash and the frame of each bomb, drawn inside the plunger's click, were shown ` +
            `(${shown - flashFrames} frames swapped inside input callbacks shown since)`);
    },
  };
}

// A snapshot that the page downloads when send is done: its file, its name and the line printed.
async function snapshot(page, send) {
  const lines = await count(page, 'linesPrinted');
  const file = await page.download(send);
  await waitCount(page, 'linesPrinted', lines + 1, 20000, 'the snapshot\'s line');
  const printed = (await outputLines(page)).at(-1);
  const match = SNAPSHOT_LINE.exec(printed);
  // The browser numbers a name that its downloads have already.
  const named = match && path.basename(file).replace(/ ?\(\d+\)(?=\.tiff$)/, '') === match[1].replaceAll(':', '-');
  check(named, `the download ${path.basename(file)} is named after ${printed}`);
  const out = path.join(work, `${path.basename(file)}.ppm`);
  const decoded = spawnSync(python, ['-B', path.join(HERE, 'desktop_views.py'), 'tiff', file, out], {encoding: 'utf8'});
  check(decoded.status === 0, `the download is a whole TIFF file (${decoded.stdout.trim() || decoded.stderr.trim()})`);
  return readPpm(out);
}

// The snapshot of a plate carried from the stack to the chest.
async function plateSnapshot(page, hand) {
  return snapshot(page, () => play(page, hand, drag(3, [PLATE_STACK, ...CHEST])));
}

// --- The checks ---

// The flat scene in the page against the desktop's, once the desktop's pictures are taken: the two
// rasterizers must differ by no more than the tolerance.
async function desktopAndFlat() {
  const flatPage = await openPage('flat_scene.html');
  const flat = await steadyShot(flatPage);
  await flatPage.close();
  await desktop;
  writePpm(path.join(work, 'page-flat.ppm'), flat);
  const baseline = report('flat scene, llvmpipe against the browser', compare(flat, readPpm(path.join(work, 'flat.ppm'))));
  check(baseline.share <= MOST_DIFFERING, 'the two rasterizers draw the flat scene within the tolerance');
}

// The page itself: its title, icon, controls, size, and what it leaves to the browser.
async function pageChecks(page) {
  check(/pallwick/.test(await page.evaluate('document.title')), `the page's title names pallwick ("${await page.evaluate('document.title')}")`);
  const icons = await page.evaluate(`Promise.all([...document.querySelectorAll('link[rel=icon]')]
    .map((l) => fetch(l.href).then((r) => r.ok && r.headers.get('Content-Type'))))`);
  check(icons.length > 0 && icons.every((type) => /^image\//.test(type)), `the page has an icon (${icons.join(', ')})`);
  // A browser may count the bytes as they came, compressed, or as they are, and a download from
  // this machine may come whole, with no progress to report (Firefox's does).
  const bar = await page.evaluate(`[document.getElementById('progress').value, document.getElementById('progress').max]`);
  if (bar[0] === 0) console.log('the browser reported no progress of the download of the models: it came whole');
  else check(bar[0] === bar[1], `the loading bar followed the download of the models to its end (${bar[0]} of ${bar[1]} bytes)`);
  // The controls beside the canvas are data/controls.tsv's, cell for cell (code shown as keys), of
  // which the README's are a copy (CTest's controls_table).
  const tableRows = fs.readFileSync(path.join(HERE, '..', '..', 'data', 'controls.tsv'), 'utf8').split('\n')
    .filter((line) => line !== '').map((line) => line.split('\t').map((cell) => cell.replace(/`([^`]*)`/g, '$1')));
  const pageRows = await page.evaluate(`[...document.querySelectorAll('#side tr')]
    .map((row) => [...row.cells].map((cell) => cell.textContent.trim()))`);
  check(JSON.stringify(pageRows) === JSON.stringify(tableRows),
        `the controls beside the canvas are data/controls.tsv's (${pageRows.length} rows of ${tableRows.length})`);
  const size = await page.evaluate(`(() => { const c = document.getElementById('canvas');
    return [c.clientWidth, c.clientHeight, c.width, c.height, window.canvasSizesSet]; })()`);
  check(size[0] === WIDTH && size[1] === HEIGHT && size[2] === WIDTH && size[3] === HEIGHT,
        `in a viewport of ${VIEWPORT.width} by ${VIEWPORT.height} the canvas is ${WIDTH} by ${HEIGHT}, as the desktop's window (${size.slice(0, 4)})`);
  check(size[4] === 0, `the canvas was made at its size and not resized after its context was made (${size[4]} sizes set)`);
  // What the program does not use stays the browser's: the wheel, Space, Tab; not the menu.
  const defaults = await page.evaluate(`(() => {
    const canvas = document.getElementById('canvas');
    const prevented = (event, target) => { target.dispatchEvent(event); return event.defaultPrevented; };
    return {
      menu: prevented(new MouseEvent('contextmenu', {cancelable: true, bubbles: true}), canvas),
      wheel: prevented(new WheelEvent('wheel', {cancelable: true, bubbles: true, deltaY: 100}), canvas),
      space: prevented(new KeyboardEvent('keydown', {cancelable: true, bubbles: true, key: ' '}), canvas),
      tab: prevented(new KeyboardEvent('keydown', {cancelable: true, bubbles: true, key: 'Tab'}), canvas),
    };
  })()`);
  check(defaults.menu && !defaults.wheel && !defaults.space && !defaults.tab,
        `the canvas has no context menu, and the wheel, Space and Tab keep their actions (${JSON.stringify(defaults)})`);
}

// A script run before a page's own, which counts the canvas sizes set once a context exists.
const COUNT_SIZES = `window.canvasSizesSet = 0;
  for (const name of ['width', 'height']) {
    const property = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, name);
    Object.defineProperty(HTMLCanvasElement.prototype, name, {get: property.get, set(value) {
      if (this.hasContext) ++window.canvasSizesSet;
      property.set.call(this, value);
    }});
  }
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function(...args) {
    const context = getContext.apply(this, args);
    if (context) this.hasContext = true;
    return context;
  };`;
// The clock pinned as on the desktop, so that the bombs get the same particles.
const PIN_CLOCK = `Date.now = () => ${SESSION_SECOND * 1000};`;

// Whether leaving the page now would ask first: whether its beforeunload handler cancels the event.
function asksBeforeLeaving(page) {
  return page.evaluate(`(() => { const e = new Event('beforeunload', {cancelable: true}); window.dispatchEvent(e);
    return e.defaultPrevented; })()`);
}

// With the mouse: the session, the snapshots, the orbit, a lost context, a lost focus, the end.
// Returns the start view, and the plate's snapshot and the orbit's view for the touch session.
async function mouseSession() {
  const page = await openPage('pallwick.html', {before: PIN_CLOCK + COUNT_SIZES});
  const start = await steadyShot(page);
  await pageChecks(page);
  writePpm(path.join(work, 'page-start.ppm'), start);
  const startView = report('start view, desktop against browser', compare(start, readPpm(path.join(work, 'start.ppm'))));
  check(startView.share <= MOST_DIFFERING, 'the start view looks as on the desktop');
  check(!await asksBeforeLeaving(page), 'with nothing drawn, leaving the page does not ask');

  const session = await play(page, mouseHand(page), SESSION_STEPS, sessionCheckpoints(page, start));
  writePpm(path.join(work, 'page-session.ppm'), session);
  const drawn = report('strokes and bursts, desktop against browser', compare(session, readPpm(path.join(work, 'session.ppm'))));
  check(drawn.share <= MOST_DIFFERING, 'the strokes and bursts look as on the desktop');
  const desktopLines = fs.readFileSync(path.join(work, 'session.txt'), 'utf8').split('\n').filter((l) => l);
  const pageLines = await outputLines(page);
  check(JSON.stringify(pageLines) === JSON.stringify(desktopLines),
        `the page printed what the desktop program printed (${pageLines.length} lines, the bombs' particles too)`);
  check(await asksBeforeLeaving(page), 'with strokes and bursts drawn, leaving or reloading the page asks first');

  // `s`: a download of the picture shown; a held `s` repeats nothing.
  const shot = await snapshot(page, () => input(page, () => page.key('s')));
  check(shot.width === WIDTH && shot.height === HEIGHT, `the snapshot has the window's ${WIDTH} by ${HEIGHT} pixels`);
  check(compare(shot, session).largest === 0, 'the TIFF file holds exactly the picture shown');
  const repeated = await page.evaluate(`(() => { const before = Module.inputEvents;
    window.dispatchEvent(new KeyboardEvent('keydown', {key: 's', repeat: true, cancelable: true}));
    return Module.inputEvents - before; })()`);
  check(repeated === 0, 'a repeat of a held s is not handed to the program');

  const plate = await plateSnapshot(page, mouseHand(page));
  const orbit = await play(page, mouseHand(page), drag(2, ORBIT));
  check(compare(orbit, session).share > 0.1, 'a middle drag orbits the camera');

  // A lost context: a notice while it is lost; once restored, the same picture.
  check(await page.evaluate(`(() => { const gl = document.getElementById('canvas').getContext('webgl');
    window.loseContext = gl.getExtension('WEBGL_lose_context'); return !!window.loseContext; })()`), 'the browser can lose the context on purpose');
  const losses = await count(page, 'contextLosses');
  await page.evaluate('loseContext.loseContext()');
  await waitCount(page, 'contextLosses', losses + 1, 20000, 'the page to see the context lost');
  const said = await page.evaluate(`!document.getElementById('notice').hidden && document.getElementById('notice').textContent`);
  check(/lost/.test(said), `while the context is lost the page says so ("${said}")`);
  await page.evaluate('loseContext.restoreContext()');
  await waitCount(page, 'contextRestores', 1, 20000, 'the context to be restored');
  const restored = await steadyShot(page);
  const back = report('the picture after a lost context against before', compare(restored, orbit));
  check(back.share <= MOST_DIFFERING && await page.evaluate(`document.getElementById('notice').hidden`),
        'after the context is restored the picture comes back, strokes and bursts too, and the notice goes');

  // A lost focus releases a held button: the stroke it was drawing ends.
  const hand = mouseHand(page);
  await hand.move(300, 600);
  await hand.press(300, 600, 1);
  const before = await count(page, 'inputEvents');
  await page.evaluate(`window.dispatchEvent(new Event('blur'))`);
  check(await count(page, 'inputEvents') === before + 1, 'a lost focus releases the button held');

  // Escape ends the program: its exit lines, and a page that says so, with a way to start again.
  await page.key('Escape');
  await waitCount(page, 'ended', 1, 20000, 'the page to say the program has ended');
  const lines = await outputLines(page);
  check(JSON.stringify(lines.slice(-3)) === JSON.stringify(['Destroyed Explosion', 'Destroyed Explosion', FAREWELL]),
        'the program ended with a line for each bomb and its farewell');
  check(await page.evaluate(`document.querySelector('#cover button').textContent === 'Start again'`), 'the ended page offers to start again');
  await page.close();
  return {start, session, plate, orbit};
}

// By touch alone: the session, the plate's snapshot and the orbit as with the mouse; swipes.
async function touchSession(mouse) {
  const page = await openPage('pallwick.html', {before: PIN_CLOCK, touch: true});
  const start = await steadyShot(page);
  const hand = touchHand(page);
  const session = await play(page, hand, SESSION_STEPS, sessionCheckpoints(page, start));
  const drawn = report('strokes and bursts by touch, desktop against browser', compare(session, readPpm(path.join(work, 'session.ppm'))));
  check(drawn.share <= MOST_DIFFERING, 'by touch the strokes and bursts look as on the desktop');
  const plate = await plateSnapshot(page, hand);
  check(compare(plate, mouse.plate).largest === 0, 'by touch a plate carried to the chest saves the same snapshot as with the mouse');
  const orbit = await play(page, hand, drag(2, ORBIT));
  check(compare(orbit, mouse.orbit).share <= MOST_DIFFERING, 'by touch an orbit turns the camera as with the mouse');

  // Swipes on the picture are the program's: no scrolling, no history navigation, nothing
  // cancelled by the browser.
  const before = await page.evaluate(`(() => {
    window.cancelled = 0;
    document.getElementById('canvas').addEventListener('pointercancel', () => ++window.cancelled);
    return {url: location.href, history: history.length, scrollable: document.documentElement.scrollHeight > innerHeight};
  })()`);
  check(before.scrollable, 'the page is taller than the viewport, so a swipe could scroll it');
  for (const [from, to] of [[[900, 400], [100, 420]], [[100, 400], [900, 380]], [[500, 700], [500, 60]]]) {
    await play(page, hand, [{move: from}, {press: 1}, {move: [(from[0] + to[0]) / 2, (from[1] + to[1]) / 2]}, {move: to},
                            {release: 1}, {steady: true}]);
  }
  const after = await page.evaluate(`({url: location.href, history: history.length, x: scrollX, y: scrollY, cancelled})`);
  check(after.url === before.url && after.history === before.history && after.x === 0 && after.y === 0 && after.cancelled === 0,
        `sideways and upward swipes over the picture neither navigate nor scroll (${JSON.stringify(after)})`);
  await page.close();
}

// Where the window's pixel x, y is on the page, at whatever size the page shows the picture.
function onPicture(page, x, y) {
  const scale = page.box.width / WIDTH;
  return [page.box.x + Math.round(x * scale), page.box.y + Math.round(y * scale)];
}

// Hovers over each tool at its place in the picture in a viewport of width by height: returns the
// picture's box and, for each tool, the box of the pixels that its outline frame changed (empty,
// n 0, where the outline is hidden, as the pots' are under the bench).
async function outlinesAt(width, height) {
  const page = await openPage('pallwick.html', {width, height});
  const start = await steadyShot(page);
  await page.evaluate(`(() => {
    const canvas = document.getElementById('canvas');
    const gl = canvas.getContext('webgl');
    let last = null;
    window.outlines = [];
    Module.onFrameShown = (waited, drawn) => {
      if (!drawn) return;
      const pixels = new Uint8Array(canvas.width * canvas.height * 4);
      gl.readPixels(0, 0, canvas.width, canvas.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      if (!waited) {
        last = pixels;
        return;
      }
      const box = {left: canvas.width, top: canvas.height, right: -1, bottom: -1, n: 0};
      for (let i = 0; i < pixels.length; i += 4) {
        if (Math.max(Math.abs(pixels[i] - last[i]), Math.abs(pixels[i + 1] - last[i + 1]), Math.abs(pixels[i + 2] - last[i + 2])) < 48) continue;
        const x = (i / 4) % canvas.width, y = canvas.height - 1 - Math.floor(i / 4 / canvas.width);
        ++box.n;
        box.left = Math.min(box.left, x);
        box.right = Math.max(box.right, x);
        box.top = Math.min(box.top, y);
        box.bottom = Math.max(box.bottom, y);
      }
      window.outlines.push(box);
    };
  })()`);
  // The frame that the outlines are drawn over: the hand moved to where no tool is.
  await input(page, () => page.mouse('move', ...onPicture(page, 512, 250)));
  const outlines = [];
  for (const [name, x, y] of AREAS) {
    await steady(page);
    const shown = await page.evaluate('window.outlines.length');
    await input(page, () => page.mouse('move', ...onPicture(page, x, y)));
    await page.evaluate(`(async () => { while (window.outlines.length <= ${shown}) await Module.when('framesShown', Module.framesShown + 1); })()`,
                        20000, `the outline of the ${name} at ${width} by ${height}`);
    outlines.push(await page.evaluate(`window.outlines[${shown}]`));
  }
  await page.close();
  return {box: page.box, outlines, start};
}

// A phone's viewport, held upright and sideways: the picture fits whole and is the desktop's,
// scaled; every tool is where the pointer finds it, and its outline where it is in the picture at
// the desktop's size. NOTE: at 4:3 the right ends of the bomb pile's and the plunger's areas lie
// beyond the picture's edge, at the desktop's size as well, so their outlines are cut there.
async function phoneViewports() {
  const reference = await outlinesAt(VIEWPORT.width, VIEWPORT.height);
  for (const [width, height] of [[390, 844], [844, 390]]) {
    const {box, outlines, start} = await outlinesAt(width, height);
    if (width === 844) await shrunkViewport(start);
    check(box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height &&
          Math.abs(box.width * 3 - box.height * 4) <= 4,
          `at ${width} by ${height} the picture is 4:3 and inside the viewport (${box.width} by ${box.height} at ${box.x}, ${box.y})`);
    const scale = box.width / WIDTH;
    const apart = [];
    AREAS.forEach(([name], i) => {
      const [here, there] = [outlines[i], reference.outlines[i]];
      if (here.n < 20 || there.n < 20) return;
      const off = Math.max(...['left', 'top', 'right', 'bottom'].map((edge) => Math.abs(here[edge] - there[edge] * scale)));
      if (off > 8) apart.push(`${name} ${off.toFixed(0)} pixels off`);
    });
    const seen = outlines.filter((o) => o.n >= 20).length;
    check(apart.length === 0, `at ${width} by ${height} the pointer finds all ${AREAS.length} tools at their places in the picture, ` +
          `and the ${seen} outlines not hidden under the bench are where they are at the desktop's size (${apart.join(', ') || 'none apart'})`);
  }
}

// Turns the browser's window to a phone's held sideways, at a ratio of 1, and waits for the canvas
// to follow (496 by 372 pixels); returns its CSS and pixel sizes.
async function turnToSideways(page) {
  await page.viewport(844, 390, 1);
  const followed = await page.evaluate(`(async () => {
    const canvas = document.getElementById('canvas');
    while (canvas.width !== 496 || canvas.height !== 372) await Module.when('framesShown', Module.framesShown + 1);
    return [canvas.clientWidth, canvas.clientHeight, canvas.width, canvas.height];
  })()`, 20000, 'the canvas to follow the viewport');
  page.box = await page.canvasBox();
  return followed;
}

// A picture whose viewport shrinks is drawn anew at its new size: the start view is the one of a
// page opened at that size (opened).
async function shrunkViewport(opened) {
  const page = await openPage('pallwick.html');
  await steady(page);
  await turnToSideways(page);
  const shrunk = await steadyShot(page);
  await page.close();
  const figures = report('the start view after the viewport shrank, against one opened at that size', compare(shrunk, opened));
  check(figures.share <= MOST_DIFFERING, 'after the viewport shrinks the picture is drawn anew at its size');
}

// At a device pixel ratio of 2: twice the pixels, the same pictures (the lines as wide), and the
// pointer where it was.
async function doubleRatio(mouse) {
  const page = await openPage('pallwick.html', {ratio: 2, before: PIN_CLOCK});
  const size = await page.evaluate(`(() => { const c = document.getElementById('canvas'); return [c.clientWidth, c.clientHeight, c.width, c.height]; })()`);
  check(size[2] === 2 * size[0] && size[3] === 2 * size[1], `at a device pixel ratio of 2 the canvas has twice its CSS size in pixels (${size})`);
  const sharp = await steadyShot(page);
  check(sharp.width === 2 * WIDTH && sharp.height === 2 * HEIGHT, `the picture has ${sharp.width} by ${sharp.height} device pixels`);
  writePpm(path.join(work, 'page-start-2x.ppm'), sharp);
  const session = await play(page, mouseHand(page), SESSION_STEPS);
  writePpm(path.join(work, 'page-session-2x.ppm'), session);
  for (const [name, double, plain] of [['start view', sharp, mouse.start], ['strokes and bursts', session, mouse.session]]) {
    const figures = compareDouble(double, plain);
    report(`${name} at ratio 2 scaled down, against ratio 1`, figures);
    check(figures.share <= MOST_DIFFERING, `at a device pixel ratio of 2 the ${name} is the same picture, only sharper`);
  }
  await clickBlackPot(page, 'at a device pixel ratio of 2');

  // The browser's window turned to a phone's held sideways: the picture follows.
  const followed = await turnToSideways(page);
  check(followed.join() === '496,372,496,372', `the picture follows the viewport and its pixel ratio (${followed})`);
  await clickBlackPot(page, 'after the viewport changed');
  await page.close();
}

// A click on the black pot, wherever the picture is and whatever its size.
async function clickBlackPot(page, when) {
  const at = onPicture(page, 198, 498);
  await input(page, () => page.mouse('move', ...at));
  await input(page, () => page.mouse('down', ...at, 'left', 1));
  await input(page, () => page.mouse('up', ...at, 'left', 0));
  check((await outputLines(page)).at(-1) === 'MOUSE ClICKED BLACK POT', `${when} the pointer still picks the black pot`);
}

// Failures that the page must say, each within 10 s of its cause (once the page is parsed).
async function failures() {
  const failure = async (url, what, options = {}) => {
    const page = await browser.open(url, {...VIEWPORT, ...options});
    const said = await page.evaluate('Module.failure', 10000, `the page to say that ${what}`);
    const reload = await page.evaluate(`[...document.querySelectorAll('#cover button')].some((b) => b.textContent === 'Reload')`);
    await page.close();
    return {said, reload};
  };
  let f = await failure(`${server.url}without-wasm/pallwick.html`, 'pallwick.wasm is missing');
  check(/could not be downloaded: pallwick\.wasm/.test(f.said) && f.reload, `a missing pallwick.wasm is said, with Reload ("${f.said.split('\n')[0]}")`);
  f = await failure(`${server.url}stalled/pallwick.html`, 'the load stopped', {before: 'window.pallwickStallLimit = 2000;'});
  check(/not finished loading/.test(f.said) && f.reload, `a load that stops is said, with Reload ("${f.said.split('\n')[0]}")`);
  f = await failure(`${server.url}pallwick.html`, 'a frame threw',
                    {before: `WebGLRenderingContext.prototype.drawArrays = function() { throw new Error('no drawing today'); };`});
  check(/error/.test(f.said) && /no drawing today/.test(f.said) && f.reload, `a frame that throws is said, with Reload ("${f.said.split('\n')[0]}")`);
  f = await failure(`${server.url}pallwick.html`, 'a shader was rejected', {before: `
    const shaderSource = WebGLRenderingContext.prototype.shaderSource;
    WebGLRenderingContext.prototype.shaderSource = function(shader, source) {
      return shaderSource.call(this, shader, source.includes('uHalfWidth') ? source + '\\nnot a shader;' : source);
    };`});
  check(/shaders/.test(f.said) && /line shaders did not link/.test(f.said) && /Vertex shader: .+/.test(f.said),
        `a shader that the driver rejects is said with its log ("${f.said.split('\n').slice(0, 3).join(' | ')}")`);
  f = await failure(pathToFileURL(path.join(webDir, 'pallwick.html')).href, 'it must be served');
  check(/served over HTTP/.test(f.said) && /tools\/web\.sh/.test(f.said), `opened from a file, the page says to serve it over HTTP ("${f.said}")`);
}

// A browser without WebGL.
async function withoutWebGL() {
  const without = which === 'chromium' ? await Chromium.launch(scratch, ['--disable-3d-apis'])
                                       : await Firefox.launch(scratch, {'webgl.disabled': true});
  try {
    const page = await without.open(server.url + 'pallwick.html', VIEWPORT);
    const said = await page.evaluate('Module.failure', 10000, 'the page to say that there is no WebGL');
    check(/needs it.*WebGL/.test(said), `without WebGL the page says so: "${said}"`);
  } finally {
    await without.close();
  }
}

// --- The run ---

const scratch = new Scratch('pallwick-web');
const work = scratch.folder('pictures');
const server = await serve(webDir, {variants: {'without-wasm': {missing: ['pallwick.wasm']}, 'stalled': {stalled: ['pallwick.data']}}});
// The desktop's pictures are taken meanwhile.
const views = scratch.start(python, ['-B', path.join(HERE, 'desktop_views.py'), 'views', work], {stdio: ['ignore', 'inherit', 'inherit']});
const desktop = views.exited.then(({code, signal}) => {
  if (code !== 0) throw new Error(`desktop_views.py ended with ${signal || `status ${code}`}`);
});
desktop.catch(() => {});
let browser = null;
let failed = false;
try {
  browser = await Kind.launch(scratch);
  console.log(`the page in ${browser.name}`);
  await desktopAndFlat();
  const mouse = await mouseSession();
  await touchSession(mouse);
  await phoneViewports();
  await doubleRatio(mouse);
  await failures();
  await browser.close();
  browser = null;
  await withoutWebGL();
} catch (error) {
  failed = true;
  console.error(`FAILED: ${error.stack || error.message}`);
} finally {
  if (browser) await browser.close().catch(() => {});
  await server.close();
  if ((failed || env.PALLWICK_WEB_KEEP) && !scratch.closing) {
    const kept = path.join(webDir, `browser-test-${which}`);
    fs.rmSync(kept, {recursive: true, force: true});
    fs.cpSync(work, kept, {recursive: true});
    console.log(`the pictures compared are kept in ${kept}`);
  }
  await within(120000, 'the run\'s processes ending', scratch.close());
}
process.exit(failed ? 1 : 0);
