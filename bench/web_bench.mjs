// The browser build's figures, printed side by side with their targets (never judged): the page's
// size gzipped, the time from navigation to its first frame in headless Chromium, beside that of a
// page that only clears a WebGL canvas, and its frame rate while idle against the display rate that
// the browser offers, and while the hand moves.
//
//   node bench/web_bench.mjs [build-web] [loads]
//
// The page is served from 127.0.0.1, gzipped as a web server would. Each load is a new tab; the
// first frame's time is the median of the loads (7 unless given) after the browser's first, which
// is shown apart. The machine's other work slows SwiftShader, which draws on its processors.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {Browser, ensureWebSocket, serve} from '../tests/web/browser.mjs';

if (!ensureWebSocket()) {
  console.error(`this Node (${process.version}) has no WebSocket for the DevTools protocol: Node 20 or later is needed`);
  process.exit(1);
}
const dir = path.resolve(process.argv[2] || 'build-web');
const loads = 1 + Number(process.argv[3] || 7);
const IDLE_SECONDS = 3;

let total = 0;
console.log('page size (gzip -9):');
for (const ext of ['html', 'js', 'wasm', 'data']) {
  const file = path.join(dir, `pallwick.${ext}`);
  const raw = fs.statSync(file).size;
  const packed = zlib.gzipSync(fs.readFileSync(file), {level: 9}).length;
  total += packed;
  console.log(`  pallwick.${ext.padEnd(5)} ${(raw / 1024).toFixed(1).padStart(7)} KB, gzipped ${(packed / 1024).toFixed(1).padStart(6)} KB`);
}
console.log(`  whole page ${(total / 1024).toFixed(1)} KB gzipped (target: at most 400 KB)`);

// The floor: a page that only makes a WebGL context of the canvas's size and clears it, in a browser
// of its own, so that its first load pays for the GPU process as the program's first load does.
const FLOOR_PAGE = 'data:text/html,' + encodeURIComponent(`<!doctype html><canvas id=c width=1024 height=768></canvas>
<script>const gl = document.getElementById('c').getContext('webgl');
gl.clearColor(0.2, 0.2, 0.3, 1); gl.clear(gl.COLOR_BUFFER_BIT);
requestAnimationFrame(() => { window.firstFrameTime = performance.now(); });</script>`);
{
  const browser = await Browser.launch(1400, 1100);
  try {
    const times = [];
    for (let i = 0; i < 3; ++i) {
      const page = await browser.page();
      await page.send('Page.navigate', {url: FLOOR_PAGE});
      times.push(await page.waitFor('window.firstFrameTime', 30000, 'the floor page\'s first frame'));
      await page.send('Page.close');
    }
    console.log(`the floor, a page that only clears a WebGL canvas: first frame after ${times[0].toFixed(0)} ms as ` +
                `the browser's first WebGL page, then ${times.slice(1).map((t) => t.toFixed(0)).join(', ')} ms`);
  } finally {
    await browser.close();
  }
}

const server = await serve(dir);
const browser = await Browser.launch(1400, 1100);
try {
  const times = [];
  let page;
  for (let i = 0; i < loads; ++i) {
    if (page) await page.send('Page.close');
    page = await browser.page();
    await page.send('Page.navigate', {url: server.url + 'pallwick.html'});
    times.push(await page.waitFor('window.Module && Module.firstFrameTime', 30000, 'the first frame'));
  }
  // The browser's first WebGL page also waits for its GPU process to set up SwiftShader.
  const cold = times.shift();
  times.sort((a, b) => a - b);
  console.log(`first frame after navigation: median ${times[times.length >> 1].toFixed(0)} ms ` +
              `(${times.map((t) => t.toFixed(0)).join(', ')} ms over ${times.length} loads; target: within 1000 ms); ` +
              `${cold.toFixed(0)} ms for the browser's first WebGL page`);

  // The idle program's frames against the browser's display frames over the same seconds.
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
  const box = await page.evaluate(`(() => { const r = document.getElementById('canvas').getBoundingClientRect();
    return {x: r.left, y: r.top}; })()`);
  const before = await page.evaluate('Module.framesShown');
  const start = Date.now();
  for (let i = 0; Date.now() - start < IDLE_SECONDS * 1000; ++i) {
    await page.mouse('mouseMoved', box.x + 400 + (i % 200), box.y + 500);
    await page.evaluate('new Promise((r) => requestAnimationFrame(() => r()))');
  }
  const moving = (await page.evaluate('Module.framesShown') - before) / ((Date.now() - start) / 1000);
  console.log(`frame rate while the hand moves (every frame drawn anew): ${moving.toFixed(1)} frames/s`);
} finally {
  await browser.close();
  server.close();
}
