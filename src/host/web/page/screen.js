// The screen: the picture drawn once an animation frame at most (the newest
// the module presented), the text console while the PC is in text mode, full
// screen, and the pointer hidden in full screen when it rests.
'use strict';
window.zelm = window.zelm || {};
(() => {
const screenBox = document.getElementById('screen');
const canvas = document.getElementById('picture');
const textScreen = document.getElementById('text-screen');
const context2d = canvas.getContext('2d', { alpha: false });

// The module's newest picture and border, until the next frame draws it. The
// picture is copied as it is presented: by the time a frame comes, the
// module's memory may hold something else (at the end of a run, freed).
const picture = new ImageData(320, 200);
let newest = null;
function drawNewest() {
  if (newest) {
    const border = newest.border;
    newest = null;
    context2d.putImageData(picture, 0, 0);
    screenBox.style.backgroundColor = border;
  }
}
function draw() {
  drawNewest();
  requestAnimationFrame(draw);
}
requestAnimationFrame(draw);

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else screenBox.requestFullscreen().catch(e => zelm.show('zelm: no full screen here: ' + e.message, true));
}

// The pointer goes after a moment still in full screen, and comes back when it moves.
let restTimer = 0;
function pointerMoved() {
  screenBox.classList.remove('resting');
  clearTimeout(restTimer);
  if (document.fullscreenElement === screenBox) restTimer = setTimeout(() => screenBox.classList.add('resting'), 2000);
}
screenBox.addEventListener('pointermove', pointerMoved);
document.addEventListener('fullscreenchange', pointerMoved);
screenBox.addEventListener('dblclick', e => { if (!e.target.closest('#notice')) toggleFullscreen(); });

const maxTextLines = 500;
zelm.screen = {
  toggleFullscreen,
  // At the end of a run: its last picture now, not at the next frame.
  drawNewest,
  present(heap, at, red, green, blue) {
    picture.data.set(heap.subarray(at, at + 64000 * 4));
    newest = { border: `rgb(${red},${green},${blue})` };
  },
  videoMode(mode) { screenBox.classList.toggle('text', mode !== 0x13); },
  // The console as the PC's text screen shows it.
  print(line) {
    textScreen.appendChild(document.createTextNode(line + '\n'));
    while (textScreen.childNodes.length > maxTextLines) textScreen.firstChild.remove();
    textScreen.scrollTop = textScreen.scrollHeight;
  },
  reset() {
    newest = null;
    textScreen.replaceChildren();
    screenBox.classList.add('text');
  },
};
})();
