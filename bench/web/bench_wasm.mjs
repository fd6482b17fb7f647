// The WebAssembly core's speed in node, as the page runs it (buffers of
// 512 samples with PCM): emulated seconds per host second for BASIC 1.1
// idle at its prompt, printing at a fixed place, and scrolling (the same
// programs as bench_machine). scripts/bench-web.sh runs it beside the native
// benchmark. Each case runs in a process of its own, as the page runs its one
// machine: in one process the second module instance runs the busy machine
// about a quarter slower than the first and the third (node 20), which
// would measure the order of the cases rather than the core.
//   node bench_wasm.mjs SITE_DIR [CASE]    (firmware from QUIBEL_FIRMWARE_DIR)
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const site = path.resolve(process.argv[2]);
const firmware = process.env.QUIBEL_FIRMWARE_DIR;
if (!firmware) {
  console.log('bench_wasm: QUIBEL_FIRMWARE_DIR is not set');
  process.exit(77);
}
const QuibelModule = createRequire(import.meta.url)(path.join(site, 'quibel.js'));

const CASES = {
  idle: null,
  print: '10 CURSORX 5:CURSORY 8:PRINT I;"ABCDEFGHIJKLMNOPQRSTUVWXYZ":I=I+1:GOTO 10\rRUN\r',
  scroll: '10 PRINT I;"ABCDEFGHIJKLMNOPQRSTUVWXYZ":I=I+1:GOTO 10\rRUN\r',
};

async function machine() {
  const M = await QuibelModule();
  M.ccall('qb_init', null, ['number'], [1]);
  for (const f of ['basic11.rom', 'ef9345-charset.rom']) {
    M.FS.writeFile('/media/' + f, fs.readFileSync(path.join(firmware, f)));
    M.ccall('qb_firmware_add', 'string', ['string', 'number'], ['/media/' + f, 0]);
  }
  M.ccall('qb_firmware_load', 'string', [], []);
  return M;
}

const run = (M, seconds) => {
  for (let i = 0; i < seconds * 20000 / 512; i++) M.ccall('qb_run', 'number', ['number'], [512]);
};

const only = process.argv[3];
if (!only) {
  for (const name of Object.keys(CASES)) {
    const r = spawnSync(process.execPath, [fileURLToPath(import.meta.url), site, name],
                        { stdio: 'inherit' });
    if (r.status !== 0) process.exit(r.status ?? 1);
  }
  process.exit(0);
}
if (!(only in CASES)) {
  console.log(`bench_wasm: no case ${only} (${Object.keys(CASES).join(', ')})`);
  process.exit(2);
}

for (const [name, program] of Object.entries(CASES).filter(([n]) => n === only)) {
  const M = await machine();
  run(M, 3);
  if (program) {
    M.ccall('qb_type', 'number', ['string'], [program]);
    run(M, 20);
  }
  const seconds = name === 'idle' ? 200 : 10;
  const t0 = performance.now();
  run(M, seconds);
  const elapsed = (performance.now() - t0) / 1000;
  console.log(`wasm ${name.padEnd(6)} ${(seconds / elapsed).toFixed(0).padStart(7)} emulated s/s`);
}
