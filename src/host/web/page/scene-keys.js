// The scene keys in the order the page steps through them (the buttons, a
// swipe to the next or the previous one); Space is a random scene.
'use strict';
window.zelm = window.zelm || {};
zelm.sceneKeys = ['F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12', 'Alt+F1', 'Alt+F2'];
