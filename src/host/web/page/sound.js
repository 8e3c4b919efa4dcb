// The sound panel's choices, and the address's input asked of the browser only
// once the person has done something on the page: never at load, never for a
// run that has ended or failed.
'use strict';
window.zelm = window.zelm || {};
(() => {
const lineIn = zelm.lineIn;
const fileInput = document.getElementById('file');

function failed(e) {
  const text = 'zelm: ' + (e && e.message || e);
  zelm.show(text, true);
  zelm.notice.say(text, { kind: 'error' });
  lineIn.state();
}
zelm.soundFailed = failed;

const useMicrophone = () => lineIn.microphone().catch(failed);
const useDisplay = () => { zelm.notice.clear('hint'); return lineIn.display().catch(failed); };
function useFiles(files) {
  if (!files.length) return;
  zelm.notice.clear('hint');
  pending = null;
  zelm.player.play(files).catch(failed);
}
zelm.useFiles = useFiles;

// The address's input, waiting for the first gesture of a run.
let pending = null;
// The sound starts (or is found missing) at this gesture, before the file or the tab comes.
const openSound = () => lineIn.open().then(() => lineIn.wake(), failed);
function askForFile() {
  zelm.notice.say(['Choose or drop a sound file'], { actions: [['Open a file', () => fileInput.click()]] });
  openSound();
}

// The browser asks which tab or screen to share: the person starts that with a button of its own.
function askForDisplay() {
  zelm.notice.say(["Share a tab's or the screen's sound"], { actions: [['Share', () => { zelm.notice.clear('hint'); useDisplay(); }]] });
  openSound();
}

zelm.sound = {
  runStarted(query, muted) {
    const value = query.get('input') || 'default';
    pending = null;
    if (muted || /^(tone|noise|silence)/.test(value)) return;
    if (value === 'default' || value === 'mic') pending = { what: 'the microphone', start: useMicrophone };
    else if (value === 'tab' || value === 'screen') pending = { what: "a tab's or the screen's sound", start: askForDisplay };
    else pending = { what: 'a file', start: askForFile };
    zelm.notice.say(['Click or tap to start', 'The sound: ' + pending.what]);
    // Started by a gesture still fresh ("Run again"): that was the person's choice.
    if (navigator.userActivation && navigator.userActivation.isActive) startPending();
  },
  runEnded() { pending = null; lineIn.detach(); lineIn.state(); },
  get waiting() { return pending !== null; },
};

function startPending(skip) {
  const start = pending.start;
  pending = null;
  zelm.notice.clear('hint');
  if (!skip) start();
}
function gesture(e) {
  if (e.type === 'keydown' && (e.key === 'Escape' || e.target instanceof HTMLInputElement)) return;
  lineIn.wake();
  // A choice made in the sound panel replaces the address's.
  if (pending && zelm.liveModule()) startPending(e.target.closest && e.target.closest('#sound'));
}
document.addEventListener('click', gesture, true);
document.addEventListener('keydown', gesture, true);

document.getElementById('microphone').addEventListener('click', useMicrophone);
document.getElementById('display').addEventListener('click', useDisplay);
fileInput.addEventListener('change', e => useFiles([...e.target.files]));
document.getElementById('use-tone').addEventListener('click', () => lineIn.synthetic('tone=' + document.getElementById('tone').value));
for (const button of document.querySelectorAll('button[data-input]'))
  button.addEventListener('click', () => lineIn.synthetic(button.dataset.input));
// The line-in's level, as --gain: the address's to begin with, then the slider's.
const gain = document.getElementById('gain'), gainAuto = document.getElementById('gain-auto');
const gainShown = document.getElementById('gain-db');
function setGain() {
  gainShown.textContent = gainAuto.checked ? 'auto' : `${gain.value} dB`;
  gain.disabled = gainAuto.checked;
  const module = zelm.liveModule();
  if (module) module._web_gain(Number(gain.value), gainAuto.checked ? 1 : 0);
}
zelm.sound.showGain = value => {
  if (value === 'auto') gainAuto.checked = true;
  else if (value !== null && Number.isFinite(Number(value))) gain.value = Number(value);
  setGain();
};
gain.addEventListener('input', setGain);
gainAuto.addEventListener('change', setGain);

// Files dropped anywhere on the page.
document.addEventListener('dragover', e => e.preventDefault());
document.addEventListener('drop', e => {
  e.preventDefault();
  useFiles([...e.dataTransfer.files]);
});
})();
