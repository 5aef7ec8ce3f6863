// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The destination folder of a folder-way run: a file system for the
// engine's module whose files live in the origin's private file system and
// are written through synchronous access handles, so a converted file never
// has to fit in memory. Opening such a handle is asynchronous and the engine
// is not, so prepare() readies blank files between two entries and a file
// that the engine creates takes one of them.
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

class OpfsStaging {
  // `folder`: a folder of the private file system that this run alone uses.
  constructor(FS, folder) {
    this.FS = FS;
    this.folder = folder;
    this.spare = [];      // blank files with open handles, ready to be taken
    this.discarded = [];  // files to remove from `folder`
    this.made = 0;
  }

  static available() {
    return typeof FileSystemFileHandle !== 'undefined' && 'createSyncAccessHandle' in FileSystemFileHandle.prototype;
  }

  // Readies `count` blank files and removes the discarded ones.
  async prepare(count) {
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

  // Closes a file's handle and answers its name in `folder`, where it stays
  // when the file is then unlinked.
  keep(node) {
    node.slot.handle.close();
    node.slot.closed = true;
    return node.slot.name;
  }

  discard(node) {
    if (!node.slot || node.slot.closed) return;
    node.slot.handle.close();
    node.slot.closed = true;
    this.discarded.push(node.slot.name);
  }

  // The file system type to mount; `this` serves every node.
  type() {
    const staging = this;
    const FS = this.FS;
    const error = (code) => new FS.ErrnoError(code);
    const node_ops = {
      getattr(node) {
        const size = FS.isDir(node.mode) ? BLOCK : node.slot.handle.getSize();
        const time = new Date(node.timestamp);
        return {
          dev: 1, ino: node.id, mode: node.mode, nlink: 1, uid: 0, gid: 0, rdev: 0, size,
          atime: time, mtime: time, ctime: time, blksize: BLOCK, blocks: Math.ceil(size / BLOCK),
        };
      },
      setattr(node, attr) {
        if (attr.mode !== undefined) node.mode = attr.mode;
        if (attr.timestamp !== undefined) node.timestamp = attr.timestamp;
        if (attr.size !== undefined && !FS.isDir(node.mode)) node.slot.handle.truncate(attr.size);
      },
      lookup() {
        throw error(ENOENT);
      },
      mknod(parent, name, mode) {
        if (!FS.isDir(mode) && !FS.isFile(mode)) throw error(EPERM);
        if (name in parent.contents) throw error(EEXIST);
        let slot = null;
        if (FS.isFile(mode)) {
          slot = staging.spare.shift();
          if (!slot) throw error(ENOSPC);  // more files than readied for one entry
          slot.handle.truncate(0);
        }
        return staging.createNode(parent, name, mode, slot);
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
        return stream.node.slot.handle.read(buffer.subarray(offset, offset + length), { at: position });
      },
      write(stream, buffer, offset, length, position) {
        try {
          return stream.node.slot.handle.write(buffer.subarray(offset, offset + length), { at: position });
        } catch (e) {
          throw error(ENOSPC);  // the origin's storage quota is used up
        }
      },
      llseek(stream, offset, whence) {
        let position = offset;
        if (whence === SEEK_CUR) position += stream.position;
        if (whence === SEEK_END && FS.isFile(stream.node.mode)) position += stream.node.slot.handle.getSize();
        if (position < 0) throw error(EINVAL);
        return position;
      },
    };
    this.node_ops = node_ops;
    this.stream_ops = stream_ops;
    return { mount: () => staging.createNode(null, '/', DIR_MODE, null) };
  }

  createNode(parent, name, mode, slot) {
    const node = this.FS.createNode(parent, name, mode, 0);
    node.node_ops = this.node_ops;
    node.stream_ops = this.stream_ops;
    node.timestamp = Date.now();
    node.contents = {};
    node.slot = slot;
    if (parent) parent.contents[name] = node;
    return node;
  }

  // Reads a staged file in pieces of `piece` bytes, into one buffer: each
  // piece is valid until the next is asked for.
  *pieces(path, piece) {
    const { handle } = this.FS.lookupPath(path).node.slot;
    const size = handle.getSize();
    const buffer = new Uint8Array(Math.min(piece, size));
    for (let at = 0; at < size; at += piece) {
      const bytes = buffer.subarray(0, Math.min(piece, size - at));
      handle.read(bytes, { at });
      yield bytes;
    }
  }
}
