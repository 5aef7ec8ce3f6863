// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The staging folder of a run: a file system for the engine's module where
// converted files wait to be delivered. A file is kept in memory while it
// is small; one that grows past SPILL_BYTES moves to a file of the origin's
// private file system, written through a synchronous access handle, so that
// a converted song never has to fit in memory. Opening such a handle is
// asynchronous and the engine is not, so prepare() readies blank files
// between two entries; a file that spills takes one of them, and a spilled
// file once delivered gives its handle back for the next.
// Without a private file system (folder null) every file stays in memory.
//
// Where it is asked to, it takes each file's checksum as the file is
// written: written in order, as the engine writes, a file's checksum is
// known when it is complete, and it need not be read again.
'use strict';

// Error numbers of the module's C library.
const ENOENT = 44;
const EEXIST = 20;
const ENOSPC = 51;
const EPERM = 63;
const ENOTEMPTY = 55;
const EINVAL = 28;
const SEEK_CUR = 1;
const SEEK_END = 2;
const BLOCK = 4096;  // the block size that stat reports
const DIR_MODE = 0o040000 | 0o777;  // a folder that all may read and write
// A file that grows past this many bytes goes to disk.
const SPILL_BYTES = 8 << 20;
// Writes to disk that follow one another are gathered up to this many
// bytes before they reach the file: each write through a handle costs.
const WRITE_BEHIND = 4 << 20;

class Staging {
  // `folder`: a folder of the private file system that this run alone
  // uses, or null. `checksum(crc, bytes)`: continues a checksum with bytes
  // written, or null to take none.
  constructor(FS, folder, checksum = null) {
    this.FS = FS;
    this.folder = folder;
    this.checksum = checksum;
    this.spare = [];      // blank files with open handles, ready to be taken
    this.discarded = [];  // files to remove from `folder`
    this.made = 0;
    this.writeMs = 0;     // time spent writing to disk, for the run's measurements
  }

  static available() {
    return typeof FileSystemFileHandle !== 'undefined' && 'createSyncAccessHandle' in FileSystemFileHandle.prototype;
  }

  // Readies `count` blank files and removes the discarded ones.
  async prepare(count) {
    if (!this.folder) return;
    for (const name of this.discarded.splice(0)) await this.folder.removeEntry(name);
    while (this.spare.length < count) {
      const name = `file-${++this.made}`;
      const handle = await (await this.folder.getFileHandle(name, { create: true })).createSyncAccessHandle();
      this.spare.push({ name, handle });
    }
  }

  // Closes every handle; the blank files go with the next prepare().
  close() {
    for (const slot of this.spare.splice(0)) {
      slot.handle.close();
      this.discarded.push(slot.name);
    }
  }

  // Moves a file from memory to a blank file on disk.
  spill(node) {
    const slot = this.spare.shift();
    if (!slot) throw new this.FS.ErrnoError(ENOSPC);  // more than readied for one entry
    slot.handle.truncate(0);
    node.slot = slot;
    this.write(slot, node.data.bytes.subarray(0, node.data.size), 0);
    node.data = null;
  }

  // Writes what a file's slot has gathered. A full origin quota is the
  // engine's "no space left".
  flush(slot) {
    const pending = slot.pending;
    if (!pending || pending.length === 0) return;
    try {
      this.write(slot, pending.bytes.subarray(0, pending.length), pending.at);
    } finally {
      pending.length = 0;
    }
  }

  write(slot, bytes, at) {
    const started = performance.now();
    try {
      for (let done = 0; done < bytes.length;) done += slot.handle.write(bytes.subarray(done), { at: at + done });
    } catch (e) {
      throw new this.FS.ErrnoError(ENOSPC);
    } finally {
      this.writeMs += performance.now() - started;
    }
  }

  size(node) {
    if (!node.slot) return node.data.size;
    this.flush(node.slot);
    return node.slot.handle.getSize();
  }

  // Continues a file's checksum with `bytes`, written at `position`. Only
  // a write where the last one ended keeps it; after any other the file's
  // checksum is not known.
  summed(node, bytes, position) {
    const sum = node.sum;
    if (!sum) return;
    if (position !== sum.at) {
      node.sum = null;
      return;
    }
    sum.crc = this.checksum(sum.crc, bytes);
    sum.at += bytes.length;
  }

  // The checksum of a staged file as it stands, or null when it was not
  // written in order.
  checksumOf(node) {
    return node.sum && node.sum.at === this.size(node) ? node.sum.crc : null;
  }

  // Whether a staged file is on disk (and keep() can hand it on).
  onDisk(node) {
    return Boolean(node.slot);
  }

  // Closes a file's handle and answers its name in `folder`, where it stays
  // when the file is then unlinked.
  keep(node) {
    this.flush(node.slot);
    node.slot.handle.close();
    node.slot.closed = true;
    return node.slot.name;
  }

  // A file's disk space is given back: its handle serves the next spill.
  discard(node) {
    if (!node.slot || node.slot.closed) return;
    node.slot.pending = null;
    this.spare.push(node.slot);
    node.slot = null;
  }

  // The file system type to mount; `this` serves every node.
  type() {
    const staging = this;
    const FS = this.FS;
    const error = (code) => new FS.ErrnoError(code);
    const node_ops = {
      getattr(node) {
        const size = FS.isDir(node.mode) ? BLOCK : staging.size(node);
        const time = new Date(node.timestamp);
        return {
          dev: 1, ino: node.id, mode: node.mode, nlink: 1, uid: 0, gid: 0, rdev: 0, size,
          atime: time, mtime: time, ctime: time, blksize: BLOCK, blocks: Math.ceil(size / BLOCK),
        };
      },
      setattr(node, attr) {
        if (attr.mode !== undefined) node.mode = attr.mode;
        if (attr.timestamp !== undefined) node.timestamp = attr.timestamp;
        if (attr.size === undefined || FS.isDir(node.mode)) return;
        if (node.sum && attr.size !== node.sum.at) node.sum = attr.size === 0 ? { at: 0, crc: 0 } : null;
        if (node.slot) {
          staging.flush(node.slot);
          node.slot.handle.truncate(attr.size);
        } else {
          staging.reserve(node, attr.size);
          node.data.bytes.fill(0, Math.min(attr.size, node.data.size), attr.size);
          node.data.size = attr.size;
        }
      },
      lookup() {
        throw error(ENOENT);
      },
      mknod(parent, name, mode) {
        if (!FS.isDir(mode) && !FS.isFile(mode)) throw error(EPERM);
        if (name in parent.contents) throw error(EEXIST);
        const node = staging.createNode(parent, name, mode);
        if (FS.isFile(mode)) {
          node.data = { bytes: new Uint8Array(0), size: 0 };
          if (staging.checksum) node.sum = { at: 0, crc: 0 };
        }
        return node;
      },
      rename(node, newDir, newName) {
        const replaced = newDir.contents[newName];
        if (replaced && FS.isDir(replaced.mode) && Object.keys(replaced.contents).length > 0) throw error(ENOTEMPTY);
        if (replaced) staging.discard(replaced);
        delete node.parent.contents[node.name];
        node.name = newName;
        newDir.contents[newName] = node;
        node.parent = newDir;
      },
      unlink(parent, name) {
        staging.discard(parent.contents[name]);
        delete parent.contents[name];
      },
      rmdir(parent, name) {
        if (Object.keys(parent.contents[name].contents).length > 0) throw error(ENOTEMPTY);
        delete parent.contents[name];
      },
      readdir(node) {
        return ['.', '..', ...Object.keys(node.contents)];
      },
      symlink() {
        throw error(EPERM);
      },
    };
    const stream_ops = {
      read(stream, buffer, offset, length, position) {
        const node = stream.node;
        if (node.slot) {
          staging.flush(node.slot);
          return node.slot.handle.read(buffer.subarray(offset, offset + length), { at: position });
        }
        const bytes = node.data.bytes.subarray(Math.min(position, node.data.size), Math.min(position + length, node.data.size));
        buffer.set(bytes, offset);
        return bytes.length;
      },
      write(stream, buffer, offset, length, position) {
        const node = stream.node;
        const bytes = buffer.subarray(offset, offset + length);
        staging.store(node, bytes, position);
        staging.summed(node, bytes, position);
        return length;
      },
      close(stream) {
        const slot = stream.node.slot;
        if (!slot || slot.closed) return;
        staging.flush(slot);
        slot.pending = null;
      },
      llseek(stream, offset, whence) {
        let position = offset;
        if (whence === SEEK_CUR) position += stream.position;
        if (whence === SEEK_END && FS.isFile(stream.node.mode)) position += staging.size(stream.node);
        if (position < 0) throw error(EINVAL);
        return position;
      },
    };
    this.node_ops = node_ops;
    this.stream_ops = stream_ops;
    return { mount: () => staging.createNode(null, '/', DIR_MODE) };
  }

  // Writes `bytes` into a staged file at `position`: in memory while the
  // file is small, else gathered and written to its file on disk.
  store(node, bytes, position) {
    if (!node.slot) {
      if (position + bytes.length <= SPILL_BYTES || !this.folder) {
        this.reserve(node, position + bytes.length);
        node.data.bytes.set(bytes, position);
        node.data.size = Math.max(node.data.size, position + bytes.length);
        return;
      }
      this.spill(node);
    }
    const { slot } = node;
    let pending = slot.pending;
    if (pending && pending.length > 0 && (position !== pending.at + pending.length || pending.length + bytes.length > WRITE_BEHIND)) {
      this.flush(slot);
    }
    if (bytes.length >= WRITE_BEHIND) {
      this.write(slot, bytes, position);
      return;
    }
    if (!pending) pending = slot.pending = { at: 0, bytes: new Uint8Array(WRITE_BEHIND), length: 0 };
    if (pending.length === 0) pending.at = position;
    pending.bytes.set(bytes, pending.length);
    pending.length += bytes.length;
  }

  // Room in memory for `size` bytes of a file, grown by doubling.
  reserve(node, size) {
    const data = node.data;
    if (size <= data.bytes.length) return;
    const grown = new Uint8Array(Math.max(size, Math.min(data.bytes.length * 2, Math.max(SPILL_BYTES, size))));
    grown.set(data.bytes.subarray(0, data.size));
    data.bytes = grown;
  }

  createNode(parent, name, mode) {
    const node = this.FS.createNode(parent, name, mode, 0);
    node.node_ops = this.node_ops;
    node.stream_ops = this.stream_ops;
    node.timestamp = Date.now();
    node.contents = {};
    node.slot = null;
    if (parent) parent.contents[name] = node;
    return node;
  }

  // Reads a staged file in pieces of `piece` bytes: each piece is valid
  // until the next is asked for.
  * pieces(path, piece) {
    const node = this.FS.lookupPath(path).node;
    if (!node.slot) {
      for (let at = 0; at < node.data.size; at += piece) yield node.data.bytes.subarray(at, Math.min(at + piece, node.data.size));
      return;
    }
    const { slot } = node;
    this.flush(slot);
    const size = slot.handle.getSize();
    const buffer = new Uint8Array(Math.min(piece, size));
    for (let at = 0; at < size; at += piece) {
      const bytes = buffer.subarray(0, Math.min(piece, size - at));
      slot.handle.read(bytes, { at });
      yield bytes;
    }
  }

  // A staged file in memory, as a Blob of its bytes.
  blobOf(node) {
    return new Blob([node.data.bytes.subarray(0, node.data.size)]);
  }
}
