// The built page ($ZELM_WEB_SITE) served on a free port to a fresh headless browser.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { Browser } from './browser.mjs';
import { serve } from '../../src/host/web/serve.mjs';

export const site = process.env.ZELM_WEB_SITE;
if (!site || !existsSync(join(site, 'zelm.js')))
  throw new Error(`no built page in ${site} (scripts/web builds it)`);

export async function withPage(flags, body, options) {
  const server = await serve(site, 0);
  const browser = await Browser.launch(flags, options);
  try {
    const page = await browser.newPage();
    await body(page, `http://127.0.0.1:${server.address().port}/`);
  } finally {
    await browser.close();
    server.close();
  }
}

// The start-up waits for a key in a page: press Enter until the loop runs.
export async function startLoop(page) {
  for (let i = 0; i < 200 && !(await page.evaluate('zelmRun.passes > 0')); i++) {
    await page.key('Enter');
    await new Promise(r => setTimeout(r, 100));
  }
  assert.ok(await page.evaluate('zelmRun.passes > 0'), 'the frame loop never started');
}
