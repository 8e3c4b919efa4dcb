// The page in Debian's Chromium, headless, against the native program: the
// same console lines, the same pictures pass for pass, the picture at 4:3 on
// the canvas, and the browser's (fake) microphone on the spectrum bars.
//   ZELM_WEB_SITE=build/web/site ZELM_BINARY=build/zelm node tests/web/page_test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { Browser } from './browser.mjs';
import { decodePng } from './png.mjs';
import { barSettlesAt, firstPictureNotAsDumped, pictureMoves, startLoop, toneWav } from './page_checks.mjs';
import { site, withPage } from './site.mjs';
import { serve } from '../../src/host/web/serve.mjs';

const zelm = process.env.ZELM_BINARY;

function native(args) {
  return execFileSync(zelm, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 1 << 26 });
}

// The two offsets name where the font and the picture sit in each program's own file.
const sameButOffsets = lines => lines.map(l => l.replace(/^(  \S+ at )\d+(, length \d+\.)$/, '$1N$2'));

// The run's standard output as the browser's console got it, its standard error and exit code.
async function pageRun(page, url, query, ms = 60000) {
  page.console.length = 0;
  await page.goto(url + '?' + query);
  await page.waitFor('zelmRun.done', ms, `the page's run of ?${query} to end`);
  const got = await page.evaluate(`({ errors: zelmRun.errors, code: zelmRun.code,
    panel: [...document.querySelectorAll('#console > div:not(.err)')].map(e => e.textContent) })`);
  got.console = page.console.filter(c => c.type === 'log').map(c => c.text);
  return got;
}

test('the page prints the native console lines (random mode; a card run)', { timeout: 240000 }, async () => {
  await withPage([], async (page, url) => {
    for (const [query, args] of [
      ['MUTE&headless&frames=40', ['MUTE', '--headless', '--frames', '40']],
      ['headless&frames=40&input=tone=440&card=sbpro', ['--headless', '--frames', '40', '--input', 'tone=440', '--card', 'sbpro']],
    ]) {
      const expected = native(args).split('\n');
      if (expected.at(-1) === '') expected.pop();
      const got = await pageRun(page, url, query);
      assert.equal(got.code, 0, got.errors.join('\n'));
      assert.ok(expected.length > 10, 'the native run printed its start-up');
      assert.deepEqual(sameButOffsets(got.console), sameButOffsets(expected), query);
      assert.deepEqual(got.panel.slice(0, -1), got.console, 'the panel shows what the console got');
      assert.match(got.panel.at(-1), /ended with exit code 0/);
      assert.match(got.console.join('\n'), /STDFNT\.QFN at \d+, length \d+\./);
    }
  });
});

// The scenes' keys as zelm --help names them, between Space and the commands.
function helpSceneKeys() {
  const lines = native(['--help']).split('\n');
  const from = lines.indexOf('  Space                   a random scene'), to = lines.findIndex(l => l.startsWith('  D '));
  assert.ok(from > 0 && to > from, 'the help lists the keys');
  return lines.slice(from + 1, to).map(l => l.trim().split(/\s{2,}/).join('='));
}

test('the scene buttons are the keys zelm --help names, in its order, each titled with its scene', { timeout: 240000 }, async () => {
  const expected = helpSceneKeys();
  assert.ok(expected.includes('F1=the dot scope') && expected.includes('Alt+F2=the cube'), expected.join(', '));
  await withPage([], async (page, url) => {
    const got = await pageRun(page, url, 'MUTE&headless&frames=5');
    assert.equal(got.code, 0, got.errors.join('\n'));
    const buttons = await page.evaluate(`[...document.querySelectorAll('#keys button[data-key]')]
      .filter(b => b.dataset.key !== 'Space').map(b => b.dataset.key + '=' + b.title)`);
    assert.deepEqual(buttons, expected);
  });
});

test('a bad address gets the command line\'s message and exit code 2', { timeout: 240000 }, async () => {
  await withPage([], async (page, url) => {
    const got = await pageRun(page, url, 'headless&frames=5&card=sb32');
    assert.equal(got.code, 2);
    assert.ok(got.errors.some(l => l.includes('zelm: --card: unknown model "sb32"')), got.errors.join('\n'));
    const file = await pageRun(page, url, 'headless&frames=5&dump=x');
    assert.equal(file.code, 2);
    assert.ok(file.errors.some(l => l.includes('the page has no')), file.errors.join('\n'));
  });
});

for (const [name, query, args] of [
  ['random mode', 'MUTE&headless&frames=300', ['MUTE', '--headless', '--frames', '300']],
  ['a tone input', 'headless&frames=300&input=tone=1000', ['--headless', '--frames', '300', '--input', 'tone=1000']],
]) {
  test(`the page's headless pictures equal zelm --headless pass for pass: ${name}`, { timeout: 240000 }, async () => {
    const dir = mkdtempSync(join(tmpdir(), 'zelm-web-dump-'));
    try {
      native([...args, '--dump', dir]);
      const dumps = readdirSync(dir).filter(f => f.endsWith('.png')).sort();
      assert.equal(dumps.length, 300);
      await withPage([], async (page, url) => {
        await page.send('Page.addScriptToEvaluateOnNewDocument', { source: 'window.zelmKeepPictures = true;' });
        const got = await pageRun(page, url, query, 120000);
        assert.equal(got.code, 0, got.errors.join('\n'));
        assert.equal(await page.evaluate('zelmRun.pictures.length'), 300);
        assert.ok(await page.evaluate(`new Set(zelmRun.pictures.map(p => p.join())).size > 50`), 'the pictures move');
        assert.equal(await firstPictureNotAsDumped(page, dir), null);
      });
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
}

test('the canvas shows the picture at 4:3, whole pixels, inside the overscan border', { timeout: 240000 }, async () => {
  await withPage(['--window-size=1200,1000', '--force-device-scale-factor=1'], async (page, url) => {
    // Scene 3 held: a picture of many colours.
    await page.goto(url + '?MUTE&frames=90&keys=C@1+F3@1');
    await startLoop(page);
    await page.waitFor('zelmRun.done', 30000, 'the run to end');
    // The last picture stays on the canvas after the run (under the text screen and the notice, set aside here).
    await page.evaluate(`document.getElementById('screen').classList.remove('text'); zelm.notice.clear()`);
    const box = await page.evaluate(`(() => { const r = document.getElementById('picture').getBoundingClientRect();
      const s = document.getElementById('screen').getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height, sx: s.x, sy: s.y,
               border: getComputedStyle(document.getElementById('screen')).backgroundColor }; })()`);
    assert.equal(box.width * 3, box.height * 4, `the canvas is ${box.width}x${box.height}`);
    const drawn = Buffer.from(await page.evaluate(
      `Array.from(document.getElementById('picture').getContext('2d').getImageData(0, 0, 320, 200).data)`));
    const shot = await page.send('Page.captureScreenshot',
      { format: 'png', clip: { x: box.sx, y: box.sy, width: box.x - box.sx + box.width, height: box.y - box.sy + box.height, scale: 1 } });
    const png = decodePng(Buffer.from(shot.data, 'base64'));
    const at = (x, y) => { const i = (y * png.width + x) * png.channels; return [png.pixels[i], png.pixels[i + 1], png.pixels[i + 2]]; };
    // The middle of every third source pixel, scaled, has that pixel's colour.
    const left = Math.round(box.x - box.sx), top = Math.round(box.y - box.sy);
    let wrong = 0, firstWrong = '', colours = new Set();
    for (let y = 0; y < 200; y += 3) for (let x = 0; x < 320; x += 3) {
      const want = [...drawn.subarray((y * 320 + x) * 4, (y * 320 + x) * 4 + 3)];
      colours.add(want.join());
      const got = at(left + Math.floor((x + 0.5) * box.width / 320), top + Math.floor((y + 0.5) * box.height / 200));
      if (got.join() !== want.join() && wrong++ === 0) firstWrong = `(${x}, ${y}): ${got} on the screen, ${want} on the canvas`;
    }
    assert.ok(colours.size > 8, 'the picture has its colours');
    assert.equal(wrong, 0, `${wrong} sampled pixels differ from the canvas, the first at ${firstWrong}`);
    // The border around the picture has the overscan colour the module handed over.
    assert.match(box.border, /^rgb\(\d+, \d+, \d+\)$/);
    assert.equal(`rgb(${at(2, 2).join(', ')})`, box.border);
  });
});

test('the page keeps the F-keys and Space from the browser; Alt+Enter and the button toggle full screen at 4:3', { timeout: 240000 }, async () => {
  await withPage([], async (page, url) => {
    await page.send('Emulation.setDeviceMetricsOverride', { width: 1200, height: 800, deviceScaleFactor: 1, mobile: false });
    await page.goto(url + '?MUTE');
    await page.waitFor('zelmRun.passes > 0 || zelmRun.lines.length > 5', 20000, 'the run to start');
    // What the browser would do with each key after the page had it (a listener behind the page's own).
    await page.evaluate(`window.seen = []; window.addEventListener('keydown', e => seen.push(e.key + ' ' + e.defaultPrevented))`);
    for (const key of ['F1', 'F5', 'F11', 'F12', 'x']) await page.key(key);
    await page.send('Input.dispatchKeyEvent', { type: 'keyDown', key: ' ', code: 'Space', text: ' ' });
    await page.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'r', code: 'KeyR', modifiers: 2 });
    assert.deepEqual(await page.evaluate('seen'), ['F1 true', 'F5 true', 'F11 true', 'F12 true', 'x true', '  true', 'r false']);
    const state = `(() => { const r = document.getElementById('picture').getBoundingClientRect();
      return { full: document.fullscreenElement ? document.fullscreenElement.id : null, width: r.width, height: r.height }; })()`;
    const altEnter = async () => {
      for (const type of ['keyDown', 'keyUp']) await page.send('Input.dispatchKeyEvent', { type, key: 'Enter', code: 'Enter', modifiers: 1 });
    };
    await altEnter();
    await page.waitFor('document.fullscreenElement !== null', 5000, 'full screen');
    const full = await page.evaluate(state);
    assert.equal(full.full, 'screen');
    assert.equal(full.height, 800);
    assert.ok(Math.abs(full.width - 800 * 4 / 3) < 1, `the picture is ${full.width}x${full.height} in full screen`);
    await altEnter();
    await page.waitFor('document.fullscreenElement === null', 5000, 'the end of full screen');
    await page.evaluate(`document.getElementById('fullscreen').click()`);
    await page.waitFor('document.fullscreenElement !== null', 5000, 'full screen by the button');
  });
});

// The file input given a file as the person's choice.
async function chooseFile(page, path) {
  const { root } = await page.send('DOM.getDocument');
  const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#file' });
  await page.send('DOM.setFileInputFiles', { nodeId, files: [path] });
}

// The fake microphone plays the file in a loop; an opened file plays once, aloud and into the card.
for (const [name, query, by, flags, give, options] of [
  ['the fake microphone', 'input=default', 'keys', wav => ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
                                                   `--use-file-for-fake-audio-capture=${wav}`], null],
  ['an opened file', 'input=file', 'buttons', () => [], chooseFile],
  ['a file dropped on the page', 'input=file', 'keys', () => [], async (page, wav) => {
    const data = { items: [], files: [wav], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) await page.send('Input.dispatchDragEvent', { type, x: 300, y: 200, data });
  }],
  // Another tab plays the tone; Chromium picks that tab for the page's "Tab or screen" by its title.
  ['a tab\'s sound', 'input=tab', 'keys', () => ['--auto-select-tab-capture-source-by-title=zelm-tone'],
   async (page, wav, url) => {
     const tab = await page.browser.newPage();
     await tab.goto(url + 'page.css');
     await tab.evaluate(`document.title = 'zelm-tone'; const c = new AudioContext(), o = new OscillatorNode(c, { frequency: 1000 });
       o.connect(new GainNode(c, { gain: 0.5 })).connect(c.destination); o.start(); c.state`);
     await page.send('Page.bringToFront');
     await page.send('Runtime.evaluate', { expression: `document.getElementById('display').click()`, userGesture: true });
   }, { mute: false }],
]) {
  test(`a 1000 Hz tone from ${name} peaks at its bin at the SB16's rate (scene 2 held)`, { timeout: 240000 }, async () => {
    const dir = mkdtempSync(join(tmpdir(), 'zelm-web-tone-'));
    const wav = join(dir, 'tone.wav');
    toneWav(wav, 1000, 48000, 10);
    try {
      await withPage(flags(wav), async (page, url) => {
        await page.goto(url + '?' + query);
        await startLoop(page);
        // Scene 2 held, by the keyboard or by the page's buttons.
        if (by === 'buttons')
          await page.evaluate(`for (const k of ['C', 'F2']) document.querySelector('button[data-key="' + k + '"]').click()`);
        else {
          await page.key('c');
          await page.key('F2');
        }
        if (give) await give(page, wav, url);
        // 1024 samples a channel at 44100 Hz: 1000 Hz falls on bin 23.
        const bar = await barSettlesAt(page, 23);
        const errors = await page.evaluate('zelmRun.errors');
        assert.equal(bar, 23, `the tallest bar; the page's errors: ${errors.join('\n')}`);
        await page.key('Escape');
        await page.waitFor('zelmRun.done', 10000, 'Escape to end the run');
      }, options);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
}

test('opened from disk the page runs: a moving picture of many colours, and a chosen file at its bin', { timeout: 120000 }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'zelm-web-disk-'));
  try {
    const wav = join(dir, 'tone.wav');
    toneWav(wav, 1000, 48000, 10);
    await withPage([], async page => {
      // The browser's own lines too (a refused fetch is one): none of them an error.
      const logged = [];
      page.browser.listeners.push(m => { if (m.method === 'Log.entryAdded') logged.push(m.params.entry); });
      await page.send('Log.enable');
      const index = pathToFileURL(join(site, 'index.html')).href;
      await page.goto(index + '?MUTE');
      await startLoop(page);
      await pictureMoves(page);
      await page.goto(index + '?input=file');
      await startLoop(page);
      await page.key('c');
      await page.key('F2');
      await chooseFile(page, wav);
      assert.equal(await barSettlesAt(page, 23), 23, `the tallest bar; the page's errors: ${await page.evaluate('zelmRun.errors')}`);
      assert.deepEqual(page.exceptions, []);
      assert.deepEqual(logged.filter(e => e.level === 'error').map(e => e.text), []);
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('installable and kept for use offline: the manifest and its icon, and a reload with the server gone runs', { timeout: 120000 }, async () => {
  const server = await serve(site, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage();
    await page.goto(url + '?MUTE');
    const manifest = await page.send('Page.getAppManifest', {});
    assert.deepEqual(manifest.errors, []);
    assert.equal(manifest.url, url + 'zelm.webmanifest');
    assert.deepEqual(JSON.parse(manifest.data).icons.map(i => i.src), ['zelm.png']);
    assert.deepEqual(await page.evaluate(`new Promise(done => { const icon = new Image();
      icon.onload = () => done([icon.naturalWidth, icon.naturalHeight]); icon.onerror = () => done(null); icon.src = 'zelm.png'; })`), [256, 256]);
    await page.waitFor('navigator.serviceWorker.controller !== null', 20000, 'the service worker to take the page');
    assert.deepEqual((await page.send('Page.getInstallabilityErrors', {})).installabilityErrors, []);
    // The network gone: nothing answers on the page's address any more.
    server.closeAllConnections();
    await new Promise(resolve => server.close(resolve));
    await page.goto(url + '?MUTE');
    await startLoop(page);
    await pictureMoves(page);
    assert.deepEqual(await page.evaluate('zelmRun.errors'), []);
    assert.deepEqual(page.exceptions, []);
  } finally {
    await browser.close();
    server.close();
  }
});
