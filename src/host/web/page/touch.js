// Touch on the picture: a tap toggles full screen (the first one only starts
// the sound), a swipe left or right the next or the previous scene key, a
// swipe up a random scene.
'use strict';
window.zelm = window.zelm || {};
(() => {
const screenBox = document.getElementById('screen');
const swipePx = 40, tapPx = 12, tapMs = 500;

// A swipe steps on from the scene shown, or (one without a key) from the scene key last chosen.
let sceneAt = -1;
zelm.sceneChosen = key => { const i = zelm.sceneKeys.indexOf(key); if (i >= 0) sceneAt = i; };
function stepScene(by) {
  const n = zelm.sceneKeys.length, shown = zelm.sceneKeys.indexOf(zelm.shownSceneKey());
  if (shown >= 0) sceneAt = shown;
  sceneAt = sceneAt < 0 ? (by > 0 ? 0 : n - 1) : (sceneAt + by + n) % n;
  zelm.pressKey(zelm.sceneKeys[sceneAt]);
}

let start = null;
screenBox.addEventListener('pointerdown', e => {
  if (e.pointerType !== 'touch' || !e.isPrimary) return;
  start = { x: e.clientX, y: e.clientY, t: e.timeStamp };
});
screenBox.addEventListener('pointercancel', () => { start = null; });
screenBox.addEventListener('pointerup', e => {
  if (!start || e.pointerType !== 'touch' || !e.isPrimary) return;
  const dx = e.clientX - start.x, dy = e.clientY - start.y, ms = e.timeStamp - start.t;
  start = null;
  if (e.target.closest('#notice')) return;
  if (Math.abs(dx) >= swipePx && Math.abs(dx) > Math.abs(dy)) stepScene(dx < 0 ? 1 : -1);
  else if (dy <= -swipePx && -dy > Math.abs(dx)) zelm.pressKey('Space');
  else if (Math.abs(dx) < tapPx && Math.abs(dy) < tapPx && ms < tapMs && !zelm.sound.waiting && zelm.liveModule())
    zelm.screen.toggleFullscreen();
});
})();
