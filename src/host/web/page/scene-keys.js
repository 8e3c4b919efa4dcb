// The scene keys in the order of the program's table of scenes: the buttons,
// and a swipe to the next or the previous one. Space is a random scene.
'use strict';
window.zelm = window.zelm || {};
(() => {
zelm.sceneKeys = [];

function text(module, at) {
  let text = '';
  for (let i = at; module.HEAPU8[i]; i++) text += String.fromCharCode(module.HEAPU8[i]);
  return text;
}

// The key of the scene on the screen, or null.
zelm.shownSceneKey = () => {
  const module = zelm.liveModule();
  return module ? text(module, module._web_scene_key()) || null : null;
};

// Read once, from the first module that runs.
zelm.readSceneKeys = module => {
  if (zelm.sceneKeys.length) return;
  const row = document.getElementById('keys');
  for (const line of text(module, module._web_scene_keys()).split('\n').filter(l => l)) {
    const [key, title] = line.split('\t');
    const button = document.createElement('button');
    button.dataset.key = button.textContent = key;
    button.title = title;
    row.append(button);
    zelm.sceneKeys.push(key);
  }
};
})();
