// The page around the emulator: picture, sound, keys, files, firmware.
// The machine runs by the sound card's clock once sound has started (a
// browser starts sound only after a click or a key), by the page's clock
// before that; it stops while the tab is hidden.
'use strict';

const RATE = 20000;            // the machine's samples per second
const LEAD = RATE * 0.05;      // sound queued ahead of the card: 50 ms
const MAX_STEP = RATE / 4;     // at most 250 ms of machine per call
const FRAME_W = 336, FRAME_H = 270; // the picture's shape

const TEXTS = {
  en: {
    subtitle: 'VG5000µ emulator', open: 'Open...', reset: 'Reset', snapshot: 'Save snapshot',
    screenshot: 'Screenshot', fullscreen: 'Full screen', keyboard: 'Keyboard',
    natural: 'Natural keyboard', smooth: 'Smooth', language: 'Français',
    sound_hint: 'Click to start sound', drop_hint: 'Drop a tape, a recording, a listing, a snapshot or firmware',
    tape: 'Tape:', rewind: 'Rewind', new_tape: 'New tape', save_tape: 'Save tape',
    no_tape: '(none)', firmware_needed: 'QUIBEL needs the machine\'s ROM images, which cannot come with the page. Pick or drop them; they are kept in this browser for your next visit.',
    firmware_pick: 'Choose ROM files...', firmware_added: 'Firmware added: ', firmware_unknown: 'Unknown image, used as it is: ',
    firmware_bad: 'Not a firmware image of this machine: ', firmware_same: 'Already in use: ',
    firmware_kept: 'Kept: ', firmware_replace: 'The machine uses %1 (%2). Replace it with %3? The old file is kept aside.',
    opened: 'Opened: ', cannot_open: 'Cannot open: ',
    unknown_kind: 'QUIBEL does not know this kind of file: ', saved: 'Saved: ', cannot_save: 'Cannot save: ',
    tape_unsaved: 'The tape holds recordings that are not saved.', fetch_failed: 'Cannot fetch the tape: ',
  },
  fr: {
    subtitle: 'émulateur du VG5000µ', open: 'Ouvrir...', reset: 'Reset', snapshot: 'Enregistrer l\'état',
    screenshot: 'Copie d\'écran', fullscreen: 'Plein écran', keyboard: 'Clavier',
    natural: 'Clavier naturel', smooth: 'Lissé', language: 'English',
    sound_hint: 'Cliquer pour le son', drop_hint: 'Déposer une cassette, un enregistrement, un listing, un état ou les ROM',
    tape: 'Cassette :', rewind: 'Rembobiner', new_tape: 'Nouvelle cassette', save_tape: 'Enregistrer la cassette',
    no_tape: '(aucune)', firmware_needed: 'QUIBEL a besoin des images de ROM de la machine, que la page ne peut pas fournir. Choisissez-les ou déposez-les ; ce navigateur les garde pour votre prochaine visite.',
    firmware_pick: 'Choisir les fichiers de ROM...', firmware_added: 'ROM ajoutée : ', firmware_unknown: 'Image inconnue, utilisée telle quelle : ',
    firmware_bad: 'Pas une image de ROM de cette machine : ', firmware_same: 'Déjà en service : ',
    firmware_kept: 'Gardée : ', firmware_replace: 'La machine utilise %1 (%2). Le remplacer par %3 ? L\'ancien fichier est mis de côté.',
    opened: 'Ouvert : ', cannot_open: 'Impossible d\'ouvrir : ',
    unknown_kind: 'QUIBEL ne connaît pas ce type de fichier : ', saved: 'Enregistré : ', cannot_save: 'Impossible d\'enregistrer : ',
    tape_unsaved: 'La cassette contient des enregistrements non sauvegardés.', fetch_failed: 'Impossible de télécharger la cassette : ',
  },
};

const page = {
  M: null, lang: navigator.language && navigator.language.toLowerCase().startsWith('fr') ? 'fr' : 'en',
  ready: false, produced: 0, clockStart: 0, audio: null, node: null, played: 0, underruns: 0,
  natural: false, smooth: false, hidden: document.hidden, newTape: false,
  frameCanvas: null, frameImage: null, frameWords: null, lastBands: [],
};

const $ = (id) => document.getElementById(id);
const t = (key) => TEXTS[page.lang][key];

function applyTexts() {
  document.documentElement.lang = page.lang;
  for (const el of document.querySelectorAll('[data-text]')) el.textContent = t(el.dataset.text);
  if (page.M) page.M.ccall('qb_language_set', null, ['number'], [page.lang === 'fr' ? 0 : 1]);
  tapeShow();
}

function say(text) {
  $('messages').textContent = text;
}

// ---------------------------------------------------------------- firmware

function dbOpen() {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open('quibel', 1);
    req.onupgradeneeded = () => req.result.createObjectStore('firmware');
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

async function dbAll() {
  try {
    const db = await dbOpen();
    return await new Promise((resolve) => {
      const out = [];
      const req = db.transaction('firmware').objectStore('firmware').openCursor();
      req.onsuccess = () => {
        const c = req.result;
        if (c) { out.push([c.key, c.value]); c.continue(); } else resolve(out);
      };
      req.onerror = () => resolve(out);
    });
  } catch (e) {
    return [];
  }
}

async function dbPut(name, bytes) {
  try {
    const db = await dbOpen();
    db.transaction('firmware', 'readwrite').objectStore('firmware').put(bytes, name);
  } catch (e) { /* private browsing: kept for this visit only */ }
}

// Identifies one firmware file by its SHA-1 and size; a good one goes into
// /roms under its usual name and into the browser's store.
async function firmwareAdd(name, bytes, store) {
  const path = '/media/' + name.replace(/[^\w.-]/g, '_');
  page.M.FS.writeFile(path, bytes);
  let verdict = page.M.ccall('qb_firmware_add', 'string', ['string', 'number'], [path, 0]);
  if (verdict.startsWith('ask ')) {
    // Another image is in use for that slot: replaced only if the user says so.
    const [, current, ...known] = verdict.split(' ');
    if (!confirm(t('firmware_replace').replace('%1', current).replace('%2', known.join(' ')).replace('%3', name))) {
      say(t('firmware_kept') + current);
      return false;
    }
    verdict = page.M.ccall('qb_firmware_add', 'string', ['string', 'number'], [path, 1]);
  }
  const [kind, target] = verdict.split(' ');
  if (kind === 'bad') {
    say(t('firmware_bad') + name);
    return false;
  }
  if (kind === 'same') {
    say(t('firmware_same') + target);
    return true;
  }
  if (store) await dbPut(target, bytes);
  say(t(kind === 'ok' ? 'firmware_added' : 'firmware_unknown') + name + ' → ' + target);
  return true;
}

function firmwareLoad() {
  const missing = page.M.ccall('qb_firmware_load', 'string', [], []).split('\n').filter((s) => s);
  $('firmware').hidden = missing.length === 0;
  const list = $('firmware-missing');
  list.textContent = '';
  for (const m of missing) {
    const li = document.createElement('li');
    li.textContent = m;
    list.appendChild(li);
  }
  page.ready = missing.length === 0;
  if (page.ready) tapeNew();
  return page.ready;
}

function looksLikeFirmware(name, size) {
  return /\.(rom|bin)$/i.test(name) && [4096, 8192, 16384].includes(size);
}

// ---------------------------------------------------------------- files

async function fileOpen(name, bytes) {
  if (looksLikeFirmware(name, bytes.length)) {
    await firmwareAdd(name, bytes, true);
    firmwareLoad();
    return;
  }
  if (!/\.(k7|wav|mrx|bas|txt|sd)$/i.test(name)) {
    say(t('unknown_kind') + name);
    return;
  }
  const path = '/media/' + name.replace(/[^\w.-]/g, '_');
  page.M.FS.writeFile(path, bytes);
  const ok = page.M.ccall('qb_open', 'number', ['string'], [path]);
  say((ok ? t('opened') : t('cannot_open')) + name + warnings());
  if (ok && /\.(k7|wav)$/i.test(name)) page.newTape = false;
  tapeShow();
}

function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function saveFromMachine(fn, name, type) {
  const path = '/out/' + name;
  if (!page.M.ccall(fn, 'number', ['string'], [path])) {
    say(t('cannot_save') + name + warnings());
    return false;
  }
  download(name, page.M.FS.readFile(path), type);
  page.M.FS.unlink(path);
  say(t('saved') + name);
  return true;
}

function warnings() {
  const w = page.M.ccall('qb_events', 'string', [], []).trim();
  return w ? '\n' + w : '';
}

// ---------------------------------------------------------------- tape

function tapeState() {
  const s = page.M.ccall('qb_tape_state', 'string', [], []).split(' ');
  return { loaded: s[0] === '1', position: +s[1], length: +s[2], modified: s[3] === '1',
           counter: s[4], name: s.slice(5).join(' ') };
}

function tapeShow() {
  if (!page.M || !page.ready) return;
  const s = tapeState();
  $('tape-name').textContent = s.loaded ? s.name : t('no_tape');
  $('tape-counter').textContent = s.counter;
}

// A new, empty tape for CSAVE, kept in the page until saved.
function tapeNew() {
  page.M.ccall('qb_tape_new', 'number', ['string'], ['/media/quibel.k7']);
  page.newTape = true;
  tapeShow();
}

// ---------------------------------------------------------------- picture

function frameDraw() {
  const M = page.M;
  const info = new Int32Array(M.HEAP32.buffer, page.infoPtr, 7);
  M.ccall('qb_frame_info', null, ['number'], [page.infoPtr]);
  const [x, y, w, h, stride, bands, bandHeight] = info;
  if (!page.frameImage || page.frameImage.width !== w || page.frameImage.height !== h) {
    page.frameCanvas = document.createElement('canvas');
    page.frameCanvas.width = w;
    page.frameCanvas.height = h;
    page.frameImage = new ImageData(w, h);
    page.frameWords = new Uint32Array(page.frameImage.data.buffer);
    page.lastBands = [];
  }
  const pixels = M.ccall('qb_frame', 'number', [], []) >> 2;
  const bandsPtr = M.ccall('qb_frame_bands', 'number', [], []) >> 2;
  const heap = M.HEAPU32;
  let changed = false;
  const rowsPerBand = bandsPtr && bands > 0 ? bandHeight : h;
  const count = bandsPtr && bands > 0 ? bands : 1;
  for (let b = 0; b < count; b++) {
    const mark = bandsPtr ? heap[bandsPtr + b] : -1;
    if (bandsPtr && page.lastBands[b] === mark) continue;
    page.lastBands[b] = mark;
    changed = true;
    const top = Math.max(0, b * rowsPerBand - y), bottom = Math.min(h, (b + 1) * rowsPerBand - y);
    for (let row = top; row < bottom; row++) {
      const from = pixels + (row + y) * stride + x;
      const to = row * w;
      for (let i = 0; i < w; i++) {
        const p = heap[from + i];
        page.frameWords[to + i] = 0xff000000 | (p & 0xff) << 16 | (p & 0xff00) | (p >>> 16 & 0xff);
      }
    }
  }
  if (!changed && !page.screenDirty) return;
  page.screenDirty = false;
  if (changed) page.frameCanvas.getContext('2d').putImageData(page.frameImage, 0, 0);
  const screen = $('screen');
  const ctx = screen.getContext('2d');
  ctx.imageSmoothingEnabled = page.smooth;
  ctx.drawImage(page.frameCanvas, 0, 0, w, h, 0, 0, screen.width, screen.height);
}

// The picture's size: the largest whole multiple of 336 x 270 device pixels
// that fits (crisp), or the largest of that shape (smooth).
function screenFit() {
  const stage = $('stage'), screen = $('screen');
  const dpr = window.devicePixelRatio || 1;
  const aw = stage.clientWidth * dpr, ah = stage.clientHeight * dpr;
  let w, h;
  if (page.smooth) {
    const s = Math.max(0.25, Math.min(aw / FRAME_W, ah / FRAME_H));
    w = Math.floor(FRAME_W * s);
    h = Math.floor(FRAME_H * s);
  } else {
    const k = Math.max(1, Math.floor(Math.min(aw / FRAME_W, ah / FRAME_H)));
    w = FRAME_W * k;
    h = FRAME_H * k;
  }
  screen.width = w;
  screen.height = h;
  page.screenDirty = true;
  screen.style.width = w / dpr + 'px';
  screen.style.height = h / dpr + 'px';
  screen.classList.toggle('smooth', page.smooth);
}

// ---------------------------------------------------------------- running

function machineRun(samples) {
  const M = page.M;
  while (samples > 0) {
    const n = Math.min(samples, 2000);
    const ptr = M.ccall('qb_run', 'number', ['number'], [n]);
    page.produced += n;
    samples -= n;
    if (page.node) {
      const pcm = M.HEAPU8.subarray(ptr, ptr + n);
      const out = new Float32Array(n);
      for (let i = 0; i < n; i++) out[i] = (pcm[i] - 128) / 128;
      page.node.port.postMessage(out, [out.buffer]);
    }
  }
}

// Runs the machine up to its clock: the sound card's samples played plus
// the lead, or the page's time before sound has started.
function catchUp() {
  if (!page.ready || page.hidden) return;
  const wanted = page.node ? page.played + LEAD
                           : (performance.now() - page.clockStart) * RATE / 1000;
  let owed = Math.floor(wanted - page.produced);
  if (owed > MAX_STEP) {
    // Far behind (a slow device, a long pause): drop the debt rather than
    // racing to catch it up.
    page.produced = Math.floor(wanted) - MAX_STEP;
    owed = MAX_STEP;
  }
  if (owed > 0) machineRun(owed);
}

function animate() {
  catchUp();
  if (page.ready) {
    // A new picture only when the machine finished a frame (50 a second
    // against the display's 60 or more).
    const frames = page.M.ccall('qb_frames', 'number', [], []);
    if (frames !== page.lastFrames || page.screenDirty) {
      page.lastFrames = frames;
      frameDraw();
    }
    if (++page.tapeTick % 6 === 0) {
      tapeShow();
      const w = warnings();
      if (w) say(w.trim());
    }
  }
  requestAnimationFrame(animate);
}

async function soundStart() {
  if (page.audio) return;
  try {
    const audio = new AudioContext({ sampleRate: RATE });
    page.audio = audio;
    await audio.audioWorklet.addModule('audio-worklet.js');
    const node = new AudioWorkletNode(audio, 'quibel-sound', { outputChannelCount: [2] });
    let underrunsBefore = 0;
    node.port.onmessage = (e) => {
      // The card's clock paces the machine from its first report of
      // samples played; until then (an output that never starts, as
      // without an audio device) the page's clock goes on.
      if (!page.node) {
        page.node = node;
        page.produced = e.data.played;
        underrunsBefore = e.data.underruns;
        $('sound-hint').hidden = true;
      }
      page.played = e.data.played;
      page.underruns = e.data.underruns - underrunsBefore;
      catchUp();
    };
    node.connect(audio.destination);
    // Not awaited: a card that does not start must not hold the page.
    audio.resume().catch(() => {});
  } catch (e) {
    page.audio = null;
    page.node = null;
  }
}

// ---------------------------------------------------------------- keys

function keyEvent(e, released) {
  if (!page.ready || e.target.tagName === 'INPUT') return;
  const code = KEY_CODES[e.code];
  if (code === undefined) return;
  e.preventDefault();
  if (e.repeat) return;
  if (page.natural) {
    if (!released && e.key.length === 1 &&
        page.M.ccall('qb_natural_press', 'number', ['number', 'number'], [code, e.key.codePointAt(0)]))
      return;
    if (released && page.M.ccall('qb_natural_release', 'number', ['number'], [code])) return;
  }
  page.M.ccall('qb_key', null, ['number', 'number'], [code, released ? 1 : 0]);
}

// The VG5000's keyboard on the screen, for a mouse or a touch screen: a key
// is held while pressed; CTRL and the two shift keys stay down until
// pressed again, so that they combine with the next key.
function keyboardBuild() {
  const osk = $('osk');
  const lines = page.M.ccall('qb_keyboard_layout', 'string', [], []).split('\n').filter((s) => s);
  const sticky = new Set(['CTRL', 'MAJ GAUCHE', 'MAJ DROITE']);
  const unit = 100 / 15;
  for (const line of lines) {
    const [index, row, x, w, ...name] = line.split(' ');
    const label = name.join(' ');
    const b = document.createElement('button');
    b.textContent = label;
    b.title = label;
    b.style.left = (+x * unit) + '%';
    b.style.width = (+w * unit - 0.4) + '%';
    b.style.top = (+row * 2.6) + 'em';
    b.style.height = '2.4em';
    const press = (down) => page.M.ccall('qb_vg_key_index', null, ['number', 'number'], [+index, down ? 0 : 1]);
    b.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      soundStart();
      if (sticky.has(label)) {
        const held = !b.classList.contains('held');
        b.classList.toggle('held', held);
        press(held);
      } else {
        b.classList.add('held');
        press(true);
      }
    });
    const up = () => {
      if (!sticky.has(label) && b.classList.contains('held')) {
        b.classList.remove('held');
        press(false);
      }
    };
    b.addEventListener('pointerup', up);
    b.addEventListener('pointerleave', up);
    osk.appendChild(b);
  }
  osk.style.height = '13.2em';
}

// ---------------------------------------------------------------- start

async function start() {
  applyTexts();
  page.M = await QuibelModule();
  page.infoPtr = page.M._malloc(7 * 4);
  page.M.ccall('qb_init', null, ['number'], [page.lang === 'fr' ? 0 : 1]);
  page.tapeTick = 0;
  for (const [name, bytes] of await dbAll()) await firmwareAdd(name, bytes, false);
  firmwareLoad();
  keyboardBuild();
  screenFit();
  page.clockStart = performance.now();

  window.addEventListener('resize', screenFit);
  document.addEventListener('fullscreenchange', screenFit);
  document.addEventListener('keydown', (e) => { soundStart(); keyEvent(e, false); });
  document.addEventListener('keyup', (e) => keyEvent(e, true));
  window.addEventListener('blur', () => page.M.ccall('qb_keys_release_all', null, [], []));
  document.addEventListener('visibilitychange', () => {
    page.hidden = document.hidden;
    if (page.audio) (page.hidden ? page.audio.suspend() : page.audio.resume());
    if (!page.hidden) {
      // Resume where it stopped, without running the hidden time.
      page.clockStart = performance.now() - page.produced * 1000 / RATE;
    }
  });
  for (const el of [$('sound-hint'), $('screen')]) el.addEventListener('click', soundStart);
  $('open').addEventListener('change', async (e) => {
    for (const f of e.target.files) await fileOpen(f.name, new Uint8Array(await f.arrayBuffer()));
    e.target.value = '';
  });
  $('firmware-files').addEventListener('change', async (e) => {
    for (const f of e.target.files) await firmwareAdd(f.name, new Uint8Array(await f.arrayBuffer()), true);
    e.target.value = '';
    firmwareLoad();
  });
  const stage = $('stage');
  stage.addEventListener('dragover', (e) => { e.preventDefault(); stage.classList.add('dragging'); });
  stage.addEventListener('dragleave', () => stage.classList.remove('dragging'));
  stage.addEventListener('drop', async (e) => {
    e.preventDefault();
    stage.classList.remove('dragging');
    for (const f of e.dataTransfer.files) await fileOpen(f.name, new Uint8Array(await f.arrayBuffer()));
  });
  $('reset').addEventListener('click', () => page.M.ccall('qb_hard_reset', null, [], []));
  $('snapshot').addEventListener('click', () => saveFromMachine('qb_snapshot_save', 'quibel.mrx', 'application/octet-stream'));
  $('tape-save').addEventListener('click', () => {
    const name = tapeState().name || 'quibel.k7';
    if (saveFromMachine('qb_tape_save', name.replace(/\.wav$/i, '.k7'), 'application/octet-stream')) page.newTape = false;
  });
  $('tape-rewind').addEventListener('click', () => { page.M.ccall('qb_tape_seek', null, ['number'], [0]); tapeShow(); });
  $('tape-new').addEventListener('click', tapeNew);
  $('screenshot').addEventListener('click', () => $('screen').toBlob((blob) => download('quibel.png', blob, 'image/png')));
  $('fullscreen').addEventListener('click', () => stage.requestFullscreen && stage.requestFullscreen());
  $('keyboard-toggle').addEventListener('click', () => { $('osk').hidden = !$('osk').hidden; });
  $('natural').addEventListener('change', (e) => {
    page.natural = e.target.checked;
    page.M.ccall('qb_natural_set', null, ['number'], [page.natural ? 1 : 0]);
  });
  $('smooth').addEventListener('change', (e) => { page.smooth = e.target.checked; screenFit(); });
  $('language').addEventListener('click', () => { page.lang = page.lang === 'fr' ? 'en' : 'fr'; applyTexts(); });
  window.addEventListener('beforeunload', (e) => {
    if (page.ready && tapeState().modified) { e.preventDefault(); e.returnValue = t('tape_unsaved'); }
  });

  // ?tape=URL: a program linked from a forum post (same origin, or a server
  // that allows it).
  const url = new URLSearchParams(location.search).get('tape');
  if (url && page.ready) {
    try {
      const r = await fetch(url);
      if (!r.ok) throw new Error(r.status);
      await fileOpen(decodeURIComponent(url.split('/').pop().split('?')[0]) || 'tape.k7',
                     new Uint8Array(await r.arrayBuffer()));
    } catch (e) {
      say(t('fetch_failed') + url);
    }
  }
  requestAnimationFrame(animate);
}

// For tests and the curious: what the screen shows as text, and more.
window.quibel = {
  started: start(),
  screenText: () => page.M.ccall('qb_screen_text', 'string', [], []),
  frames: () => page.M.ccall('qb_frames', 'number', [], []),
  tape: () => tapeState(),
  sound: () => ({ running: !!page.node, played: page.played, underruns: page.underruns, produced: page.produced }),
  ready: () => page.ready,
};
