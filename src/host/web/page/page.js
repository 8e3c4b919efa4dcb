// The page around the module: the address as a command line, one run after
// another (each a fresh instance of the module), the keys and the console panel.
'use strict';
window.zelm = window.zelm || {};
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

function show(line, isError) {
  const item = document.createElement('div');
  item.textContent = line;
  if (isError) item.className = 'err';
  consolePanel.appendChild(item);
  while (consolePanel.childNodes.length > 500) consolePanel.firstChild.remove();
  consolePanel.scrollTop = consolePanel.scrollHeight;
}
zelm.show = show;

// The run under way, and its module while it runs (a test may look before the module has loaded).
let run = window.zelmRun = newRun(1);
zelm.liveModule = () => (run.module && !run.done && run.module.calledRun ? run.module : null);

function pressKey(name) {
  const module = zelm.liveModule();
  if (!module) return;
  zelm.sceneChosen(name);
  zelm.withText(module, name, at => module._web_key(at));
}
zelm.pressKey = pressKey;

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
    if (!e.repeat) zelm.screen.toggleFullscreen();
    return;
  }
  const name = keyName(e);
  if (!name) return;
  e.preventDefault();  // F1 help, F5 reload, F11 full screen, Space scrolling...
  pressKey(name);
});
document.addEventListener('click', e => {
  const button = e.target.closest('button[data-key]');
  if (button) pressKey(button.dataset.key);
});
document.getElementById('fullscreen').addEventListener('click', zelm.screen.toggleFullscreen);

// MUTE and the card are start-up choices: they start the page afresh.
const mute = document.getElementById('mute');
mute.checked = [...query.keys()].some(k => k.toUpperCase() === 'MUTE');
mute.addEventListener('change', () => {
  const next = new URLSearchParams([...query].filter(([k]) => k.toUpperCase() !== 'MUTE'));
  if (mute.checked) next.append('MUTE', '');
  location.search = next.toString().replace(/=(&|$)/g, '$1');
});
const muted = () => mute.checked || (query.get('card') || '').startsWith('none');

// The end of a run, over the picture: its errors, and a fresh run at a click.
function ended(code) {
  zelm.sound.runEnded();
  const lines = run.errors.filter(l => l.startsWith('zelm:'));
  lines.push(code === 0 ? 'The run has ended.' : `The run has ended with exit code ${code}.`);
  const actions = [['Run again', startRun, 'run-again']];
  // Exit code 2: the address's options were wrong; a run without them is one click away.
  if (code === 2 && location.search) actions.push(['Start without the options', () => { location.search = ''; }]);
  zelm.notice.say(lines, { kind: 'end', actions });
}

// What a test reads: the console's lines, the shown pictures in headless
// mode (64000 indices, then the DAC's 768 six-bit values; only the last one
// unless window.zelmKeepPictures was set before the page ran), and the end.
function newRun(number) {
  const r = {
    number, lines: [], errors: [], pictures: [], passes: 0, done: false, code: null, module: null,
    picturesBase64(from, count) {
      const parts = r.pictures.slice(from, from + count);
      let text = '';
      for (const p of parts) for (let i = 0; i < p.length; i += 0x8000) text += String.fromCharCode.apply(null, p.subarray(i, i + 0x8000));
      return btoa(text);
    },
    videoMemory() {
      const at = r.module && r.module.calledRun ? r.module._web_video_memory() : 0;
      return at ? Array.from(r.module.HEAPU8.subarray(at, at + 64000)) : null;
    },
    scene() { return r.module && !r.done ? r.module._web_scene() : null; },
  };
  return r;
}

function startRun() {
  const r = run.module ? (run = window.zelmRun = newRun(run.number + 1)) : run;
  if (r.number > 1) show(`(run ${r.number})`, false);
  zelm.notice.clear();
  zelm.screen.reset();
  const module = r.module = {
    arguments: commandLine(query),
    ...(wasmBinary && { wasmBinary }),
    onRuntimeInitialized() { zelm.readSceneKeys(module); },
    print(text) { r.lines.push(text); show(text, false); zelm.screen.print(text); console.log(text); },
    printErr(text) {
      // A server that sends the module with another type than application/wasm: it loads all the same.
      if (/^wasm streaming compile failed: .*MIME|^falling back to ArrayBuffer instantiation/.test(text)) {
        console.info(text);
        return;
      }
      r.errors.push(text);
      show(text, true);
      zelm.screen.print(text);
      console.warn(text);
    },
    onExit(code) {
      zelm.screen.drawNewest();
      r.code = code;
      r.done = true;
      show('(the run has ended with exit code ' + code + ')', false);
      if (run === r) ended(code);
    },
    zelmPage: {
      showPicture(at, red, green, blue) { zelm.screen.present(module.HEAPU8, at, red, green, blue); },
      passEnded(pass) { r.passes = pass + 1; },
      videoMode(mode) { zelm.screen.videoMode(mode); },
      pictureShown(pass, pixels, dac) {
        // A test asks for them before the page loads; a long run would not fit in memory otherwise.
        if (!window.zelmKeepPictures) r.pictures.length = 0;
        const picture = new Uint8Array(64000 + 768);
        picture.set(module.HEAPU8.subarray(pixels, pixels + 64000), 0);
        picture.set(module.HEAPU8.subarray(dac, dac + 768), 64000);
        r.pictures.push(picture);
      },
    },
  };
  // Resolved once main has run up to its first wait, or has ended.
  createZelm(module).then(() => {
    if (r.done) return;
    zelm.sound.showGain(query.get('gain'));
    zelm.sound.runStarted(query, muted());
  });
}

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
let wasmBinary = null;
async function wasmFromDisk() {
  await loadScript('zelm.wasm.js');
  const packed = Uint8Array.from(atob(window.zelmWasm), c => c.charCodeAt(0));
  delete window.zelmWasm;
  return new Response(new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
}
async function loadModule() {
  if (location.protocol === 'file:') wasmBinary = await wasmFromDisk();
  await loadScript('zelm.js');
}
loadModule().then(startRun, e => {
  show('zelm: ' + e.message, true);
  zelm.notice.say('zelm: ' + e.message, { kind: 'error' });
});

// Installable, and kept for use offline once visited: only served (from disk
// the browser refuses the manifest with a red line, and has no workers).
function keepOffline() {
  if (location.protocol === 'file:') return;
  document.head.appendChild(Object.assign(document.createElement('link'), { rel: 'manifest', href: 'zelm.webmanifest' }));
  if (!navigator.serviceWorker) return;
  navigator.serviceWorker.register('service-worker.js')
    .catch(e => show('zelm: the page is not kept for use offline (' + e.message + ')', false));
}
keepOffline();
})();
