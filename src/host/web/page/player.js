// Opened or dropped files as a playlist: play and pause, a seek bar, Next;
// at the end of a file the next one plays.
'use strict';
window.zelm = window.zelm || {};
(() => {
const box = document.getElementById('player');
const list = document.getElementById('playlist');
const playButton = document.getElementById('play');
const seek = document.getElementById('seek');
const clock = document.getElementById('position');

let files = [], at = -1, buffer = null;
let bus = null, source = null, startedAt = 0, offset = 0;
const context = () => zelm.lineIn.context;
const playing = () => source !== null;
const position = () => Math.min(buffer ? buffer.duration : 0, playing() ? context().currentTime - startedAt : offset);

function makeBus(ctx) {
  if (!bus || bus.context !== ctx) bus = new GainNode(ctx);
  return bus;
}

function halt() {
  if (!source) return;
  source.onended = null;
  try { source.stop(); } catch { }
  source.disconnect();
  source = null;
}
function start() {
  halt();
  source = new AudioBufferSourceNode(context(), { buffer });
  source.connect(bus);
  source.onended = ended;
  source.start(0, offset);
  startedAt = context().currentTime - offset;
  show();
}
function pause() {
  offset = position();
  halt();
  show();
}
function ended() {
  source = null;
  offset = 0;
  if (at + 1 < files.length) playAt(at + 1).catch(zelm.soundFailed);
  else {
    zelm.lineIn.state(files.length > 1 ? 'the playlist has ended' : files[at].name + ' has ended');
    show();
  }
}

const minutes = s => `${Math.floor(s / 60)}:${String(Math.floor(s % 60)).padStart(2, '0')}`;
function show() {
  playButton.textContent = playing() ? 'Pause' : 'Play';
  if (!buffer) return;
  seek.max = buffer.duration;
  if (document.activeElement !== seek) seek.value = position();
  clock.textContent = `${minutes(position())} / ${minutes(buffer.duration)}`;
  [...list.children].forEach((item, i) => item.classList.toggle('playing', i === at));
}
setInterval(() => { if (playing()) show(); }, 250);

async function playAt(index) {
  if (index < 0 || index >= files.length) return;
  halt();
  at = index;
  buffer = null;
  offset = 0;
  if (zelm.lineIn.source !== bus || !bus) await zelm.lineIn.player(files[at].name, makeBus, () => { pause(); });
  else zelm.lineIn.state(files[at].name);
  buffer = await context().decodeAudioData(await files[at].arrayBuffer());
  start();
}

function play(chosen) {
  files = chosen;
  list.replaceChildren(...files.map((file, i) => {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.textContent = file.name;
    button.addEventListener('click', () => playAt(i).catch(zelm.soundFailed));
    item.append(button);
    return item;
  }));
  box.hidden = false;
  return playAt(0);
}

playButton.addEventListener('click', () => {
  if (!buffer) return;
  if (playing()) pause();
  else if (zelm.lineIn.source === bus) start();
  else zelm.lineIn.player(files[at].name, makeBus, pause).then(start, zelm.soundFailed);
});
seek.addEventListener('change', () => {
  if (!buffer) return;
  offset = Math.min(Number(seek.value), buffer.duration);
  if (playing()) start();
  else show();
});
document.getElementById('next').addEventListener('click', () => {
  if (files.length) playAt((at + 1) % files.length).catch(zelm.soundFailed);
});

zelm.player = { play, get playing() { return playing(); }, get position() { return position(); } };
})();
