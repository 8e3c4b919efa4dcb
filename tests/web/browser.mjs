// Debian's Chromium, headless, driven over the DevTools protocol on a pipe
// (--remote-debugging-pipe): no npm packages, no browser downloads.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// The browser from ZELM_CHROMIUM, else the first one on PATH.
export function findChromium() {
  if (process.env.ZELM_CHROMIUM) return process.env.ZELM_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try { return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim(); } catch { }
  }
  throw new Error('no chromium on PATH (scripts/install-deps web installs it; ZELM_CHROMIUM names another)');
}

export class Browser {
  // `mute`: no sound to the speakers (a captured tab's sound needs them on).
  static async launch(extraFlags = [], { mute = true } = {}) {
    const profile = mkdtempSync(join(tmpdir(), 'zelm-chromium-'));
    const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-background-timer-throttling',
      '--disable-renderer-backgrounding', '--autoplay-policy=no-user-gesture-required', ...(mute ? ['--mute-audio'] : []),
      `--user-data-dir=${profile}`, '--remote-debugging-pipe', ...extraFlags];
    // Chromium refuses to start as root with its sandbox; users are not root.
    if (process.getuid?.() === 0) flags.push('--no-sandbox');
    const child = spawn(findChromium(), [...flags, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    const browser = new Browser(child, profile);
    await browser.send('Target.setDiscoverTargets', { discover: false });
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
    this.stderr = '';
    child.stderr.on('data', d => { this.stderr = (this.stderr + d).slice(-4000); });
    let buffered = '';
    child.stdio[4].on('data', chunk => {
      buffered += chunk;
      for (let end; (end = buffered.indexOf('\0')) >= 0;) {
        const message = JSON.parse(buffered.slice(0, end));
        buffered = buffered.slice(end + 1);
        this.receive(message);
      }
    });
    this.exited = new Promise(resolve => child.once('exit', resolve));
    this.exited.then(() => {
      for (const { reject } of this.waiting.values()) reject(new Error('chromium ended: ' + this.stderr));
      this.waiting.clear();
    });
  }

  receive(message) {
    if (message.id !== undefined) {
      const call = this.waiting.get(message.id);
      this.waiting.delete(message.id);
      if (!call) return;
      if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
      else call.resolve(message.result);
      return;
    }
    for (const listen of this.listeners) listen(message);
  }

  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId);
    this.listeners.push(m => { if (m.sessionId === sessionId) page.event(m); });
    await page.send('Runtime.enable');
    await page.send('Page.enable');
    return page;
  }

  async close() {
    try { await Promise.race([this.send('Browser.close'), new Promise(r => setTimeout(r, 3000))]); } catch { }
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
    await this.exited;
    try { rmSync(this.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }); } catch { }
  }
}

export class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.console = [];   // { type, text } as the page's console got them
    this.exceptions = [];
  }
  send(method, params) { return this.browser.send(method, params, this.sessionId); }
  event(m) {
    if (m.method === 'Runtime.consoleAPICalled')
      this.console.push({ type: m.params.type, text: m.params.args.map(a => a.value ?? a.description ?? '').join(' ') });
    if (m.method === 'Runtime.exceptionThrown') this.exceptions.push(m.params.exceptionDetails);
  }
  async goto(url) {
    const loaded = new Promise(resolve => {
      const listen = m => { if (m.sessionId === this.sessionId && m.method === 'Page.loadEventFired') resolve(); };
      this.browser.listeners.push(listen);
    });
    await this.send('Page.navigate', { url });
    await loaded;
  }
  async evaluate(expression) {
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
    return r.result.value;
  }
  // Polls until the expression is true; throws after `ms`.
  async waitFor(expression, ms, what) {
    const end = Date.now() + ms;
    for (;;) {
      if (await this.evaluate(expression)) return;
      if (this.exceptions.length) throw new Error('the page threw: ' + JSON.stringify(this.exceptions[0]).slice(0, 500));
      if (Date.now() > end) throw new Error(`timed out waiting for ${what || expression}`);
      await new Promise(r => setTimeout(r, 50));
    }
  }
  // An element's box on the page: { x, y, width, height }.
  rect(selector) {
    return this.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height }; })()`);
  }
  // A real mouse click (a user gesture), `count` 2 for a double click.
  async click(x, y, count = 1) {
    for (let n = 1; n <= count; n++)
      for (const type of ['mousePressed', 'mouseReleased'])
        await this.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: n });
  }
  // A finger from one point to another (the same point: a tap); needs Emulation.setTouchEmulationEnabled.
  async touch(x, y, toX = x, toY = y) {
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    for (let step = 1; step <= 4 && (toX !== x || toY !== y); step++)
      await this.send('Input.dispatchTouchEvent',
                      { type: 'touchMove', touchPoints: [{ x: x + (toX - x) * step / 4, y: y + (toY - y) * step / 4 }] });
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }
  async key(key) {
    const code = /^F\d+$/.test(key) ? key : key === 'Enter' ? 'Enter' : 'Key' + key.toUpperCase();
    const text = key.length === 1 ? key : key === 'Enter' ? '\r' : undefined;
    await this.send('Input.dispatchKeyEvent', { type: 'keyDown', key, code, text });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', key, code });
  }
}
