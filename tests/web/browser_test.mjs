// The browser test: the page of the browser build in headless Chromium, against the desktop
// program under Xvfb in the same run.
//
//   node tests/web/browser_test.mjs
//
// It loads the flat scene and the program's page, waits for their first frames, and compares
// their pictures with the desktop's (tests/web/desktop_views.py): the flat scene, which has no
// lighting, fog, blending or wide lines, shows how far two rasterizers draw the same triangles
// apart; the program's start view, and its picture after the session of session.json (strokes and
// two bursts), must come as near. On the way it checks that a stroke being drawn is thick and in
// the pen colour and its shape thicker, that setting off the bombs shows the frames drawn inside
// the click (a flash and a frame per bomb), and that the program printed what the desktop printed.
// Then `s` must download the TIFF file of the picture shown, 1024 by 768, named as the printed
// line with "-" for ":"; a smaller window must keep the pointer on the tools; and Escape must end
// the program with its exit lines and a page that says it has ended.
//
// From the environment (CTest sets them): PALLWICK_WEB_DIR (build-web), PALLWICK_PROGRAM,
// PALLWICK_SCENE, PALLWICK_PINNED_CLOCK and PALLWICK_FLAT_SCENE (the desktop build's), PYTHON (a
// Python 3 with PIL), and optionally CHROMIUM. Without Chromium or the desktop's programs the test
// is skipped (exit status 77) and says why; tools/ctest.sh fails a skipped test where CI is set.
// The pictures compared are kept, and their folder named, when the test fails or
// PALLWICK_WEB_KEEP is set.
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {Browser, ensureWebSocket, readPpm, serve, writePpm} from './browser.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
// The session that desktop_views.py plays on the desktop too: its steps, and the second its clock
// is pinned to.
const {second: SESSION_SECOND, steps: SESSION_STEPS} =
  JSON.parse(fs.readFileSync(path.join(HERE, 'session.json'), 'utf8'));
const SKIP = 77;
const WIDTH = 1024;
const HEIGHT = 768;
// How near two pictures must be. The flat scene, drawn by the desktop's llvmpipe and the
// browser's SwiftShader from the same triangles, differs by at most 1 in a channel inside its
// triangles (they round colours apart), and more only on about 0.005 % of its pixels, at edges
// that the two rasterizers give to different pixels. So a pixel counts as differing when a
// channel differs by more than TOLERANCE, and at most MOST_DIFFERING of the pixels may: the
// program's lit views add less than 0.3 %, most of it where the water pot's glass lies on its
// water, whose surfaces are too close for a depth buffer to part the same way in both.
const TOLERANCE = 2;
const MOST_DIFFERING = 0.005;
const PEN = [204, 51, 51];  // the pen after six clicks on the red pot: (0.8, 0.2, 0.2)
const FAREWELL = 'Cleaned up after myself...mmmm....lemon fresh';
const SNAPSHOT_LINE = /^\.\/Renders\/(Orlenne_Render_\d+_\d\d:\d\d:\d\d\.tiff)$/;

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
const webDir = env.PALLWICK_WEB_DIR;
for (const page of ['pallwick.html', 'flat_scene.html']) {
  if (!webDir || !fs.existsSync(path.join(webDir, page))) throw new Error(`no ${page} in PALLWICK_WEB_DIR (${webDir})`);
}
if (!ensureWebSocket()) skip(`this Node (${process.version}) has no WebSocket for the DevTools protocol: Node 20 or later is needed`);
const chromium = env.CHROMIUM || 'chromium';
if (spawnSync(chromium, ['--version']).status !== 0) skip(`no Chromium to run (${chromium}): apt-get install chromium`);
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

function pixel(image, x, y) {
  const i = (y * image.width + x) * 3;
  return [image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]];
}

const near = (a, b, by) => a.every((c, i) => Math.abs(c - b[i]) <= by);

// --- The page ---

async function openPage(browser, name, before = '') {
  const page = await browser.page();
  await page.send('Page.enable');
  if (before) await page.send('Page.addScriptToEvaluateOnNewDocument', {source: before});
  await page.send('Page.navigate', {url: server.url + name});
  await page.waitFor('window.Module && Module.framesShown >= 3', 60000, `the first frames of ${name}`);
  page.box = await page.evaluate(`(() => { const r = document.getElementById('canvas').getBoundingClientRect();
    return {x: r.left, y: r.top, width: r.width, height: r.height}; })()`);
  return page;
}

const canvasShot = (page) => page.screenshot(page.box);

// A picture that stays the same while the program shows ten more frames: particles in flight
// move at every frame, however slowly the machine draws them.
async function steadyShot(page, timeout = 120000) {
  const deadline = Date.now() + timeout;
  let last = await canvasShot(page);
  let since = await page.evaluate('Module.framesShown');
  for (;;) {
    if (Date.now() > deadline) throw new Error(`the picture did not settle within ${timeout / 1000} s`);
    await page.evaluate('new Promise((r) => setTimeout(r, 150))');
    const frames = await page.evaluate('Module.framesShown');
    const shot = await canvasShot(page);
    if (!shot.rgb.equals(last.rgb)) {
      last = shot;
      since = frames;
    } else if (frames - since >= 10) {
      return last;
    }
  }
}

const outputLines = async (page) => (await page.evaluate(`document.getElementById('output').textContent`)).split('\n').filter((l) => l);

// Sends one input event and waits until the page has handed it to the program.
async function input(page, send) {
  const before = await page.evaluate('Module.inputEvents || 0');
  await send();
  await page.waitFor(`(Module.inputEvents || 0) > ${before}`, 10000, 'the program to get the event');
}

const BUTTONS = {1: ['left', 1], 2: ['middle', 4], 3: ['right', 2]};

async function runSession(page, steps, checkpoints) {
  let x = WIDTH / 2, y = HEIGHT / 2, held = 0;
  const at = () => [page.box.x + x, page.box.y + y];
  for (const step of steps) {
    if (step.move) {
      [x, y] = step.move;
      await input(page, () => page.mouse('mouseMoved', ...at(), 'none', held));
    } else if (step.press) {
      const [name, bit] = BUTTONS[step.press];
      held |= bit;
      await input(page, () => page.mouse('mousePressed', ...at(), name, held));
    } else if (step.release) {
      const [name, bit] = BUTTONS[step.release];
      held &= ~bit;
      await input(page, () => page.mouse('mouseReleased', ...at(), name, held));
    } else if (step.checkpoint) {
      await checkpoints[step.checkpoint]();
    } else if (step.steady) {
      return steadyShot(page);
    }
  }
  throw new Error('the session has no steady step');
}

// --- The test ---

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pallwick-web-'));
const server = await serve(path.resolve(webDir));
// The desktop's pictures are taken meanwhile.
const desktop = new Promise((resolve, reject) => {
  const child = spawn(python, ['-B', path.join(HERE, 'desktop_views.py'), 'views', work], {stdio: ['ignore', 'inherit', 'inherit']});
  child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`desktop_views.py ended with status ${code}`))));
});
const browser = await Browser.launch(1400, 1100);
let failed = false;
try {
  const flatPage = await openPage(browser, 'flat_scene.html');
  const flat = await steadyShot(flatPage);
  await flatPage.send('Page.close');

  // The clock pinned as on the desktop, so that the bombs get the same particles.
  const page = await openPage(browser, 'pallwick.html', `Date.now = () => ${SESSION_SECOND * 1000};`);
  const start = await steadyShot(page);
  check(await page.evaluate(`document.getElementById('progress').max === ${fs.statSync(path.join(webDir, 'pallwick.data')).size}`),
        'the loading bar followed the download of the models');
  // The controls beside the canvas are the README's table, cell for cell (code shown as keys).
  const readme = fs.readFileSync(path.join(HERE, '..', '..', 'README.md'), 'utf8').split('\n');
  const header = readme.findIndex((line) => line.startsWith('| Input | Where |'));
  let end = header;
  while (end < readme.length && readme[end].startsWith('|')) ++end;
  const readmeRows = readme.slice(header, end).filter((line) => !/^\|[-|]+\|$/.test(line))
    .map((line) => line.slice(1, -1).split('|').map((cell) => cell.trim().replace(/`([^`]*)`/g, '$1')));
  const pageRows = await page.evaluate(`[...document.querySelectorAll('#controls tr')]
    .map((row) => [...row.cells].map((cell) => cell.textContent.trim()))`);
  check(JSON.stringify(pageRows) === JSON.stringify(readmeRows),
        `the controls beside the canvas are the README's (${pageRows.length} rows of ${readmeRows.length})`);
  check(await page.evaluate(`(() => { const e = new MouseEvent('contextmenu', {cancelable: true, bubbles: true});
    document.getElementById('canvas').dispatchEvent(e); return e.defaultPrevented; })()`), 'the canvas has no context menu');
  await desktop;

  // The page's pictures beside the desktop's, for a look when a comparison fails (PALLWICK_WEB_KEEP).
  writePpm(path.join(work, 'page-flat.ppm'), flat);
  writePpm(path.join(work, 'page-start.ppm'), start);
  const baseline = report('flat scene, llvmpipe against SwiftShader', compare(flat, readPpm(path.join(work, 'flat.ppm'))));
  check(baseline.share <= MOST_DIFFERING, 'the two rasterizers draw the flat scene within the tolerance');
  const startView = report('start view, desktop against browser', compare(start, readPpm(path.join(work, 'start.ppm'))));
  check(startView.share <= MOST_DIFFERING, 'the start view looks as on the desktop');

  let beforeStroke = null, flashFrames = 0;
  const session = await runSession(page, SESSION_STEPS, {
    // The stroke being drawn shows along row 277 from column 292 to 458: across it, at column
    // 375, at least three pixels in the flat pen colour (it is 4 pixels wide).
    stroke: async () => {
      beforeStroke = start;
      const shot = await canvasShot(page);
      const column = [];
      for (let row = 260; row <= 295; ++row) column.push(pixel(shot, 375, row));
      const inPen = column.filter((p) => near(p, PEN, 2)).length;
      check(inPen >= 3, `the stroke being drawn is thick and in the pen colour (${inPen} pixels across in ${PEN})`);
    },
    // Its shape, lit and 10 pixels wide: at least nine pixels across that the stroke changed.
    shape: async () => {
      await page.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
      const shot = await canvasShot(page);
      let changed = 0;
      for (let row = 255; row <= 300; ++row) changed += near(pixel(shot, 375, row), pixel(beforeStroke, 375, row), 8) ? 0 : 1;
      check(changed >= 9, `the stored shape is thicker still (${changed} pixels across)`);
    },
    bombs: async () => { flashFrames = await page.evaluate('Module.waitingFramesShown || 0'); },
    // Each bomb's flash and frame, swapped inside the click, are each shown.
    burst: async () => {
      const shown = await page.waitFor(`(Module.waitingFramesShown || 0) >= ${flashFrames + 4} && Module.waitingFramesShown`,
                                       10000, 'the flash and frame of each of the two bombs');
      check(shown - flashFrames >= 4, `the flash and the frame of each bomb, drawn inside the plunger's click, were shown ` +
            `(${shown - flashFrames} frames swapped inside input callbacks shown since)`);
    },
  });
  writePpm(path.join(work, 'page-session.ppm'), session);
  const drawn = report('strokes and bursts, desktop against browser', compare(session, readPpm(path.join(work, 'session.ppm'))));
  check(drawn.share <= MOST_DIFFERING, 'the strokes and bursts look as on the desktop');
  const desktopLines = fs.readFileSync(path.join(work, 'session.txt'), 'utf8').split('\n').filter((l) => l);
  const pageLines = await outputLines(page);
  check(JSON.stringify(pageLines) === JSON.stringify(desktopLines),
        `the page printed what the desktop program printed (${pageLines.length} lines, the bombs' particles too)`);

  // `s`: a download of the picture shown.
  const downloads = path.join(work, 'downloads');
  fs.mkdirSync(downloads);
  await browser.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads, eventsEnabled: true});
  const began = browser.event('Browser.downloadWillBegin');
  const done = browser.event('Browser.downloadProgress', (p) => p.state === 'completed');
  await input(page, () => page.key('s', 'KeyS', 83, 's'));
  const {suggestedFilename} = await began;
  await done;
  const printed = (await outputLines(page)).at(-1);
  const match = SNAPSHOT_LINE.exec(printed);
  check(match && suggestedFilename === match[1].replaceAll(':', '-'), `the download ${suggestedFilename} is named after ${printed}`);
  const decoded = spawnSync(python, ['-B', path.join(HERE, 'desktop_views.py'), 'tiff', path.join(downloads, suggestedFilename),
                                     path.join(work, 'snapshot.ppm')], {encoding: 'utf8'});
  check(decoded.status === 0 && decoded.stdout.trim() === `${WIDTH} ${HEIGHT}`,
        `the download is a whole TIFF file of 1024 by 768 pixels (${decoded.stdout.trim() || decoded.stderr.trim()})`);
  const snapshot = compare(readPpm(path.join(work, 'snapshot.ppm')), session);
  check(snapshot.largest === 0, `the TIFF file holds exactly the picture shown (largest difference ${snapshot.largest})`);

  // A window half the size: the canvas follows it, and the pointer still finds the black pot.
  await page.evaluate(`(() => { const w = document.getElementById('window'); w.style.width = '512px'; w.style.height = '384px'; })()`);
  await page.waitFor(`document.getElementById('canvas').width === 512 && document.getElementById('canvas').height === 384`,
                     10000, 'the canvas to take the window size');
  page.box = {...page.box, width: 512, height: 384};
  await page.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
  const blackPot = [page.box.x + 99, page.box.y + 249];  // (198, 498) at half size
  await input(page, () => page.mouse('mouseMoved', ...blackPot));
  await input(page, () => page.mouse('mousePressed', ...blackPot, 'left', 1));
  await input(page, () => page.mouse('mouseReleased', ...blackPot, 'left', 0));
  check((await outputLines(page)).at(-1) === 'MOUSE ClICKED BLACK POT', 'in a half-size window the pointer still picks the black pot');

  // Escape ends the program: its exit lines, and a page that says so, with a way to start again.
  await page.key('Escape', 'Escape', 27);
  await page.waitFor(`!document.getElementById('cover').hidden && document.getElementById('status').textContent.includes('ended')`,
                     10000, 'the page to say the program has ended');
  const lines = await outputLines(page);
  check(JSON.stringify(lines.slice(-3)) === JSON.stringify(['Destroyed Explosion', 'Destroyed Explosion', FAREWELL]),
        'the program ended with a line for each bomb and its farewell');
  check(await page.evaluate(`document.querySelector('#cover button').textContent === 'Start again'`), 'the ended page offers to start again');

  // A browser whose WebGL is off.
  const without = await Browser.launch(1400, 1100, ['--disable-3d-apis']);
  try {
    const plain = await without.page();
    await plain.send('Page.navigate', {url: server.url + 'pallwick.html'});
    const said = await plain.waitFor(`!document.getElementById('cover').hidden && document.getElementById('progress').hidden
      && document.getElementById('status').textContent`, 30000, 'the page to stop loading');
    check(/needs it.*WebGL/.test(said), `without WebGL the page says so: "${said}"`);
  } finally {
    await without.close();
  }
} catch (error) {
  failed = true;
  console.error(`FAILED: ${error.message}`);
} finally {
  await browser.close();
  server.close();
  await desktop.catch(() => {});
  if (failed || env.PALLWICK_WEB_KEEP) console.log(`the pictures compared are kept in ${work}`);
  else fs.rmSync(work, {recursive: true, force: true});
}
process.exit(failed ? 1 : 0);
