// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The page's staging folder (web/site/staging.js) in node, on a stand-in
// for the module's file system: a file's .zip checksum is taken as it is
// written, and only a file written in order has one; any other is read
// again for it by the worker.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import zlib from 'node:zlib';

const site = path.join(path.dirname(new URL(import.meta.url).pathname), '../../web/site');
const context = vm.createContext({ performance, Uint8Array, Int8Array, Uint32Array, DataView, Blob, TextEncoder, Date, Math, Error });
for (const file of ['zip.js', 'staging.js']) vm.runInContext(fs.readFileSync(path.join(site, file), 'utf8'), context, { filename: file });
const { Staging, zipCrc32 } = vm.runInContext('({ Staging, zipCrc32 })', context);

const FILE_MODE = 0o100000 | 0o644;
let nodes = 0;
const FS = {
  createNode: (parent, name, mode) => ({ parent, name, mode, id: ++nodes }),
  isDir: (mode) => (mode & 0o170000) === 0o040000,
  isFile: (mode) => (mode & 0o170000) === 0o100000,
  ErrnoError: class extends Error {},
};

// A staged file written as `steps` say: [position, bytes] writes (from a
// signed view of one buffer, as the module's memory is passed) and
// ['truncate', size].
function staged(steps, { checksums = true } = {}) {
  const staging = new Staging(FS, null, checksums ? (crc, bytes) => zipCrc32(crc, new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.length)) : null);
  const root = staging.type().mount();
  const node = staging.node_ops.mknod(root, 'N1.NMR', FILE_MODE);
  const heap = new Int8Array(1 << 16);
  for (const [at, bytes] of steps) {
    if (at === 'truncate') {
      staging.node_ops.setattr(node, { size: bytes });
      continue;
    }
    heap.set(new Int8Array(Uint8Array.from(bytes).buffer), 100);
    staging.stream_ops.write({ node }, heap, 100, bytes.length, at);
  }
  const contents = new Uint8Array(staging.size(node));
  staging.stream_ops.read({ node }, contents, 0, contents.length, 0);
  return { crc: staging.checksumOf(node), contents };
}

test('a file written in order has the checksum of its bytes; one written otherwise has none', () => {
  const head = [0x4b, 0x32, 0xff, 0x80];  // bytes past 0x7f, which a signed view holds negative
  const stream = Array.from({ length: 3000 }, (_, i) => (i * 37) & 0xff);
  const cases = [
    ['in pieces, one after another', [[0, head], [4, stream], [3004, [0xfe]]], true],
    ['empty', [], true],
    ['written again from the start after emptying it', [[0, stream], ['truncate', 0], [0, head]], true],
    ['its head written again afterwards', [[0, head], [4, stream], [0, [0x4b, 0x33]]], false],
    ['with a gap', [[0, head], [10, stream]], false],
    ['cut short', [[0, head], [4, stream], ['truncate', 100]], false],
    ['lengthened with zeros', [[0, head], ['truncate', 100]], false],
  ];
  for (const [name, steps, known] of cases) {
    const { crc, contents } = staged(steps);
    assert.equal(crc, known ? zlib.crc32(contents) : null, name);
  }
  assert.equal(staged([[0, head]], { checksums: false }).crc, null, 'no checksums asked for');
});
