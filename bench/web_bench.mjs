// The browser build's figures, printed side by side with their targets (never judged): the page's
// weight as tools/web.sh serves it, its time from navigation to the first frame beside that of a
// page that only clears a WebGL canvas of the same size (the floor), cold and warm, and its frame
// rate while idle against the display rate that the browser offers, and while the hand moves.
//
//   node bench/web_bench.mjs [build-web] [loads] [firefox]
//
// Both pages are served from 127.0.0.1 by web/serve.mjs, as tools/web.sh serves them, in a viewport
// where the picture is 1024 by 768. Cold is a browser's first page (a new browser, which also
// starts its GPU process); warm is a page loaded again in that browser, its files revalidated
// (304). Each figure is the median of the loads (3 cold and 7 warm of each page unless given),
// the two pages taking turns. Chromium unless firefox is given. The machine's other work slows
// SwiftShader and llvmpipe, which draw on its processors.
import fs from 'node:fs';
import path from 'node:path';

import {serve} from '../web/serve.mjs';
import {Chromium, Firefox, Scratch, ensureWebSocket} from '../tests/web/browser.mjs';

if (!await ensureWebSocket()) {
  console.error(`this Node (${process.version}) has no WebSocket for the browsers' protocols: Node 20 or later is needed`);
  process.exit(1);
}
const args = process.argv.slice(2);
const Kind = args.includes('firefox') ? Firefox : Chromium;
const [dirArgument, loadsArgument] = args.filter((a) => a !== 'firefox');
const dir = path.resolve(dirArgument || 'build-web');
const warmLoads = Number(loadsArgument || 7);
const coldLoads = Math.max(1, Math.ceil(warmLoads / 2) - 1);
const IDLE_SECONDS = 3;
const VIEWPORT = {width: 1400, height: 784};

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const list = (values) => values.map((t) => t.toFixed(0)).join(', ');

const scratch = new Scratch('pallwick-web-bench');
// The floor: a page that makes a WebGL context of the program's canvas's size, with its
// attributes, clears it, and shows that frame.
const floorDir = scratch.folder('floor');
fs.writeFileSync(path.join(floorDir, 'floor.html'), `<!doctype html>
<canvas id="c" width="1024" height="768" style="width: 1024px; height: 768px; margin: 8px"></canvas>
<script>
const gl = document.getElementById('c').getContext('webgl', {alpha: false, depth: false, stencil: false, antialias: false});
gl.clearColor(0.2, 0.2, 0.3, 1);
gl.clear(gl.COLOR_BUFFER_BIT);
requestAnimationFrame(() => { window.firstFrameTime = performance.now(); });
</script>
`);

let failed = false;
const servers = [];
try {
  const server = await serve(dir);
  const floor = await serve(floorDir);
  servers.push(server, floor);

  console.log('page weight, as tools/web.sh serves it:');
  const files = ['pallwick.html', 'pallwick.js', 'pallwick.wasm', 'pallwick.data', 'pallwick.svg'];
  const totals = {br: 0, gzip: 0, raw: 0};
  for (const name of files) {
    const raw = fs.statSync(path.join(dir, name)).size;
    const br = (await server.encoded(name, 'br')).size;
    const gzip = (await server.encoded(name, 'gzip')).size;
    totals.raw += raw;
    totals.br += br;
    totals.gzip += gzip;
    console.log(`  ${name.padEnd(14)} ${(raw / 1024).toFixed(1).padStart(7)} KB, brotli ${(br / 1024).toFixed(1).padStart(6)} KB, ` +
                `gzip ${(gzip / 1024).toFixed(1).padStart(6)} KB`);
  }
  console.log(`  whole page ${(totals.raw / 1024).toFixed(0)} KB: ${(totals.br / 1024).toFixed(0)} KB with brotli (HTTPS and ` +
              `127.0.0.1), ${(totals.gzip / 1024).toFixed(0)} KB with gzip (plain HTTP over a network); target: at most 400 KB`);

  // A load of url in browser: the time from navigation to its first frame, in ms.
  const load = async (browser, url, expression) => {
    const page = await browser.open(url, VIEWPORT);
    const time = await page.evaluate(expression, 60000, `the first frame of ${url}`);
    return {page, time};
  };
  const floorFrame = `new Promise((resolve) => { const seen = () => window.firstFrameTime ? resolve(window.firstFrameTime)
    : requestAnimationFrame(seen); seen(); })`;
  const programFrame = `Module.when('framesShown', 1).then(() => Module.firstFrameTime)`;
  const pages = [['floor', floor.url + 'floor.html', floorFrame], ['pallwick', server.url + 'pallwick.html', programFrame]];

  const times = {floor: {cold: [], warm: []}, pallwick: {cold: [], warm: []}};
  for (let i = 0; i < coldLoads; ++i) {
    for (const [name, url, expression] of pages) {
      const browser = await Kind.launch(scratch);
      try {
        const {time} = await load(browser, url, expression);
        times[name].cold.push(time);
      } finally {
        await browser.close();
      }
    }
  }
  const browser = await Kind.launch(scratch);
  let last = null;
  try {
    for (let i = 0; i <= warmLoads; ++i) {
      for (const [name, url, expression] of pages) {
        if (last) await last.close();
        const {page, time} = await load(browser, url, expression);
        last = page;
        if (i > 0) times[name].warm.push(time);  // the first of each warms the browser's caches
      }
    }
    console.log(`first frame after navigation in ${browser.name}, median (each load), against the floor:`);
    for (const kind of ['cold', 'warm']) {
      const [f, p] = [median(times.floor[kind]), median(times.pallwick[kind])];
      console.log(`  ${kind}: pallwick ${p.toFixed(0)} ms (${list(times.pallwick[kind])}), floor ${f.toFixed(0)} ms ` +
                  `(${list(times.floor[kind])}): ${(p / f).toFixed(2)} times the floor (target: at most 1.2)`);
    }

    // The idle program's frames against the browser's display frames over the same seconds.
    const page = last;
    const rates = await page.evaluate(`new Promise((resolve) => {
      const frames = Module.framesShown;
      let ticks = 0;
      const start = performance.now();
      const tick = () => {
        ++ticks;
        if (performance.now() - start < ${IDLE_SECONDS * 1000}) requestAnimationFrame(tick);
        else {
          const seconds = (performance.now() - start) / 1000;
          resolve({program: (Module.framesShown - frames) / seconds, display: ticks / seconds});
        }
      };
      requestAnimationFrame(tick);
    })`);
    console.log(`idle frame rate: ${rates.program.toFixed(1)} frames/s at a display rate of ${rates.display.toFixed(1)} ` +
                'frames/s (target: the display rate)');

    // Frames that differ, each to be drawn anew: the pointer moves the hand once a display frame.
    const box = await page.canvasBox();
    const before = await page.evaluate('Module.framesDrawn');
    const start = Date.now();
    for (let i = 0; Date.now() - start < IDLE_SECONDS * 1000; ++i) {
      await page.mouse('move', box.x + 400 + (i % 200), box.y + 500);
      await page.evaluate(`Module.when('framesShown', Module.framesShown + 1)`);
    }
    const moving = (await page.evaluate('Module.framesDrawn') - before) / ((Date.now() - start) / 1000);
    console.log(`frame rate while the hand moves (every frame drawn anew): ${moving.toFixed(1)} frames/s`);
  } finally {
    await browser.close();
  }
} catch (error) {
  failed = true;
  console.error(`FAILED: ${error.stack || error.message}`);
} finally {
  for (const server of servers) await server.close();
  await scratch.close();
}
process.exit(failed ? 1 : 0);
