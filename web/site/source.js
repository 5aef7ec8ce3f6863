// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The source folder of a run as a read-only file system for the engine's
// module. Its files are File objects (chosen or dropped files) or file
// handles of the File System Access API, which refresh() turns into File
// objects just before the engine reads them, so that a run reads each file
// as it is when its turn comes. A file that cannot be read then is one the
// engine cannot open; a file that changes while it is read is one that
// changed under the engine (its modification time moves).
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
    this.bigTurn = -Infinity;    // when the last big file's turn came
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
        node.ahead = null;
        if (!node.failure && node.early) {
          node.ahead = { at: 0, bytes: node.early };  // read before its turn
        } else if (!node.failure && node.file.size > 0) {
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
  // read of it a moment ago, else its handle's file now.
  async refresh(name) {
    const node = this.nodeOf(name);
    if (!node || !node.entry) return;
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
  }

  // Why `name` could not be read, or '' when nothing is known against it.
  reasonFor(name) {
    const node = this.nodeOf(name);
    return node && node.failure ? node.failure.reason : '';
  }
}
