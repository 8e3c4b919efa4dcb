// The page as a person meets it in headless Chromium: the picture on screens
// of every shape, what the page says over it, sound asked for only after a
// gesture, a fresh run without a reload, drawing at the display's pace, touch.
//   ZELM_WEB_SITE=build/web/site node tests/web/screens_test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { barSettlesAt, startLoop, toneWav } from './page_checks.mjs';
import { Browser } from './browser.mjs';
import { site, withPage } from './site.mjs';
import { serve } from '../../src/host/web/serve.mjs';

const fakeMicrophone = ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream'];
const pause = ms => new Promise(r => setTimeout(r, ms));

async function screenSize(page, width, height, phone) {
  await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: phone ? 3 : 1, mobile: !!phone });
  await page.send('Emulation.setTouchEmulationEnabled', { enabled: !!phone, maxTouchPoints: phone ? 5 : 1 });
}

// Counts the page's calls for the microphone; `#refuse` in the address has them refused.
const countMicrophone = `window.microphoneAsks = 0;
  if (navigator.mediaDevices) {
    const ask = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    navigator.mediaDevices.getUserMedia = c => { microphoneAsks++;
      return location.hash === '#refuse' ? Promise.reject(new DOMException('refused', 'NotAllowedError')) : ask(c); };
  }`;

const inside = (inner, outer) => inner.x >= outer.x - 0.5 && inner.y >= outer.y - 0.5 &&
  inner.x + inner.width <= outer.x + outer.width + 0.5 && inner.y + inner.height <= outer.y + outer.height + 0.5;

for (const [name, width, height, phone] of [['a 5:4 monitor', 1280, 1024], ['a 16:9 screen', 1920, 1080],
                                            ['a portrait phone', 390, 844, true]]) {
  test(`the picture fills ${name} (${width}x${height}) at 4:3, in and out of full screen`, { timeout: 60000 }, async () => {
    await withPage([], async (page, url) => {
      await screenSize(page, width, height, phone);
      await page.goto(url + '?MUTE');
      await page.waitFor('zelmRun.lines.length > 0', 20000, 'the run to start');
      const fourThree = (r, what) => assert.ok(Math.abs(r.width / r.height / (4 / 3) - 1) < 0.01, `${what}: ${r.width}x${r.height}`);
      const picture = await page.rect('#picture');
      fourThree(picture, 'out of full screen');
      assert.ok(picture.y + picture.height <= height, `the picture ends at ${picture.y + picture.height} of ${height}`);
      assert.equal(await page.evaluate(`getComputedStyle(document.getElementById('picture')).imageRendering`), 'pixelated');
      if (width === 1920) assert.ok(picture.width >= 1280 && picture.height >= 960, `${picture.width}x${picture.height}`);
      if (phone) {
        const low = await page.evaluate(`[...document.querySelectorAll('button')].filter(b => b.offsetParent)
          .map(b => [b.textContent, b.getBoundingClientRect().height]).filter(([, h]) => h < 44)`);
        assert.deepEqual(low, [], 'buttons lower than 44 px on a phone');
      }
      await page.evaluate(`document.getElementById('fullscreen').scrollIntoView()`);
      const button = await page.rect('#fullscreen');
      await page.click(button.x + button.width / 2, button.y + button.height / 2);
      await page.waitFor('document.fullscreenElement !== null', 5000, 'full screen');
      const full = await page.rect('#picture');
      fourThree(full, 'in full screen');
      assert.ok(Math.abs(full.width - Math.min(width, height * 4 / 3)) < 1, `${full.width}x${full.height} in full screen`);
      assert.deepEqual(await page.rect('#screen'), { x: 0, y: 0, width, height }, 'the border fills the screen');
      if (!phone) {
        const cursor = `getComputedStyle(document.getElementById('picture')).cursor`;
        await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: width / 2, y: height / 3 });
        assert.notEqual(await page.evaluate(cursor), 'none', 'the pointer shows as it moves');
        await page.waitFor(`${cursor} === 'none'`, 4000, 'the pointer to hide when still');
        await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: width / 2 + 5, y: height / 3 });
        assert.notEqual(await page.evaluate(cursor), 'none', 'the pointer back when it moves');
      }
      // A double click on the picture leaves full screen.
      await page.click(width / 2, height / 2, 2);
      await page.waitFor('document.fullscreenElement === null', 5000, 'the end of full screen');
    });
  });
}

test('before a gesture the page says over the picture to click or tap, and asks for no microphone', { timeout: 90000 }, async () => {
  await withPage([...fakeMicrophone, '--host-resolver-rules=MAP zelm.example 127.0.0.1'], async (page, url) => {
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: countMicrophone });
    await screenSize(page, 1366, 768);
    const notice = async () => {
      await page.waitFor(`!document.getElementById('notice').hidden`, 20000, 'a notice');
      const [box, picture] = [await page.rect('#notice'), await page.rect('#picture')];
      assert.ok(inside(box, picture), `the notice ${JSON.stringify(box)} lies over the picture ${JSON.stringify(picture)}`);
      return page.evaluate(`document.getElementById('notice').innerText`);
    };
    const asks = () => page.evaluate('microphoneAsks');
    // [address, what the notice says first, then after a click on the picture, the microphone's asks after it]
    const insecure = url.replace('127.0.0.1', 'zelm.example');
    for (const [address, before, after, asked] of [
      [url, /click or tap to start/i, null, 1],
      [url + '?input=mic#refuse', /click or tap to start/i, /microphone was refused/, 1],
      [url + '?fps=abc', /--fps needs a whole number.*\n[^]*ended with exit code 2/, null, 0],
      [url + '?help', /has ended/, null, 0],
      [insecure, /click or tap to start/i, /needs the page on https/, 0],
    ]) {
      await page.goto(address);
      assert.match(await notice(), before, address);
      await pause(1500);
      assert.equal(await asks(), 0, `${address}: the microphone asked for before a gesture`);
      const picture = await page.rect('#picture');
      await page.click(picture.x + 10, picture.y + 10);
      if (after) {
        await page.waitFor(`/${after.source}/.test(document.getElementById('notice').innerText)`, 5000, `${address}: ${after}`);
        assert.ok(inside(await page.rect('#notice'), picture));
      }
      await pause(500);
      assert.equal(await asks(), asked, `${address}: the microphone's asks after a click`);
      if (!after && asked) assert.equal(await page.evaluate(`document.getElementById('notice').hidden`), true, 'the notice has gone');
    }
    // "Run again" is a gesture of its own: the new run asks for the microphone at once.
    await page.goto(url);
    await notice();
    await page.click(10, 10);
    await page.waitFor('microphoneAsks === 1', 5000, 'the first run\'s microphone');
    await startLoop(page);
    await page.key('Escape');
    await page.waitFor(`document.getElementById('run-again') !== null`, 20000, 'the "Run again" button');
    const again = await page.rect('#run-again');
    await page.click(again.x + again.width / 2, again.y + again.height / 2);
    await page.waitFor('zelmRun.number === 2 && microphoneAsks === 2', 10000, 'the second run\'s microphone');
  });
});

test('after Escape, "Run again" starts a fresh run with its start-up lines, no reload', { timeout: 90000 }, async () => {
  await withPage([], async (page, url) => {
    await screenSize(page, 1366, 768);
    await page.goto(url + '?MUTE');
    await page.evaluate('window.sameDocument = true');
    await startLoop(page);
    const first = await page.evaluate('zelmRun.lines');
    await page.key('Escape');
    await page.waitFor('zelmRun.done', 10000, 'Escape to end the run');
    assert.ok(await page.evaluate(`zelmRun.lines.length > ${first.length}`), 'the closing lines');
    await page.waitFor(`document.getElementById('run-again') !== null`, 5000, 'the "Run again" button');
    const again = await page.rect('#run-again');
    await page.click(again.x + again.width / 2, again.y + again.height / 2);
    await page.waitFor('zelmRun.number === 2 && zelmRun.lines.length >= ' + first.length, 20000, 'the second run\'s start-up');
    assert.deepEqual(await page.evaluate(`zelmRun.lines.slice(0, ${first.length})`), first);
    await startLoop(page);
    assert.equal(await page.evaluate('window.sameDocument'), true, 'the page was not loaded again');
    assert.equal(await page.evaluate(`document.getElementById('notice').hidden`), true);
    await page.key('F2');
    await page.waitFor('zelmRun.scene() === 2', 5000, 'F2 to reach the second run');
  });
});

// The CPU seconds of the page's renderer processes so far, the busiest first.
async function rendererSeconds(page) {
  const { processInfo } = await page.browser.send('SystemInfo.getProcessInfo');
  return processInfo.filter(p => p.type === 'renderer').map(p => p.cpuTime).sort((a, b) => b - a);
}

// Each draw on the canvas and each animation frame, counted from the page's start.
const countDraws = `window.draws = 0; window.frames = 0;
  for (const name of ['putImageData', 'drawImage']) {
    const draw = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...a) { draws++; return draw.apply(this, a); };
  }
  const tick = () => { frames++; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);`;

test('the canvas is drawn at most once an animation frame; ?stats counts the CPU time the run took', { timeout: 90000 }, async () => {
  await withPage([], async (page, url) => {
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: countDraws });
    await page.goto(url + '?MUTE&stats');
    await startLoop(page);
    const [draws, frames, passes] = await page.evaluate('[draws, frames, zelmRun.passes]');
    const [renderer] = await rendererSeconds(page);
    await pause(10000);
    const [d, f, p] = await page.evaluate('[draws, frames, zelmRun.passes]');
    const drawn = d - draws, shown = f - frames;
    console.log(`# in 10 s: ${p - passes} passes, ${drawn} draws in ${shown} animation frames; ` +
                `the renderer's CPU seconds ${((await rendererSeconds(page))[0] - renderer).toFixed(2)}`);
    assert.ok(drawn <= shown, `${drawn} draws in ${shown} animation frames`);
    assert.ok(drawn > shown / 4, `only ${drawn} draws in ${shown} animation frames`);
    // The CPU seconds of runs that do 100 and 4000 passes of work (headless: no waits between them).
    const cpu = [];
    for (const n of [100, 4000]) {
      await page.goto(url + `?stats&headless&input=tone=440&frames=${n}`);
      await page.waitFor('zelmRun.done', 60000, `a run of ${n} passes`);
      const line = (await page.evaluate('zelmRun.errors')).find(l => l.startsWith('stats: cpu seconds'));
      assert.ok(line, 'a stats line with the CPU seconds');
      cpu.push(Number(line.split(' ').at(-1)));
    }
    console.log(`# cpu seconds of 100 and 4000 passes: ${cpu.join(', ')}`);
    assert.ok(cpu[0] > 0 && cpu[1] > cpu[0], `the CPU seconds of 100 and 4000 passes: ${cpu}`);
  });
});

test('on a touch phone a tap starts, swipes step through the scene keys, a tap toggles full screen', { timeout: 90000 }, async () => {
  await withPage(fakeMicrophone, async (page, url) => {
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: countMicrophone });
    await screenSize(page, 390, 844, true);
    // Scene 7 (F7) picked by the address's keys, not by the page.
    await page.goto(url + '?keys=C@1+F7@5');
    const picture = await page.rect('#picture');
    const [cx, cy] = [picture.x + picture.width / 2, picture.y + picture.height / 2];
    await page.waitFor(`!document.getElementById('notice').hidden`, 20000, 'the notice');
    await page.touch(cx, cy);
    await page.waitFor('microphoneAsks === 1 && document.getElementById("notice").hidden', 5000, 'a tap to start the sound');
    assert.equal(await page.evaluate('document.fullscreenElement'), null, 'the first tap only starts');
    await startLoop(page);
    await page.waitFor('zelmRun.scene() === 7', 5000, 'F7 from the address');
    // [the finger's way, the scene after it]: F8, then back to F7 and F6 (the line scope, scene 0).
    for (const [dx, scene] of [[-150, 8], [150, 7], [150, 0]]) {
      await page.touch(cx - dx / 2, cy, cx + dx / 2, cy);
      await page.waitFor(`zelmRun.scene() === ${scene}`, 5000, `a swipe of ${dx} px to scene ${scene}`);
    }
    // Up: a random scene, which may be the same one for a time.
    for (let i = 0; i < 8 && (await page.evaluate('zelmRun.scene()')) === 0; i++) {
      await page.touch(cx, cy + 60, cx, cy - 60);
      await pause(300);
    }
    assert.notEqual(await page.evaluate('zelmRun.scene()'), 0, 'a swipe up changes the scene');
    await page.touch(cx, cy);
    await page.waitFor('document.fullscreenElement !== null', 5000, 'a tap to full screen');
  });
});

test('opened files play as a playlist: the next at the end of one, Pause and Play, Next, a seek to the end', { timeout: 120000 }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'zelm-web-playlist-'));
  try {
    // 1024 samples a channel at 44100 Hz: 1000 Hz falls on bin 23, 2000 Hz on bin 46.
    const files = [[1000, 4], [2000, 10], [1000, 10]].map(([hz, seconds], i) => {
      const path = join(dir, `${i + 1}-${hz}.wav`);
      toneWav(path, hz, 48000, seconds);
      return path;
    });
    await withPage([], async (page, url) => {
      await page.goto(url + '?input=file');
      await startLoop(page);
      await page.key('c');
      await page.key('F2');
      const { root } = await page.send('DOM.getDocument');
      const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#file' });
      await page.send('DOM.setFileInputFiles', { nodeId, files });
      const click = id => page.evaluate(`document.getElementById('${id}').click()`);
      const bar = async (bin, what) => assert.equal(await barSettlesAt(page, bin), bin, `${what}: the tallest bar`);
      await bar(23, 'the first file');
      await bar(46, 'the second file, after the first has ended');
      assert.match(await page.evaluate(`document.querySelector('#playlist .playing').textContent`), /2-2000/);
      await click('play');
      const held = await page.evaluate('zelm.player.position');
      await pause(600);
      assert.equal(await page.evaluate('zelm.player.position'), held, 'paused, the file stands still');
      await click('play');
      await pause(600);
      assert.ok(await page.evaluate(`zelm.player.position > ${held}`), 'played again, it goes on');
      await click('next');
      await bar(23, 'the third file, after Next');
      await page.evaluate(`(s => { s.value = 9.6; s.dispatchEvent(new Event('change')); })(document.getElementById('seek'))`);
      assert.ok(await page.evaluate('zelm.player.position >= 9.6'), 'the seek moved the file on');
      await page.waitFor(`document.getElementById('sound-state').textContent === 'the playlist has ended'`, 5000, 'the end of the list');
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the Level slider sets the line-in\'s level as --gain does', { timeout: 60000 }, async () => {
  await withPage([], async (page, url) => {
    await page.goto(url + '?input=tone=1000:0.01&gain=3');
    await startLoop(page);
    await page.key('c');
    await page.key('F2');
    assert.equal(await page.evaluate(`document.getElementById('gain').value`), '3', 'the address\'s level on the slider');
    // The height of bar 23 (colour 23 from the bottom up), the highest of a second's pictures.
    const height = async () => {
      let most = 0;
      for (let i = 0; i < 10; i++, await pause(100)) {
        const v = await page.evaluate('zelmRun.videoMemory()');
        let h = 0;
        while (h < 199 && v[(199 - h) * 320 + 23] === 23) h++;
        most = Math.max(most, h);
      }
      return most;
    };
    await pause(500);
    const loud = await height();
    await page.evaluate(`(g => { g.value = -20; g.dispatchEvent(new Event('input')); })(document.getElementById('gain'))`);
    await pause(500);
    const quiet = await height();
    assert.equal(await page.evaluate(`document.getElementById('gain-db').textContent`), '-20 dB');
    assert.ok(loud > 50 && quiet < loud / 4, `bar 23 is ${loud} high at +3 dB and ${quiet} at -20 dB`);
  });
});

test('a server that sends the module with a wrong type: the page runs and shows no error', { timeout: 60000 }, async () => {
  const server = await serve(site, 0, { '.wasm': 'application/octet-stream' });
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/?MUTE`);
    await startLoop(page);
    assert.ok(page.console.some(c => /falling back/.test(c.text)), 'the fallback was taken');
    assert.deepEqual(page.console.filter(c => c.type === 'error' || c.type === 'warning'), []);
    assert.deepEqual(await page.evaluate(`[...document.querySelectorAll('#console .err')].map(e => e.textContent)`), []);
  } finally {
    await browser.close();
    server.close();
  }
});
