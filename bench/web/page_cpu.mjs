// The page's CPU use at real speed: Debian's Chromium (headless, driven by
// puppeteer-core from tests/web) runs BASIC from the given firmware for a
// stretch, and the CPU time of the browser's whole process tree over it is
// read from /proc. Prints the share of one core, idle at the prompt and
// while BASIC prints.
//   node bench/web/page_cpu.mjs SITE_DIR [SECONDS]
// Firmware from QUIBEL_FIRMWARE_DIR; the browser from QUIBEL_CHROMIUM.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');
const [site, seconds = '30'] = process.argv.slice(2);
const firmware = process.env.QUIBEL_FIRMWARE_DIR;
const browserPath = process.env.QUIBEL_CHROMIUM || '/usr/bin/chromium';
if (!site || !firmware) {
  console.error('usage: QUIBEL_FIRMWARE_DIR=... node page_cpu.mjs SITE_DIR [SECONDS]');
  process.exit(2);
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.css': 'text/css' };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  const name = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
  const file = path.join(site, path.normalize(name));
  if (!file.startsWith(site)) { res.writeHead(403).end(); return; }
  fs.readFile(file, (err, data) => {
    if (err) { res.writeHead(404).end(); return; }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    res.end(data);
  });
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;

const TICK = 100; // clock ticks a second, as /proc counts them on Linux
// CPU seconds of `root` and every process beneath it.
function treeCpu(root) {
  const parent = new Map(), cpu = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(+pid, +f[1]);
      cpu.set(+pid, (+f[11] + +f[12]) / TICK);
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  for (const [pid, seconds] of cpu) {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0) {
      if (p === root) { total += seconds; break; }
    }
  }
  return total;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const browser = await puppeteer.launch({
  browser: 'chrome', executablePath: browserPath, headless: true,
  args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--lang=en-US'],
});
try {
  const page = await browser.newPage();
  await page.goto(origin + '/');
  await page.evaluate(() => window.quibel.started);
  const input = await page.$('#firmware-files');
  await input.uploadFile(...['basic11.rom', 'ef9345-charset.rom'].map((f) => path.join(firmware, f)));
  await page.waitForFunction(() => window.quibel.ready() && window.quibel.screenText().includes('Ok'),
                             { timeout: 20000, polling: 100 });
  const pid = browser.process().pid;
  const measure = async (what) => {
    const c0 = treeCpu(pid), t0 = performance.now();
    await sleep(+seconds * 1000);
    const share = (treeCpu(pid) - c0) / ((performance.now() - t0) / 1000);
    console.log(`${what}: ${(share * 100).toFixed(1)} % of one core over ${seconds} s`);
  };
  await measure('idle at the prompt');
  for (const key of [...'10 PRINT I;:I=I+1:GOTO 10', 'Enter', ...'RUN', 'Enter']) {
    await page.keyboard.down(key); await sleep(40); await page.keyboard.up(key); await sleep(40);
  }
  await measure('BASIC printing');
} finally {
  await browser.close();
  server.close();
}
