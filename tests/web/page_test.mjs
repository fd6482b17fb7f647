// The web page in a real browser: Debian's Chromium or Firefox ESR driven by
// puppeteer-core (the DevTools protocol for Chromium, WebDriver BiDi for
// Firefox; no browser download), the page served from 127.0.0.1. It is
// given the firmware as a user gives it, typed into with real key events,
// handed a K7 tape, a snapshot and a ?tape= link.
//   node page_test.mjs SITE_DIR TAPE.k7 [chromium|firefox]
// Firmware from QUIBEL_FIRMWARE_DIR; the browser from QUIBEL_CHROMIUM or
// QUIBEL_FIREFOX (by default Debian's). Prints "N passed, N failed"; exits
// 77 when there is nothing to test with.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { serveSite } from './static_server.mjs';

const [site, tapeFile, browserName = 'chromium'] = process.argv.slice(2);
const skip = (why) => {
  console.log(`SKIPPED: ${why}`);
  process.exit(process.env.QUIBEL_STRICT_DATA === '1' ? 1 : 77);
};
const firmware = process.env.QUIBEL_FIRMWARE_DIR;
if (!firmware) skip('QUIBEL_FIRMWARE_DIR is not set');
const firefox = browserName === 'firefox';
const browserPath = firefox ? process.env.QUIBEL_FIREFOX || '/usr/bin/firefox-esr'
                            : process.env.QUIBEL_CHROMIUM || '/usr/bin/chromium';
if (!fs.existsSync(browserPath)) {
  console.log(`SKIPPED: no ${browserName} at ${browserPath}`);
  process.exit(77);
}

const { server, origin } = await serveSite(site, { 'fixtures/prog.k7': tapeFile });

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
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Types as a person does: each key held a while, then released. WebDriver
// BiDi's "Enter" is the keypad's key; the main one is its "Return" (E006).
const RETURN = firefox ? '\uE006' : 'Enter';
async function typeKeys(page, text) {
  for (const ch of text) {
    const key = ch === '\r' ? RETURN : ch;
    await page.keyboard.down(key);
    await sleep(50);
    await page.keyboard.up(key);
    await sleep(50);
  }
}
const screenHas = (page, text, timeout = 20000) =>
  page.waitForFunction((t) => window.quibel.ready() && window.quibel.screenText().includes(t),
                       { timeout, polling: 50 }, text);
const visible = (page, selector) =>
  page.$eval(selector, (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden');
const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
async function filesGive(page, selector, files) {
  const input = await page.$(selector);
  await input.uploadFile(...[files].flat());
}
// The file a click makes the page download, once it is whole in `folder`.
async function downloaded(folder, name, timeout = 10000) {
  const file = path.join(folder, name);
  for (let waited = 0; waited < timeout; waited += 100) {
    if (fs.existsSync(file) && !fs.existsSync(`${file}.part`)) {
      const size = fs.statSync(file).size;
      await sleep(100);
      if (size > 0 && fs.statSync(file).size === size) return file;
    } else {
      await sleep(100);
    }
  }
  throw new Error(`${name} was not downloaded`);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quibel-web-'));
const downloads = path.join(work, 'downloads');
fs.mkdirSync(downloads);
// English pages, sound allowed without a gesture, downloads into `downloads`.
const browser = await puppeteer.launch(firefox ? {
  browser: 'firefox',
  executablePath: browserPath,
  headless: true,
  extraPrefsFirefox: {
    'intl.accept_languages': 'en-US',
    'intl.locale.requested': 'en-US',
    'media.autoplay.default': 0,
    'media.autoplay.block-webaudio': false,
    'browser.download.dir': downloads,
    'browser.download.folderList': 2,
    'browser.download.useDownloadDir': true,
    'browser.download.always_ask_before_handling_new_types': false,
  },
} : {
  browser: 'chrome',
  executablePath: browserPath,
  headless: true,
  args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--lang=en-US'],
});
try {
  const context = await browser.createBrowserContext(
    firefox ? {} : { downloadBehavior: { policy: 'allow', downloadPath: downloads } });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(origin + '/');
  await page.evaluate(() => window.quibel.started);

  await check('asks for the firmware, then boots BASIC with it', async () => {
    assert(await visible(page, '#firmware'), 'the firmware panel is not shown');
    await filesGive(page, '#firmware-files', ['basic11.rom', 'ef9345-charset.rom']
      .map((f) => path.join(firmware, f)));
    await screenHas(page, 'Ok');
    assert(!(await visible(page, '#firmware')), 'the firmware panel stays');
  });

  await check('a wrong file is refused with a message', async () => {
    const junk = path.join(work, 'junk.rom');
    fs.writeFileSync(junk, Buffer.alloc(1000, 7));
    await filesGive(page, '#firmware-files', junk);
    await page.waitForFunction(() => document.getElementById('messages').textContent.includes('junk.rom'),
                               { timeout: 5000 });
    const msg = await text(page, '#messages');
    assert(/not a firmware/i.test(msg), `message: ${msg}`);
  });

  await check('real key events type a program that runs', async () => {
    if (!(await page.$eval('#natural', (e) => e.checked))) await page.click('#natural');
    await page.click('#screen');
    await typeKeys(page, '10 PRINT "WEB"\rRUN\r');
    await screenHas(page, '\n WEB');
  });

  await check('the machine runs on after the first click, by the sound card once it plays', async () => {
    const before = await page.evaluate(() => window.quibel.frames());
    await sleep(1000);
    const s = await page.evaluate(() => ({ frames: window.quibel.frames(), ...window.quibel.sound() }));
    assert(s.frames - before >= 30, `${s.frames - before} frames in a second`);
    // Headless Chromium plays into a device of its own; Firefox needs a
    // real one, and without it the page's clock goes on.
    if (!firefox) assert(s.running && s.played > 0, 'the sound card does not pace the machine');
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
    await filesGive(page, '#open', tapeFile);
    await screenHas(page, 'TAPE OK', 60000);
    assert((await text(page, '#tape-name')).includes('.k7'), 'the tape is not shown');
  });

  let snapshotText = '';
  await check('a snapshot saved as a download restores the machine', async () => {
    await page.click('#snapshot');
    const saved = await downloaded(downloads, 'quibel.mrx');
    assert(fs.statSync(saved).size >= 66349, 'the snapshot is too short');
    snapshotText = await page.evaluate(() => window.quibel.screenText());
    await page.click('#screen');
    await typeKeys(page, 'PRINT "GONE"\r');
    await screenHas(page, '\n GONE');
    await filesGive(page, '#open', saved);
    await page.waitForFunction((t) => window.quibel.screenText() === t, { timeout: 10000 },
                               snapshotText);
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
console.log(`web (${browserName}): ${passed} passed, ${results.length - passed} failed`);
process.exit(passed === results.length ? 0 : 1);
