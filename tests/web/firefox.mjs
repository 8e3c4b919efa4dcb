// Debian's Firefox ESR, headless, driven over WebDriver BiDi with a WebSocket
// client of our own: no npm packages.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WebSocketClient } from './websocket.mjs';

export function findFirefox() {
  if (process.env.ZELM_FIREFOX) return process.env.ZELM_FIREFOX;
  for (const name of ['firefox-esr', 'firefox']) {
    try { return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim(); } catch { }
  }
  throw new Error('no firefox-esr on PATH (scripts/install-deps web installs it; ZELM_FIREFOX names another)');
}

// What a person allows once (sound without a click first), and no full-screen
// animation to wait for. The remote agent sets its own quiet defaults besides.
const prefs = {
  'media.autoplay.default': 0, 'media.autoplay.block-webaudio': false,
  'full-screen-api.transition-duration.enter': '0 0', 'full-screen-api.transition-duration.leave': '0 0',
  'full-screen-api.warning.timeout': 0, 'browser.shell.checkDefaultBrowser': false,
};

// WebDriver's codes for the keys the page takes.
const keyCodes = { Enter: '\uE007', Escape: '\uE00C', Alt: '\uE00A', ' ': ' ' };
for (let i = 1; i <= 12; i++) keyCodes['F' + i] = String.fromCharCode(0xE031 + i - 1);

// PulseAudio on a socket in `dir`, its one sink a null one; resolves once it listens.
async function soundServer(dir) {
  const socket = join(dir, 'pulse', 'native');
  mkdirSync(join(dir, 'pulse'));
  writeFileSync(join(dir, 'server.pa'), `load-module module-native-protocol-unix auth-anonymous=1 socket=${socket}
load-module module-null-sink sink_name=zelm_null
set-default-sink zelm_null
`);
  const child = spawn('pulseaudio', ['-n', '-F', join(dir, 'server.pa'), '--daemonize=no', '--exit-idle-time=-1',
    '--disallow-exit', '--disable-shm=yes', '--use-pid-file=no'],
    { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, HOME: dir, PULSE_RUNTIME_PATH: join(dir, 'pulse') } });
  let log = '';
  child.stderr.on('data', d => { log = (log + d).slice(-2000); });
  const failed = new Promise((_, reject) => {
    child.once('error', e => reject(new Error(`cannot start pulseaudio (scripts/install-deps web installs it): ${e.message}`)));
    child.once('exit', () => reject(new Error('pulseaudio ended: ' + log)));
  });
  failed.catch(() => { });
  for (let i = 0; i < 200 && !existsSync(socket); i++) await Promise.race([failed, new Promise(r => setTimeout(r, 25))]);
  if (!existsSync(socket)) { child.kill('SIGKILL'); throw new Error('pulseaudio made no socket: ' + log); }
  return { child, address: 'unix:' + socket };
}

export class Firefox {
  // `sound`: a sound server of its own; without, Firefox has no sound output at all.
  static async launch({ width = 1200, height = 900, sound: withSound = true } = {}) {
    const profile = mkdtempSync(join(tmpdir(), 'zelm-firefox-'));
    // Firefox starts no sound without a device: a sound server of its own with a sink to nowhere.
    let sound = null;
    try {
      if (withSound) sound = await soundServer(profile);
    } catch (e) {
      rmSync(profile, { recursive: true, force: true });
      throw e;
    }
    // (No sound: a server address where none listens, and no other kind of output tried.)
    const env = { ...process.env, PULSE_SERVER: sound ? sound.address : 'unix:' + join(profile, 'no-server') };
    const allPrefs = withSound ? prefs : { ...prefs, 'media.cubeb.backend': 'pulse' };
    writeFileSync(join(profile, 'user.js'),
      Object.entries(allPrefs).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join(''));
    const child = spawn(findFirefox(), ['--headless', '--no-remote', '--profile', profile, '--remote-debugging-port=0',
      `--width=${width}`, `--height=${height}`, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'], env });
    const firefox = new Firefox(child, profile, sound?.child);
    try {
      const address = await firefox.address();
      await firefox.connect(address);
      await firefox.send('session.new', { capabilities: {} });
      await firefox.send('session.subscribe', { events: ['log.entryAdded'] });
      // The tab the window opens with never has the focus headless; full screen wants a focused tab.
      firefox.context = (await firefox.send('browsingContext.create', { type: 'tab' })).context;
      await firefox.send('browsingContext.activate', { context: firefox.context });
      await firefox.send('browsingContext.setViewport', { context: firefox.context, viewport: { width, height } });
    } catch (e) {
      await firefox.close();
      throw e;
    }
    return firefox;
  }

  constructor(child, profile, sound) {
    this.child = child;
    this.sound = sound;
    this.profile = profile;
    this.nextId = 1;
    this.waiting = new Map();
    this.log = [];  // { level, text } as the page's console got them
    this.stderr = '';
    this.exited = new Promise(resolve => child.once('exit', resolve));
    child.stderr.on('data', d => { this.stderr = (this.stderr + d).slice(-8000); });
  }

  // Firefox names its port on standard error once it listens.
  address() {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('firefox named no WebDriver BiDi port: ' + this.stderr)), 30000);
      const look = () => {
        const m = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(this.stderr);
        if (m) { clearTimeout(timer); this.child.stderr.off('data', look); resolve(m[1]); }
      };
      this.child.stderr.on('data', look);
      this.exited.then(() => { clearTimeout(timer); reject(new Error('firefox ended: ' + this.stderr)); });
      look();
    });
  }

  async connect(address) {
    this.socket = await WebSocketClient.open(address + '/session');
    this.socket.onclose = () => {
      for (const { reject: fail, method } of this.waiting.values()) fail(new Error(`${method}: firefox closed the session`));
      this.waiting.clear();
    };
    this.socket.onmessage = text => this.receive(JSON.parse(text));
  }

  receive(message) {
    if (message.id !== undefined) {
      const call = this.waiting.get(message.id);
      this.waiting.delete(message.id);
      if (!call) return;
      if (message.type === 'error') call.reject(new Error(`${call.method}: ${message.error}: ${message.message}`));
      else call.resolve(message.result);
    } else if (message.method === 'log.entryAdded') {
      this.log.push({ level: message.params.level, text: message.params.text });
    }
  }

  send(method, params) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject, method });
      this.socket.send(JSON.stringify({ id, method, params }));
    });
  }

  goto(url) { return this.send('browsingContext.navigate', { context: this.context, url, wait: 'complete' }); }

  // The expression's value as JSON carries it.
  async evaluate(expression) {
    const r = await this.send('script.evaluate', {
      expression: `Promise.resolve(${expression}).then(v => v === undefined ? undefined : JSON.stringify(v))`,
      target: { context: this.context }, awaitPromise: true,
    });
    if (r.type === 'exception') throw new Error(`${expression}: ${r.exceptionDetails.text}`);
    return r.result.type === 'string' ? JSON.parse(r.result.value) : undefined;
  }

  async waitFor(expression, ms, what) {
    const end = Date.now() + ms;
    for (;;) {
      if (await this.evaluate(expression)) return;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what || expression}`);
      await new Promise(r => setTimeout(r, 50));
    }
  }

  async element(selector) {
    const r = await this.send('script.evaluate', {
      expression: `document.querySelector(${JSON.stringify(selector)})`, target: { context: this.context }, awaitPromise: false,
    });
    if (r.type === 'exception' || r.result.type !== 'node') throw new Error(`no element ${selector} on the page`);
    return { sharedId: r.result.sharedId };
  }

  perform(actions) { return this.send('input.performActions', { context: this.context, actions }); }

  // A key as a person presses it; `alt` holds Alt down around it.
  key(key, { alt = false } = {}) {
    const value = keyCodes[key] ?? key;
    const strokes = [{ type: 'keyDown', value }, { type: 'keyUp', value }];
    if (alt) strokes.unshift({ type: 'keyDown', value: keyCodes.Alt }), strokes.push({ type: 'keyUp', value: keyCodes.Alt });
    return this.perform([{ type: 'key', id: 'keyboard', actions: strokes }]);
  }

  // As a person would: the element scrolled into view first.
  async click(selector) {
    await this.evaluate(`document.querySelector(${JSON.stringify(selector)}).scrollIntoView({ block: 'center' })`);
    const origin = { type: 'element', element: await this.element(selector) };
    return this.perform([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', x: 0, y: 0, origin }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }]);
  }

  async setFiles(selector, files) {
    return this.send('input.setFiles', { context: this.context, element: await this.element(selector), files });
  }

  async close() {
    try {
      if (this.socket?.open)
        await Promise.race([this.send('browser.close', {}), new Promise(r => setTimeout(r, 3000))]);
    } catch { }
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
    await this.exited;
    this.sound?.kill('SIGKILL');
    try { rmSync(this.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }); } catch { }
  }
}
