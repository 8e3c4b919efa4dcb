// The one place over the picture where the page speaks to the person: what
// to do next, what went wrong, and the end of the run. The panel below keeps
// the whole log.
'use strict';
window.zelm = window.zelm || {};
(() => {
const box = document.getElementById('notice');

// `kind`: 'hint' (what to do), 'error', or 'end'. `actions`: [label, onclick] pairs.
function say(lines, { kind = 'hint', actions = [], dismissable = kind === 'error' } = {}) {
  box.replaceChildren();
  box.className = kind;
  for (const line of [].concat(lines)) {
    const p = document.createElement('p');
    p.textContent = line;
    box.appendChild(p);
  }
  if (actions.length || dismissable) {
    const row = document.createElement('div');
    row.className = 'actions';
    for (const [label, act, id] of actions) {
      const button = document.createElement('button');
      button.textContent = label;
      if (id) button.id = id;
      button.addEventListener('click', e => { e.stopPropagation(); act(); });
      row.appendChild(button);
    }
    if (dismissable) {
      const close = document.createElement('button');
      close.textContent = 'OK';
      close.addEventListener('click', e => { e.stopPropagation(); clear(); });
      row.appendChild(close);
    }
    box.appendChild(row);
  }
  box.hidden = false;
}

function clear(kind) {
  if (kind && box.className !== kind) return;
  box.hidden = true;
  box.replaceChildren();
  box.className = '';
}

zelm.notice = { say, clear, get kind() { return box.hidden ? null : box.className; } };
})();
