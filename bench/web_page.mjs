// The page's speed in headless Chromium: a real-time run in random mode
// (?MUTE&stats&frames=N), its passes a second and pass times as the page's
// --stats prints them, and the CPU of all the browser's processes meanwhile.
//   node bench/web_page.mjs [SITE] [PASSES] [QUERY]
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

import { Browser } from '../tests/web/browser.mjs';
import { serve } from '../src/host/web/serve.mjs';

const site = process.argv[2] || 'build/web/site';
const passes = Number(process.argv[3] || 700);
const query = process.argv[4] || `MUTE&stats&frames=${passes}`;
const ticks = 100;  // USER_HZ

// The browser and every process under it: CPU ticks so far, in all and by
// the process's --type (browser, renderer, gpu-process, utility...).
function treeTicks(root) {
  const parent = new Map(), cpu = new Map(), kind = new Map();
  for (const pid of readdirSync('/proc').filter(p => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(join('/proc', pid, 'stat'), 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(pid), Number(f[1]));
      cpu.set(Number(pid), Number(f[11]) + Number(f[12]));
      const type = readFileSync(join('/proc', pid, 'cmdline'), 'utf8').match(/--type=([\w-]+)/);
      kind.set(Number(pid), type ? type[1] : 'browser');
    } catch { }
  }
  let total = 0, count = 0;
  const byKind = {};
  for (const [pid, t] of cpu) {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0) if (p === root) {
      total += t; count++;
      byKind[kind.get(pid)] = (byKind[kind.get(pid)] || 0) + t;
      break;
    }
  }
  return { total, count, byKind };
}

const server = await serve(site, 0);
const browser = await Browser.launch();
try {
  const page = await browser.newPage();
  const url = `http://127.0.0.1:${server.address().port}/?${query}`;
  await page.goto(url);
  // The start-up's key waits: Enter until the loop runs.
  while (!(await page.evaluate('zelmRun.passes > 0'))) {
    await page.key('Enter');
    await new Promise(r => setTimeout(r, 50));
  }
  const t0 = Date.now(), c0 = treeTicks(browser.child.pid);
  const p0 = await page.evaluate('zelmRun.passes');
  await page.waitFor('zelmRun.done', passes * 100 + 30000, 'the run to end');
  const t1 = Date.now(), c1 = treeTicks(browser.child.pid);
  const p1 = await page.evaluate('zelmRun.passes');
  const seconds = (t1 - t0) / 1000;
  const stats = (await page.evaluate('zelmRun.errors')).filter(l => l.startsWith('stats:'));
  console.log(`page: ${url}`);
  for (const l of stats) console.log(l);
  console.log(`wall: ${(p1 - p0)} passes in ${seconds.toFixed(2)} s = ${((p1 - p0) / seconds).toFixed(2)} passes a second`);
  const share = t => `${((t / ticks) / seconds * 100).toFixed(1)} %`;
  const parts = Object.keys(c1.byKind).map(k => `${k} ${share(c1.byKind[k] - (c0.byKind[k] || 0))}`).join(', ');
  console.log(`browser: ${c1.count} processes, ${share(c1.total - c0.total)} of a core (${parts})`);
} finally {
  await browser.close();
  server.close();
}
