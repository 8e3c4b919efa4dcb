// Keeps the page's files so that it opens once the network is gone: an answer
// from the network refreshes the kept copy, and without a network the kept
// copy answers. The address's query (?MUTE, ?input=...) picks no other file.
const store = 'zelm';
const files = ['./', 'page.css', 'line-in-worklet.js', 'scene-keys.js', 'notice.js', 'screen.js', 'line-in.js', 'sound.js',
  'player.js', 'touch.js', 'page.js', 'zelm.js', 'zelm.wasm', 'zelm.png', 'zelm.webmanifest'];

const key = request => { const url = new URL(request.url); url.search = ''; return url.href; };

self.addEventListener('install', event => {
  // One missing file must not keep the others from being kept.
  event.waitUntil(caches.open(store)
    .then(cache => Promise.all(files.map(file => cache.add(file).catch(() => { }))))
    .then(() => self.skipWaiting()));
});
self.addEventListener('activate', event => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(fetch(request).then(response => {
    if (response.ok) {
      const copy = response.clone();
      event.waitUntil(caches.open(store).then(cache => cache.put(key(request), copy)));
    }
    return response;
  }, () => caches.match(key(request)).then(kept => kept || Response.error())));
});
