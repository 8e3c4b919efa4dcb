// The page around the module: the address as a command line, the canvas,
// the keys, the console panel, and the browser's sound into the card's line-in.
'use strict';
(() => {

const query = new URLSearchParams(location.search);

// ?MUTE&input=tone=440&card=sbpro&fps=60 is zelm MUTE --input tone=440 --card sbpro --fps 60.
const flagOptions = new Set(['headless', 'stats', 'fullscreen', 'help', 'version']);
function commandLine(params) {
  const args = [];
  for (const [name, value] of params) {
    if (value === '' && flagOptions.has(name)) args.push('--' + name);
    else if (value === '') args.push(name);
    else args.push('--' + name, value);
  }
  return args;
}

const consolePanel = document.getElementById('console');
const canvas = document.getElementById('picture');
const screenBox = document.getElementById('screen');
const context2d = canvas.getContext('2d', { alpha: false });
const soundState = document.getElementById('sound-state');

// What a test reads: the console's lines, the shown pictures in headless
// mode (64000 indices, then the DAC's 768 six-bit values; only the last one
// unless window.zelmKeepPictures was set before the page ran), and the end.
const run = window.zelmRun = {
  lines: [], errors: [], pictures: [], passes: 0, done: false, code: null,
  picturesBase64(from, count) {
    const parts = run.pictures.slice(from, from + count);
    let text = '';
    for (const p of parts) for (let i = 0; i < p.length; i += 0x8000) text += String.fromCharCode.apply(null, p.subarray(i, i + 0x8000));
    return btoa(text);
  },
  videoMemory() {
    const at = Module._web_video_memory();
    return at ? Array.from(Module.HEAPU8.subarray(at, at + 64000)) : null;
  },
};

function show(line, isError) {
  const item = document.createElement('div');
  item.textContent = line;
  if (isError) item.className = 'err';
  consolePanel.appendChild(item);
  while (consolePanel.childNodes.length > 500) consolePanel.firstChild.remove();
  consolePanel.scrollTop = consolePanel.scrollHeight;
}

// A text into the module's memory for a call that takes one.
function withText(text, call) {
  const at = Module._web_text(text.length);
  for (let i = 0; i < text.length; i++) Module.HEAPU8[at + i] = text.charCodeAt(i) & 0x7F;
  return call(at);
}
function pressKey(name) {
  if (run.done || !Module.calledRun) return;
  withText(name, at => Module._web_key(at));
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else screenBox.requestFullscreen().catch(e => show('zelm: no full screen here: ' + e.message, true));
}

// The browser's key events as the key table's names.
function keyName(e) {
  if (e.ctrlKey || e.metaKey) return null;
  if (/^F([1-9]|1[0-2])$/.test(e.key)) return (e.altKey ? 'Alt+' : '') + e.key;
  if (e.altKey) return null;
  if (e.key === 'Escape') return 'Esc';
  if (e.key === ' ') return 'Space';
  if (e.key === 'Enter') return 'Enter';
  if (e.key.length === 1 && e.key.charCodeAt(0) < 128) return e.key;
  return null;
}
document.addEventListener('keydown', e => {
  if (e.target instanceof HTMLInputElement) return;
  if (e.altKey && e.key === 'Enter') {
    e.preventDefault();
    if (!e.repeat) toggleFullscreen();
    return;
  }
  const name = keyName(e);
  if (!name) return;
  e.preventDefault();  // F1 help, F5 reload, F11 full screen, Space scrolling...
  lineIn.wake();
  pressKey(name);
});
document.addEventListener('click', e => {
  const button = e.target.closest('button[data-key]');
  if (!button) return;
  lineIn.wake();
  pressKey(button.dataset.key);
});

// A button for each scene's key, as the program's table of scenes gives them.
function addSceneButtons() {
  const at = Module._web_scene_keys();
  let text = '';
  for (let i = at; Module.HEAPU8[i]; i++) text += String.fromCharCode(Module.HEAPU8[i]);
  const row = document.getElementById('keys');
  for (const line of text.split('\n').filter(l => l)) {
    const [key, title] = line.split('\t');
    const button = document.createElement('button');
    button.dataset.key = key;
    button.title = title;
    button.textContent = key;
    row.append(button);
  }
}
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

// The card's line-in from Web Audio: every source ends in the worklet, which
// hands blocks to the module; the module resamples them to the card's 44100 Hz.
class LineIn {
  constructor() { this.context = null; this.node = null; this.source = null; this.stream = null; }

  async open() {
    if (this.context) return;
    if (!window.isSecureContext || !window.AudioWorkletNode)
      throw new Error("the browser's sound needs the page on https://, or on http://127.0.0.1 or localhost");
    this.context = new AudioContext({ latencyHint: 'interactive' });
    // (A data: address: from disk the page's origin is opaque, and a worklet refuses its Blob.)
    await this.context.audioWorklet.addModule('data:text/javascript,' + encodeURIComponent(`(${zelmLineInWorklet})();`));
    this.node = new AudioWorkletNode(this.context, 'zelm-line-in',
                                     { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2] });
    this.node.connect(new GainNode(this.context, { gain: 0 })).connect(this.context.destination);
    this.node.port.onmessage = e => this.deliver(e.data);
  }

  // Browsers start sound only after the user has done something on the page.
  wake() {
    if (this.context && this.context.state === 'suspended') this.context.resume().then(() => this.state());
  }
  state(text) {
    const suspended = this.context && this.context.state === 'suspended';
    soundState.textContent = suspended ? 'click or press a key to let the browser start the sound' : (text || '');
  }

  deliver(block) {
    if (run.done || !Module.calledRun) return;
    const frames = block.length / 2;
    const at = Module._web_line_in_block(frames);
    if (!at) return;
    Module.HEAPF32.set(block, at >> 2);
    Module._web_line_in_push(frames, this.context.sampleRate);
  }

  detach() {
    if (this.source) { try { this.source.stop && this.source.stop(); } catch { } this.source.disconnect(); }
    if (this.stream) for (const t of this.stream.getTracks()) t.stop();
    this.source = this.stream = null;
  }
  async attach(makeSource, label) {
    await this.open();
    this.wake();
    this.detach();
    withText('browser', at => Module._web_use_input(at));
    this.source = await makeSource(this.context);
    this.source.connect(this.node);
    this.state(label);
  }

  microphone() {
    return this.attach(async context => {
      this.stream = await navigator.mediaDevices.getUserMedia(
        { audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
      return new MediaStreamAudioSourceNode(context, { mediaStream: this.stream });
    }, 'the microphone');
  }
  display() {
    return this.attach(async context => {
      if (!navigator.mediaDevices.getDisplayMedia) throw new Error('this browser shares no screen');
      this.stream = await navigator.mediaDevices.getDisplayMedia({ video: true, audio: true });
      if (this.stream.getAudioTracks().length === 0) {
        for (const t of this.stream.getTracks()) t.stop();
        throw new Error('the browser shared no sound with it (tick "share audio", or use a tab)');
      }
      return new MediaStreamAudioSourceNode(context, { mediaStream: this.stream });
    }, 'a tab or the screen');
  }
  // Played aloud and recorded by the card as it plays, as --input FILE in a window.
  file(file) {
    return this.attach(async context => {
      const buffer = await context.decodeAudioData(await file.arrayBuffer());
      const source = new AudioBufferSourceNode(context, { buffer });
      source.connect(context.destination);
      source.onended = () => { if (this.source === source) this.state(file.name + ' has ended'); };
      source.start();
      return source;
    }, file.name);
  }
  // tone=HZ, noise, silence: made inside the module.
  synthetic(value) {
    this.detach();
    if (withText(value, at => Module._web_use_input(at)) === 0) this.state(value);
  }
}
const lineIn = new LineIn();

function soundFailed(e) { show('zelm: ' + (e && e.message || e), true); lineIn.state(); }
document.getElementById('microphone').addEventListener('click', () => lineIn.microphone().catch(soundFailed));
document.getElementById('display').addEventListener('click', () => lineIn.display().catch(soundFailed));
document.getElementById('file').addEventListener('change', e => {
  if (e.target.files[0]) lineIn.file(e.target.files[0]).catch(soundFailed);
});
document.getElementById('use-tone').addEventListener('click', () => lineIn.synthetic('tone=' + document.getElementById('tone').value));
for (const button of document.querySelectorAll('button[data-input]'))
  button.addEventListener('click', () => lineIn.synthetic(button.dataset.input));
// A file dropped anywhere on the page.
document.addEventListener('dragover', e => e.preventDefault());
document.addEventListener('drop', e => {
  e.preventDefault();
  const file = e.dataTransfer.files[0];
  if (file) lineIn.file(file).catch(soundFailed);
});

// MUTE and the card are start-up choices: they start the page afresh.
const mute = document.getElementById('mute');
mute.checked = [...query.keys()].some(k => k.toUpperCase() === 'MUTE');
mute.addEventListener('change', () => {
  const next = new URLSearchParams([...query].filter(([k]) => k.toUpperCase() !== 'MUTE'));
  if (mute.checked) next.append('MUTE', '');
  location.search = next.toString().replace(/=(&|$)/g, '$1');
});

// The input the address names, once the module runs.
function startInput() {
  const muted = mute.checked || (query.get('card') || '').startsWith('none');
  const value = query.get('input') || 'default';
  // (Headless with the browser's sound follows the browser's clock, as zelm --headless with a live input.)
  if (muted || /^(tone|noise|silence)/.test(value)) return;
  if (value === 'default' || value === 'mic') lineIn.microphone().catch(soundFailed);
  else lineIn.open().then(() => lineIn.state('choose a file, or a tab or the screen'), soundFailed);
}

window.Module = {
  arguments: commandLine(query),
  print(text) { run.lines.push(text); show(text, false); console.log(text); },
  printErr(text) { run.errors.push(text); show(text, true); console.warn(text); },
  onRuntimeInitialized() { addSceneButtons(); setTimeout(startInput, 0); },
  onExit(code) { run.code = code; run.done = true; lineIn.detach(); show('(the run has ended with exit code ' + code + ')', false); },
  zelmPage: {
    showPicture(at, red, green, blue) {
      context2d.putImageData(new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, at, 64000 * 4), 320, 200), 0, 0);
      screenBox.style.backgroundColor = `rgb(${red},${green},${blue})`;
    },
    passEnded(pass) { run.passes = pass + 1; },
    videoMode(mode) { screenBox.classList.toggle('text', mode !== 0x13); },
    pictureShown(pass, pixels, dac) {
      // A test asks for them before the page loads; a long run would not fit in memory otherwise.
      if (!window.zelmKeepPictures) run.pictures.length = 0;
      const picture = new Uint8Array(64000 + 768);
      picture.set(Module.HEAPU8.subarray(pixels, pixels + 64000), 0);
      picture.set(Module.HEAPU8.subarray(dac, dac + 768), 64000);
      run.pictures.push(picture);
    },
  },
};

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error('cannot load ' + src));
    document.body.appendChild(script);
  });
}
// From disk the browser fetches nothing but scripts: the module comes packed in one.
async function wasmFromDisk() {
  await loadScript('zelm.wasm.js');
  const packed = Uint8Array.from(atob(window.zelmWasm), c => c.charCodeAt(0));
  delete window.zelmWasm;
  return new Response(new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
}
async function loadModule() {
  if (location.protocol === 'file:') Module.wasmBinary = await wasmFromDisk();
  await loadScript('zelm.js');
}
loadModule().catch(e => show('zelm: ' + e.message, true));

// Kept for use offline once visited; a worker needs a served, secure page (none from disk).
function keepOffline() {
  if (location.protocol === 'file:' || !navigator.serviceWorker) return;
  navigator.serviceWorker.register('service-worker.js')
    .catch(e => show('zelm: the page is not kept for use offline (' + e.message + ')', false));
}
keepOffline();
})();
