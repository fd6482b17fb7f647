// The web page in a real browser: Debian's Chromium driven by playwright-core,
// the page served from 127.0.0.1. It is given the firmware as a user gives
// it, typed into with real key events, handed a K7 tape, a snapshot and a
// ?tape= link.
//   node page_test.mjs SITE_DIR TAPE.k7
// Firmware from QUIBEL_FIRMWARE_DIR; prints "N passed, N failed".
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const [site, tapeFile] = process.argv.slice(2);
const firmware = process.env.QUIBEL_FIRMWARE_DIR;
if (!firmware) {
  console.log('SKIPPED: QUIBEL_FIRMWARE_DIR is not set');
  process.exit(process.env.QUIBEL_STRICT_DATA === '1' ? 1 : 77);
}
const browserPath = process.env.QUIBEL_CHROMIUM || '/usr/bin/chromium';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.css': 'text/css', '.k7': 'application/octet-stream' };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  const name = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
  const file = name === 'fixtures/prog.k7' ? tapeFile : path.join(site, path.normalize(name));
  if (!file.startsWith(site) && file !== tapeFile) { res.writeHead(403).end(); return; }
  fs.readFile(file, (err, data) => {
    if (err) { res.writeHead(404).end(); return; }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    res.end(data);
  });
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;

const results = [];
async function check(name, fn) {
  try {
    await fn();
    results.push([name, true]);
    console.log(`ok   ${name}`);
  } catch (e) {
    results.push([name, false]);
    console.log(`FAIL ${name}: ${e.message}`);
  }
}
function assert(cond, what) {
  if (!cond) throw new Error(what);
}
// Types as a person does: each key held a while, then released.
async function typeKeys(page, text) {
  for (const ch of text) {
    const key = ch === '\r' ? 'Enter' : ch;
    await page.keyboard.down(key);
    await page.waitForTimeout(50);
    await page.keyboard.up(key);
    await page.waitForTimeout(50);
  }
}
const screenHas = (page, text, timeout = 20000) =>
  page.waitForFunction((t) => window.quibel.ready() && window.quibel.screenText().includes(t), text,
                       { timeout, polling: 50 });

const browser = await chromium.launch({
  executablePath: browserPath,
  headless: true,
  args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
});
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quibel-web-'));
try {
  const context = await browser.newContext({ acceptDownloads: true, locale: 'en-US' });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(origin + '/');
  await page.evaluate(() => window.quibel.started);

  await check('asks for the firmware, then boots BASIC with it', async () => {
    assert(await page.isVisible('#firmware'), 'the firmware panel is not shown');
    await page.setInputFiles('#firmware-files', ['basic11.rom', 'ef9345-charset.rom']
      .map((f) => path.join(firmware, f)));
    await screenHas(page, 'Ok');
    assert(!(await page.isVisible('#firmware')), 'the firmware panel stays');
  });

  await check('a wrong file is refused with a message', async () => {
    const junk = path.join(work, 'junk.rom');
    fs.writeFileSync(junk, Buffer.alloc(1000, 7));
    await page.setInputFiles('#firmware-files', junk);
    const msg = await page.textContent('#messages');
    assert(msg.includes('junk.rom') && /not a firmware/i.test(msg), `message: ${msg}`);
  });

  await check('real key events type a program that runs', async () => {
    await page.check('#natural');
    await page.click('#screen');
    await typeKeys(page, '10 PRINT "WEB"\rRUN\r');
    await screenHas(page, '\n WEB');
  });

  await check('the canvas shows the picture, aspect-correct and crisp', async () => {
    const p = await page.evaluate(() => {
      const c = document.getElementById('screen');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const colours = new Set();
      for (let i = 0; i < d.length; i += 4 * 97) colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
      return { w: c.width, h: c.height, colours: colours.size, corner: [d[0], d[1], d[2]] };
    });
    assert(p.w * 270 === p.h * 336, `the canvas is ${p.w} x ${p.h}`);
    // Nearest scaling: text on the background, no blended shades.
    assert(p.colours >= 2 && p.colours <= 8, `${p.colours} colours`);
  });

  await check('a K7 tape opened on the page loads and runs itself', async () => {
    await page.setInputFiles('#open', tapeFile);
    await screenHas(page, 'TAPE OK', 60000);
    assert((await page.textContent('#tape-name')).includes('.k7'), 'the tape is not shown');
  });

  let snapshotText = '';
  await check('a snapshot saved as a download restores the machine', async () => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#snapshot')]);
    const saved = path.join(work, 'quibel.mrx');
    await download.saveAs(saved);
    assert(fs.statSync(saved).size >= 66349, 'the snapshot is too short');
    snapshotText = await page.evaluate(() => window.quibel.screenText());
    await page.click('#screen');
    await typeKeys(page, 'PRINT "GONE"\r');
    await screenHas(page, '\n GONE');
    await page.setInputFiles('#open', saved);
    await page.waitForFunction((t) => window.quibel.screenText() === t, snapshotText, { timeout: 10000 });
  });

  await check('no errors in the console', async () => {
    assert(errors.length === 0, errors.join('; '));
  });

  await check('a ?tape= link runs the program, the firmware kept from the last visit', async () => {
    const again = await context.newPage();
    await again.goto(origin + '/?tape=fixtures/prog.k7');
    await again.evaluate(() => window.quibel.started);
    await screenHas(again, 'TAPE OK', 60000);
    await again.close();
  });
  await context.close();
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
const passed = results.filter((r) => r[1]).length;
console.log(`web: ${passed} passed, ${results.length - passed} failed`);
process.exit(passed === results.length ? 0 : 1);
