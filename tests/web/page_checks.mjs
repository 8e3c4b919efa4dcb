// What the page tests in either browser share: a tone as a WAV file, the
// spectrum scene's tallest bar, the start-up's wait for a key, the canvas,
// the headless pictures against the native dumps.
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { decodePng } from './png.mjs';

// The column whose bar reaches highest on the left half: bar i has colour i from the bottom up.
export function tallestBar(indices) {
  let best = -1, bestHeight = -1;
  for (let i = 2; i < 160; i++) {
    let height = 0;
    while (height < 100 && indices[(199 - height) * 320 + i] === i) height++;
    if (height > bestHeight) { best = i; bestHeight = height; }
  }
  return best;
}

// How many of the spectrum scene's bars stand on the bottom row (nearly all in scene 2, few elsewhere).
export function barsStanding(indices) {
  let n = 0;
  for (let i = 2; i < 160; i++) if (indices[199 * 320 + i] === i) n++;
  return n;
}

// 16-bit mono WAV of a sine.
export function toneWav(path, hz, rate = 48000, seconds = 4) {
  const n = rate * seconds, wav = Buffer.alloc(44 + n * 2);
  wav.write('RIFF', 0); wav.writeUInt32LE(36 + n * 2, 4); wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16); wav.writeUInt16LE(1, 20); wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(rate, 24); wav.writeUInt32LE(rate * 2, 28); wav.writeUInt16LE(2, 32); wav.writeUInt16LE(16, 34);
  wav.write('data', 36); wav.writeUInt32LE(n * 2, 40);
  for (let i = 0; i < n; i++) wav.writeInt16LE(Math.round(16000 * Math.sin(2 * Math.PI * hz * i / rate)), 44 + i * 2);
  writeFileSync(path, wav);
}

// The start-up waits for a key in a page: press Enter until the loop runs.
export async function startLoop(page) {
  for (let i = 0; i < 200 && !(await page.evaluate('zelmRun.passes > 0')); i++) {
    await page.key('Enter');
    await new Promise(r => setTimeout(r, 100));
  }
  if (!(await page.evaluate('zelmRun.passes > 0'))) throw new Error('the frame loop never started');
}

// The tallest bar, watched for a few seconds until it stands at `bin`.
export async function barSettlesAt(page, bin) {
  let bar = -1;
  for (let i = 0; i < 60 && bar !== bin; i++) {
    await new Promise(r => setTimeout(r, 100));
    bar = tallestBar(await page.evaluate('zelmRun.videoMemory()'));
  }
  return bar;
}

// The canvas as the person sees it: how many colours, and a digest to see it move.
export function canvasNow(page) {
  return page.evaluate(`(() => { const d = document.getElementById('picture').getContext('2d').getImageData(0, 0, 320, 200).data;
    const colours = new Set(); let digest = 0;
    for (let i = 0; i < d.length; i += 4) { const c = d[i] << 16 | d[i + 1] << 8 | d[i + 2]; colours.add(c); digest = (digest * 31 + c) | 0; }
    return { colours: colours.size, digest }; })()`);
}

// A picture of many colours that moves (some scenes start with a few colours: looks for 8 s).
export async function pictureMoves(page) {
  const first = await canvasNow(page);
  let most = first.colours, moved = false;
  for (let i = 0; i < 40 && !(most > 8 && moved); i++) {
    await new Promise(r => setTimeout(r, 200));
    const now = await canvasNow(page);
    most = Math.max(most, now.colours);
    moved ||= now.digest !== first.digest;
  }
  if (most <= 8) throw new Error(`the picture shows at most ${most} colours`);
  if (!moved) throw new Error('the picture stands still');
}

// Each picture as the native dump holds it: the indices, then the palette as 8-bit levels.
const level = six => (((six & 0x3F) * 255 + 31) / 63) | 0;

// The pictures the page kept (window.zelmKeepPictures) against the PNGs of `dir`,
// pass by pass: null when all are the same, else what differs first.
export async function firstPictureNotAsDumped(page, dir) {
  const dumps = readdirSync(dir).filter(f => f.endsWith('.png')).sort();
  const count = await page.evaluate('zelmRun.pictures.length');
  if (count !== dumps.length) return `the page kept ${count} pictures, the native run dumped ${dumps.length}`;
  for (let from = 0; from < count; from += 25) {
    const chunk = Buffer.from(await page.evaluate(`zelmRun.picturesBase64(${from}, 25)`), 'base64');
    for (let k = 0; k * 64768 < chunk.length; k++) {
      const pass = from + k, picture = chunk.subarray(k * 64768, (k + 1) * 64768);
      const png = decodePng(readFileSync(join(dir, dumps[pass])));
      if (!png.pixels.equals(picture.subarray(0, 64000))) return `pass ${pass}: the indices differ`;
      if (!png.palette.equals(Buffer.from(picture.subarray(64000).map(level)))) return `pass ${pass}: the palette differs`;
    }
  }
  return null;
}
