// The scene keys in the order of the program's table of scenes: the buttons,
// and a swipe to the next or the previous one. Space is a random scene.
'use strict';
window.zelm = window.zelm || {};
(() => {
zelm.sceneKeys = [];

// Read once, from the first module that runs.
zelm.readSceneKeys = module => {
  if (zelm.sceneKeys.length) return;
  const at = module._web_scene_keys();
  let text = '';
  for (let i = at; module.HEAPU8[i]; i++) text += String.fromCharCode(module.HEAPU8[i]);
  const row = document.getElementById('keys');
  for (const line of text.split('\n').filter(l => l)) {
    const [key, title] = line.split('\t');
    const button = document.createElement('button');
    button.dataset.key = button.textContent = key;
    button.title = title;
    row.append(button);
    zelm.sceneKeys.push(key);
  }
};
})();
