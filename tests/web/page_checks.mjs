// What the page tests in either browser share: a tone as a WAV file, the
// spectrum scene's tallest bar, the start-up's wait for a key, the canvas.
import { writeFileSync } from 'node:fs';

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
