// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Copies a big source file into a file of the private file system while
// the page's worker (source.js) already reads the copy: the browser reads a
// file fastest as a stream, which the worker, inside the engine's
// synchronous reads, cannot use, and the start of the file is converted
// while the rest is still being copied. Both open the copy in the mode that
// lets two handles share a file. A copy that fails is marked by a size its
// file cannot have (one byte longer, else none at all); the worker then
// reads the file itself, and meets the browser's reason if it is the
// file's.
'use strict';

// The file is read in pieces of this many bytes.
const PIECE = 8 << 20;

let stopped = false;

async function copy({ file, path }) {
  let handle;
  try {
    let folder = await navigator.storage.getDirectory();
    for (const name of path.slice(0, -1)) folder = await folder.getDirectoryHandle(name);
    handle = await (await folder.getFileHandle(path.at(-1))).createSyncAccessHandle({ mode: 'readwrite-unsafe' });
  } catch {
    self.postMessage({ type: 'ended', started: false });
    return;
  }
  self.postMessage({ type: 'started' });
  let copied = false;
  const reader = file.stream().getReader({ mode: 'byob' });
  try {
    let buffer = new ArrayBuffer(PIECE);
    for (let at = 0; !stopped;) {
      const { done, value } = await reader.read(new Uint8Array(buffer));
      if (done) {
        copied = at === file.size;
        break;
      }
      for (let put = 0; put < value.length;) put += handle.write(value.subarray(put), { at: at + put });
      at += value.length;
      buffer = value.buffer;
    }
  } catch { /* marked below */ }
  if (!copied) {
    reader.cancel().catch(() => {});
    try {
      handle.truncate(file.size + 1);
    } catch {
      handle.truncate(0);
    }
  }
  handle.flush();
  handle.close();
  self.postMessage({ type: 'ended', started: true });
}

self.onmessage = ({ data }) => {
  if (data.type === 'stop') {
    stopped = true;
    return;
  }
  stopped = false;
  copy(data);
};
