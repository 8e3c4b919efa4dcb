// Keeps the page's files so that it opens once the network is gone: an answer
// from the network refreshes the kept copy, and without a network the kept
// copy answers. The address's query (?MUTE, ?input=...) picks no other file.
const store = 'zelm';
importScripts('page-files.js');  // self.zelmPageFiles, written by the build
const files = self.zelmPageFiles;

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
