// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The source folder of a run as a read-only file system for the engine's
// module. Its files are File objects (chosen or dropped files) or file
// handles of the File System Access API, which refresh() turns into File
// objects just before the engine reads them, so that a run reads each file
// as it is when its turn comes. A file that cannot be read then is one the
// engine cannot open; a file that changes while it is read is one that
// changed under the engine (its modification time moves).
//
// A big file is read fastest as a stream, which the engine, reading
// synchronously, cannot use: at its turn it is copied as a stream into a
// file of the run's own in the private file system, and the engine reads
// the copy through a synchronous access handle, straight into its memory.
// Where the copy cannot be made the engine reads the file itself.
'use strict';

const SOURCE_ERRORS = { ENOENT: 44, EACCES: 2, EIO: 29, EISDIR: 31, EPERM: 63 };
const SOURCE_DIR_MODE = 0o040000 | 0o555;
const SOURCE_FILE_MODE = 0o100000 | 0o444;
const SOURCE_BLOCK = 4096;
// A read asks the browser for at least this many bytes and keeps what the
// engine has not yet asked for: each read of a Blob costs a round trip.
const SOURCE_READ_AHEAD = 4 << 20;
// Small files (of at most this many bytes) are read before their turn,
// several at once, so that their round trips overlap the conversion of those
// before them. One read before a big file's turn is read again at its own,
// as it is then: a big song takes long, and what was read before it would
// no longer be what the file is when its turn comes.
const PREFETCH_BYTES = 1 << 20;
// Files of more than this many bytes are copied before they are read, in
// pieces of COPY_PIECE bytes, into the file COPY_NAME of the copies' folder.
const COPY_BYTES = 16 << 20;
const COPY_PIECE = 8 << 20;
const COPY_NAME = 'source-copy';
// A copy that has not grown for this long (ms) is given up, and the file
// itself is read from there on.
const COPY_STALL_MS = 30_000;

// The copier worker (copier.js) of a run: one copy at a time.
class Copier {
  constructor() {
    this.worker = new Worker('copier.js');
    this.onMessage = () => {};
    this.worker.onmessage = ({ data }) => this.onMessage(data);
    // A copier that cannot run ends every copy unstarted.
    this.broken = false;
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.broken = true;
      this.onMessage({ type: 'ended', started: false });
    };
    this.ended = Promise.resolve();
  }

  // Starts copying `file` into the file at `path` of the private file
  // system; answers whether the copier opened the copy beside the reader.
  start(file, path) {
    if (this.broken) return Promise.resolve(false);
    let started;
    const answer = new Promise((resolve) => { started = resolve; });
    this.ended = new Promise((ended) => {
      this.onMessage = (data) => {
        if (data.type === 'started') {
          started(true);
        } else {
          started(false);
          ended();
        }
      };
    });
    this.worker.postMessage({ file, path });
    return answer;
  }

  // Stops the copy under way, if any; answers when it has ended.
  stop() {
    this.worker.postMessage({ type: 'stop' });
    return this.ended;
  }

  close() {
    this.worker.terminate();
  }
}

// Why a file could not be read, in the words the system's own messages use
// where there are such words, and the error number the engine is given.
function sourceFailure(error) {
  switch (error && error.name) {
    case 'NotFoundError':
      return { errno: SOURCE_ERRORS.ENOENT, reason: 'No such file or directory' };
    case 'NotAllowedError':
    case 'SecurityError':
      return { errno: SOURCE_ERRORS.EACCES, reason: 'Permission denied' };
    case 'TypeMismatchError':
      return { errno: SOURCE_ERRORS.EISDIR, reason: 'Is a directory' };
    case 'NotReadableError':
      return { errno: SOURCE_ERRORS.EIO, reason: 'the file was changed or removed after it was chosen' };
    default:
      return { errno: SOURCE_ERRORS.EIO, reason: 'Input/output error' };
  }
}

class SourceFiles {
  // `folder`: { files: Map name -> File | FileSystemFileHandle,
  //             folders: Map name -> anything }
  constructor(FS, folder) {
    this.FS = FS;
    this.folder = folder;
    this.reader = new FileReaderSync();
    this.root = null;
    this.readMs = 0;  // time spent reading, for the run's measurements
    this.stopped = () => false;  // whether the run was cancelled (set by the run)
    this.wait = () => {};        // waits a moment, hearing a cancel (set by the run)
    this.bigTurn = -Infinity;    // when the last big file's turn came
    this.copies = null;          // where big files are copied (useCopies)
  }

  // Copies big files into `folder`, at `path` in the private file system,
  // from now on; closeCopies() ends it.
  async useCopies(folder, path) {
    const handle = await (await folder.getFileHandle(COPY_NAME, { create: true })).createSyncAccessHandle({ mode: 'readwrite-unsafe' });
    // The copier is started with the first big file.
    this.copies = { folder, handle, copier: undefined, path: [...path, COPY_NAME], node: null };
  }

  async closeCopies() {
    const copies = this.copies;
    if (!copies) return;
    this.copies = null;
    if (copies.node) copies.node.copy = null;
    if (copies.copier) {
      await copies.copier.stop();
      copies.copier.close();
    }
    copies.handle.close();
    await copies.folder.removeEntry(COPY_NAME).catch(() => {});
  }

  // Copies a big file about to be read: beside the reads, by the copier,
  // where the browser lets two handles share the copy; else whole, before
  // it is read (unless `cancelled()` says the run was cancelled meanwhile).
  async copyBig(node, cancelled) {
    const copies = this.copies;
    if (copies.node) copies.node.copy = null;  // its copy is overwritten
    copies.node = null;
    if (copies.copier === undefined) {
      try {
        copies.copier = new Copier();
      } catch {
        copies.copier = null;  // copied before it is read
      }
    }
    if (copies.copier) await copies.copier.stop();
    copies.handle.truncate(0);
    const size = node.file.size;
    if (copies.copier && await copies.copier.start(node.file, copies.path)) {
      node.copy = { handle: copies.handle, size, seen: 0, growing: true };
    } else {
      if (copies.copier) copies.copier.close();
      copies.copier = null;
      if (!await this.copyWhole(node, cancelled)) return;
      node.copy = { handle: copies.handle, size, seen: size, growing: false };
    }
    copies.node = node;
  }

  // Copies a file whole: answers whether it did. A file the browser cannot
  // read is that file's failure; a copy that cannot be written (the
  // origin's storage is full) is given up, and the file itself is read.
  async copyWhole(node, cancelled) {
    const { handle } = this.copies;
    const reader = node.file.stream().getReader({ mode: 'byob' });
    let buffer = new ArrayBuffer(COPY_PIECE);
    let at = 0;
    try {
      for (;;) {
        if (cancelled()) return false;
        const { done, value } = await reader.read(new Uint8Array(buffer));
        if (done) return true;
        try {
          for (let put = 0; put < value.length;) put += handle.write(value.subarray(put), { at: at + put });
        } catch {
          handle.truncate(0);
          return false;
        }
        at += value.length;
        buffer = value.buffer;
      }
    } catch (e) {
      node.failure = sourceFailure(e);
      return false;
    } finally {
      reader.cancel().catch(() => {});
    }
  }

  // Whether the copy of `node` holds its bytes up to `end`, waiting while
  // the copier is at it; false when it never will (the copy failed, or
  // stalled) or the run is cancelled meanwhile.
  grown(node, end) {
    const copy = node.copy;
    let grew = performance.now();
    for (;;) {
      const size = copy.handle.getSize();
      if (size > copy.size || size < copy.seen) return false;  // marked as failed
      if (size >= end) return true;
      if (size > copy.seen) {
        copy.seen = size;
        grew = performance.now();
      }
      if (!copy.growing || performance.now() - grew > COPY_STALL_MS || this.stopped()) return false;
      this.wait();
    }
  }

  // The file system type to mount; `this` serves every node.
  type() {
    const source = this;
    const FS = this.FS;
    const error = (code) => new FS.ErrnoError(code);
    this.node_ops = {
      getattr(node) {
        const file = node.file;
        const size = FS.isDir(node.mode) ? SOURCE_BLOCK : (file ? file.size : 0);
        // A file that changed while it was read shows a later time.
        const time = new Date((file ? file.lastModified : 0) + (node.changed ? 1 : 0));
        return {
          dev: 2, ino: node.id, mode: node.mode, nlink: 1, uid: 0, gid: 0, rdev: 0, size,
          atime: time, mtime: time, ctime: time, blksize: SOURCE_BLOCK, blocks: Math.ceil(size / SOURCE_BLOCK),
        };
      },
      setattr() {
        throw error(SOURCE_ERRORS.EPERM);
      },
      lookup() {
        throw error(SOURCE_ERRORS.ENOENT);
      },
      readdir(node) {
        return ['.', '..', ...Object.keys(node.contents)];
      },
    };
    this.stream_ops = {
      open(stream) {
        const node = stream.node;
        if (FS.isDir(node.mode)) return;
        if (!node.file && !node.failure) node.failure = { errno: SOURCE_ERRORS.EIO, reason: 'Input/output error' };
        // A chosen file that changed since it was chosen can no longer be
        // read: found out here, where the engine can say so for this file.
        // The bytes read serve the engine's first reads.
        // A file copied at its turn is read from its copy, once the copy
        // has its first bytes; a copy that failed leaves it to this read.
        node.ahead = null;
        if (node.copy && !source.grown(node, Math.min(node.file.size, SOURCE_READ_AHEAD))) node.copy = null;
        if (!node.failure && node.early) {
          node.ahead = { at: 0, bytes: node.early };  // read before its turn
        } else if (!node.failure && !node.copy && node.file.size > 0) {
          const started = performance.now();
          try {
            const end = Math.min(node.file.size, SOURCE_READ_AHEAD);
            node.ahead = { at: 0, bytes: new Uint8Array(source.reader.readAsArrayBuffer(node.file.slice(0, end))) };
          } catch (e) {
            node.failure = sourceFailure(e);
          }
          source.readMs += performance.now() - started;
        }
        node.early = null;
        if (node.failure) throw error(node.failure.errno);
      },
      close(stream) {
        stream.node.ahead = null;
      },
      read(stream, buffer, offset, length, position) {
        const node = stream.node;
        if (position >= node.file.size) return 0;
        // A run cancelled in the middle of a file reads no further: asking
        // stopped() has asked the engine to stop, which it does before it
        // uses what this read gives, and leaves the file unwritten.
        if (source.stopped()) {
          node.changed = true;
          return 0;
        }
        const started = performance.now();
        if (node.copy && !source.grown(node, Math.min(node.file.size, position + length))) {
          if (source.stopped()) {
            node.changed = true;
            return 0;
          }
          node.copy = null;  // the file itself is read from here on
        }
        if (node.copy) {
          const got = node.copy.handle.read(buffer.subarray(offset, offset + Math.min(length, node.file.size - position)), { at: position });
          source.readMs += performance.now() - started;
          return got;
        }
        try {
          let ahead = node.ahead;
          if (!ahead || position < ahead.at || position + Math.min(length, node.file.size - position) > ahead.at + ahead.bytes.length) {
            const end = Math.min(node.file.size, position + Math.max(length, SOURCE_READ_AHEAD));
            ahead = node.ahead = { at: position, bytes: new Uint8Array(source.reader.readAsArrayBuffer(node.file.slice(position, end))) };
          }
          const bytes = ahead.bytes.subarray(position - ahead.at, Math.min(position - ahead.at + length, ahead.bytes.length));
          buffer.set(bytes, offset);
          source.readMs += performance.now() - started;
          return bytes.length;
        } catch (e) {
          node.failure = sourceFailure(e);
          node.changed = true;
          return 0;
        }
      },
      llseek(stream, offset, whence) {
        let position = offset;
        if (whence === 1) position += stream.position;
        if (whence === 2 && stream.node.file) position += stream.node.file.size;
        if (position < 0) throw error(28);
        return position;
      },
    };
    return {
      mount: () => {
        source.root = source.createNode(null, '/', SOURCE_DIR_MODE);
        for (const name of source.folder.folders.keys()) source.createNode(source.root, name, SOURCE_DIR_MODE);
        for (const [name, entry] of source.folder.files) {
          const node = source.createNode(source.root, name, SOURCE_FILE_MODE);
          node.entry = entry;
          node.file = entry instanceof Blob ? entry : null;
        }
        return source.root;
      },
    };
  }

  createNode(parent, name, mode) {
    const node = this.FS.createNode(parent, name, mode, 0);
    node.node_ops = this.node_ops;
    node.stream_ops = this.stream_ops;
    node.contents = {};
    if (parent) parent.contents[name] = node;
    return node;
  }

  nodeOf(name) {
    return this.root && Object.prototype.hasOwnProperty.call(this.root.contents, name) ? this.root.contents[name] : null;
  }

  // Starts reading the files `names` (the next ones of the run) if they are
  // small, each once.
  prefetch(names) {
    for (const name of names) {
      const node = this.nodeOf(name);
      if (!node || !node.entry || node.prefetch) continue;
      const started = performance.now();
      node.prefetch = (async () => {
        const file = node.entry instanceof Blob ? node.entry : await node.entry.getFile();
        const bytes = file.size <= PREFETCH_BYTES ? new Uint8Array(await file.arrayBuffer()) : null;
        return { file, bytes, started };
      })();
      node.prefetch.catch(() => {});  // read again at its turn
    }
  }

  // Reads a file's present state just before the engine opens it: what was
  // read of it a moment ago, else its handle's file now; a big file is
  // copied (unless `cancelled()` says the run is cancelled meanwhile).
  async refresh(name, cancelled) {
    const node = this.nodeOf(name);
    if (!node || !node.entry) return;
    node.copy = null;
    const prefetched = node.prefetch;
    node.prefetch = null;
    node.early = null;
    if (prefetched) {
      try {
        const { file, bytes, started } = await prefetched;
        if (started > this.bigTurn) {
          node.file = file;
          node.early = bytes;
          node.failure = null;
        }
      } catch { /* read again, as it is now */ }
    }
    if (!node.early) {
      try {
        if (!(node.entry instanceof Blob)) node.file = await node.entry.getFile();
        node.failure = null;
      } catch (e) {
        node.failure = sourceFailure(e);
      }
    }
    if (node.file && node.file.size > PREFETCH_BYTES) this.bigTurn = performance.now();
    if (this.copies && !node.failure && node.file && node.file.size > COPY_BYTES) await this.copyBig(node, cancelled);
  }

  // Why `name` could not be read, or '' when nothing is known against it.
  reasonFor(name) {
    const node = this.nodeOf(name);
    return node && node.failure ? node.failure.reason : '';
  }
}
