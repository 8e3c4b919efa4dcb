// The page in Debian's Firefox ESR, headless, over WebDriver BiDi: it starts,
// takes the keys, plays a chosen file into the card, and goes full screen.
//   ZELM_WEB_SITE=build/web/site ZELM_BINARY=build/zelm node tests/web/firefox_test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { Firefox } from './firefox.mjs';
import { barSettlesAt, barsStanding, firstPictureNotAsDumped, pictureMoves, startLoop, toneWav } from './page_checks.mjs';
import { serve } from '../../src/host/web/serve.mjs';

const site = process.env.ZELM_WEB_SITE;
if (!site || !existsSync(join(site, 'index.html')))
  throw new Error(`no built page in ${site} (scripts/web builds it)`);

async function withFirefox(body, options) {
  const server = await serve(site, 0);
  const firefox = await Firefox.launch(options);
  try {
    await body(firefox, `http://127.0.0.1:${server.address().port}/`);
  } catch (e) {
    e.message += `\nthe page's console: ${firefox.log.slice(-15).map(l => l.level + ' ' + l.text).join('\n')}`;
    throw e;
  } finally {
    await firefox.close();
    server.close();
  }
}

const pause = ms => new Promise(r => setTimeout(r, ms));

test('firefox: ?MUTE starts a moving picture, the keys reach it, and Space changes the scene', { timeout: 120000 }, async () => {
  await withFirefox(async (page, url) => {
    await page.goto(url + '?MUTE');
    await startLoop(page);
    await pictureMoves(page);
    // What the browser would do with each key after the page had it.
    await page.evaluate(`(window.seen = [], window.addEventListener('keydown', e => seen.push(e.key + ' ' + e.defaultPrevented)))`);
    for (const key of ['F1', 'F5', 'F11', 'x']) await page.key(key);
    assert.deepEqual(await page.evaluate('seen'), ['F1 true', 'F5 true', 'F11 true', 'x true']);
    // Scene 2 held: its bars stand on the bottom row.
    await page.key('c');
    await page.key('F2');
    const standing = async () => barsStanding(await page.evaluate('zelmRun.videoMemory()'));
    // (Seconds rather than passes: a busy machine slows the page.)
    const within = async (ms, done) => {
      for (const end = Date.now() + ms; !(await done()) && Date.now() < end;) await pause(100);
      return done();
    };
    assert.ok(await within(10000, async () => await standing() > 140), 'scene 2 by F2');
    // Space draws a scene at random, scene 2 again now and then.
    let changed = false;
    for (let i = 0; i < 4 && !changed; i++) {
      await page.key(' ');
      changed = await within(3000, async () => await standing() < 100);
    }
    assert.ok(changed, `scene 2 stayed after four Spaces (${await standing()} bars)`);
    assert.deepEqual(await page.evaluate('zelmRun.errors'), []);
  });
});

// Served, and opened from disk, where the module and the worklet come without a fetch.
for (const [where, address] of [['served', url => url], ['from disk', () => pathToFileURL(join(site, 'index.html')).href]]) {
  test(`firefox: a 1000 Hz tone file chosen through the file input peaks at its bin (scene 2 held), ${where}`, { timeout: 120000 }, async () => {
    const dir = mkdtempSync(join(tmpdir(), 'zelm-firefox-tone-'));
    try {
      const wav = join(dir, 'tone.wav');
      toneWav(wav, 1000, 48000, 10);
      await withFirefox(async (page, url) => {
        if (where === 'from disk') {
          await page.goto(address(url) + '?MUTE');
          await startLoop(page);
          await pictureMoves(page);
        }
        await page.goto(address(url) + '?input=file');
        await startLoop(page);
        await page.key('c');
        await page.key('F2');
        await page.setFiles('#file', [wav]);
        const bar = await barSettlesAt(page, 23);
        assert.equal(bar, 23, `the tallest bar; the page's errors: ${(await page.evaluate('zelmRun.errors')).join('\n')}`);
        await page.key('Escape');
        await page.waitFor('zelmRun.done', 10000, 'Escape to end the run');
      });
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
}

test('firefox: Alt+Enter and the button toggle full screen at 4:3', { timeout: 120000 }, async () => {
  await withFirefox(async (page, url) => {
    await page.goto(url + '?MUTE');
    await startLoop(page);
    const state = `(() => { const r = document.getElementById('picture').getBoundingClientRect();
      return { full: document.fullscreenElement ? document.fullscreenElement.id : null, width: r.width, height: r.height,
               screen: [innerWidth, innerHeight] }; })()`;
    await page.key('Enter', { alt: true });
    await page.waitFor('document.fullscreenElement !== null', 5000, 'full screen by Alt+Enter');
    const full = await page.evaluate(state);
    assert.equal(full.full, 'screen');
    const [w, h] = full.screen;
    const fit = Math.min(w, h * 4 / 3);
    assert.ok(Math.abs(full.width - fit) <= 1 && Math.abs(full.height - fit * 3 / 4) <= 1,
      `the picture is ${full.width}x${full.height} in full screen on ${w}x${h}`);
    await page.key('Enter', { alt: true });
    await page.waitFor('document.fullscreenElement === null', 5000, 'the end of full screen');
    await page.click('#fullscreen');
    await page.waitFor('document.fullscreenElement !== null', 5000, 'full screen by the button');
  }, { width: 1200, height: 800 });
});

test('firefox: with no sound output the page says so instead of asking for a click again', { timeout: 120000 }, async () => {
  await withFirefox(async (page, url) => {
    await page.goto(url + '?input=file');
    await startLoop(page);
    await page.click('#keys button[data-key="F2"]');
    await page.waitFor(`document.getElementById('sound-state').textContent.includes('no sound output')`, 10000,
      'the page to say that there is no sound output');
    const said = await page.evaluate(`[...document.querySelectorAll('#console .err')].map(e => e.textContent)`);
    assert.deepEqual(said, ['zelm: the browser starts no sound: it has no sound output (a sound card, a sound server)']);
    assert.ok(await page.evaluate('zelmRun.passes > 0 && !zelmRun.done'), 'the run goes on without sound');
  }, { sound: false });
});

test('firefox: the headless pictures equal zelm --headless pass for pass (a tone input)', { timeout: 120000 }, async () => {
  const zelm = process.env.ZELM_BINARY;
  if (!zelm) throw new Error('ZELM_BINARY names no native zelm to compare with');
  const dir = mkdtempSync(join(tmpdir(), 'zelm-firefox-dump-'));
  try {
    execFileSync(zelm, ['--headless', '--frames', '300', '--input', 'tone=1000', '--dump', dir], { stdio: 'ignore' });
    await withFirefox(async (page, url) => {
      await page.send('script.addPreloadScript', { functionDeclaration: '() => { window.zelmKeepPictures = true; }' });
      await page.goto(url + '?headless&frames=300&input=tone=1000');
      await page.waitFor('zelmRun.done', 60000, 'the headless run to end');
      assert.equal(await page.evaluate('zelmRun.code'), 0, (await page.evaluate('zelmRun.errors')).join('\n'));
      assert.ok(await page.evaluate(`new Set(zelmRun.pictures.map(p => p.join())).size > 50`), 'the pictures move');
      assert.equal(await firstPictureNotAsDumped(page, dir), null);
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
