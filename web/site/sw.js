// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Keeps the page's files so that it works with no network after the first
// visit. The build puts the site's own hash into the cache's name, so a new
// build replaces the old files.
'use strict';
const CACHE = 'k2n-@SITE_HASH@';
const FILES = ['./', 'index.html', 'style.css', 'app.js', 'worker.js', 'staging.js', 'source.js', 'copier.js', 'zip.js', 'texts.js', 'k2n.js', 'k2n.wasm', 'k2n.svg'];

self.addEventListener('install', (event) => {
  // Fetched past the browser's HTTP cache, which may still hold the old
  // version's files.
  const fresh = FILES.map((file) => new Request(file, { cache: 'reload' }));
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(fresh)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((key) => key.startsWith('k2n-') && key !== CACHE).map((key) => caches.delete(key))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET' || new URL(event.request.url).origin !== self.location.origin) return;
  event.respondWith(caches.match(event.request, { ignoreSearch: true }).then((hit) => hit || fetch(event.request)));
});
