// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The page's worker: runs the conversion engine (k2n.wasm) off the page's
// thread. Sources are mounted read-only and read in pieces as the engine
// asks for them; the engine writes into a staging folder. In the folder way
// that folder lives in the origin's private file system (staging.js) and
// each finished file is moved from there to the chosen folder, in pieces,
// before the next entry is converted; in the zip way it is in memory and
// the files stay until the run ends and are zipped.
'use strict';
importScripts('k2n.js', 'fflate.js', 'staging.js');

// Blank staging files readied before each entry: one entry writes one.
const SPARE_FILES = 2;
// The folder of the private file system under which runs stage their files.
const STAGING_HOME = 'k2n-staging';
// Where the module's file system holds the pieces of a run.
const PROBE = '/probe';
const SOURCE = '/source';
const STAGE = '/stage';
// A hidden file that makes an empty subfolder of the source appear in the
// engine's listing (hidden names are not listed themselves).
const FOLDER_MARK = '.k2n-folder';
// The folder made on a destination that has no instruments' folder.
const NEW_INSTRUMENT_FOLDER = 'Tavorn';
// What k2n_entry_kind answers for an entry that is not converted.
const ENTRY_OTHER = 0;
// Prefix of the hidden names that files are written under.
const HIDDEN_PREFIX = '.k2n-';
// Files are moved to the destination in pieces of this many bytes.
const MOVE_PIECE = 8 << 20;

let cancelled = false;
let probes = 0;  // folders made for instrumentFolder

function post(type, fields = {}) {
  self.postMessage({ type, ...fields });
}

// A folder as the worker sees it: its files (File objects, or file handles
// of the File System Access API) and its subfolders (the same, or handles).
async function readHandle(dir) {
  const folder = { files: new Map(), folders: new Map() };
  for await (const [name, handle] of dir.entries()) {
    if (handle.kind === 'file') folder.files.set(name, handle);
    else folder.folders.set(name, handle);
  }
  return folder;
}

async function openFolder(folder) {
  return folder.files ? folder : readHandle(folder);
}

async function fileOf(entry) {
  return entry instanceof Blob ? entry : entry.getFile();
}

// The name of the instruments' folder among `folder`'s subfolders, as the
// engine finds it, or '' when there is none.
function instrumentFolder(module, folder) {
  const FS = module.FS;
  const probe = `${PROBE}${++probes}`;
  FS.mkdir(probe);
  for (const name of folder.folders.keys()) FS.mkdir(`${probe}/${name}`);
  let found = '';
  module.k2n.answer = (text) => { found = text; };
  module.ccall('k2n_instrument_folder', null, ['string'], [probe]);
  return found;
}

// Mounts the files and subfolders of `folder` read-only at SOURCE.
async function mountSource(module, folder) {
  const blobs = [];
  for (const [name, entry] of folder.files) blobs.push({ name, data: await fileOf(entry) });
  for (const name of folder.folders.keys()) blobs.push({ name: `${name}/${FOLDER_MARK}`, data: new Blob([]) });
  module.FS.mkdir(SOURCE);
  module.FS.mount(module.FS.filesystems.WORKERFS, { blobs }, SOURCE);
}

// The finished files in the staging folder (hidden ones are being written).
function stagedFiles(FS) {
  return FS.readdir(STAGE).filter((name) => !name.startsWith('.'));
}

function stagedBytes(FS) {
  return stagedFiles(FS).reduce((sum, name) => sum + FS.stat(`${STAGE}/${name}`).size, 0);
}

// A staged file in memory, in pieces of `piece` bytes.
function* memoryPieces(FS, path, piece) {
  const node = FS.lookupPath(path).node;
  for (let at = 0; at < node.usedBytes; at += piece) yield node.contents.subarray(at, Math.min(at + piece, node.usedBytes));
}

// Writes a staged file into `dir` and removes it from staging. It is
// written under a hidden name and moved over its own name when complete, so
// that the name shows a file only when it is whole; a cancel removes it.
async function moveToFolder(FS, staging, name, dir) {
  const path = `${STAGE}/${name}`;
  const pieces = staging ? staging.pieces(path, MOVE_PIECE) : memoryPieces(FS, path, MOVE_PIECE);
  const temporary = `${HIDDEN_PREFIX}${crypto.randomUUID()}`;
  const handle = await dir.getFileHandle(temporary, { create: true });
  try {
    const writable = await handle.createWritable();
    try {
      for await (const piece of pieces) {
        if (cancelled) throw new Error('cancelled');
        await writable.write(piece);
      }
    } catch (error) {
      await writable.abort();
      throw error;
    }
    await writable.close();
    if (cancelled) throw new Error('cancelled');
    await handle.move(name);
  } catch (error) {
    await dir.removeEntry(temporary).catch(() => {});
    throw error;
  }
  FS.unlink(path);
}

// Mounts the staging folder: in the private file system when the run
// writes into a folder and the browser can, else in memory. Answers the
// staging object (null in memory) and how to remove it.
async function mountStaging(FS, folderWay) {
  FS.mkdir(STAGE);
  if (!folderWay || !OpfsStaging.available()) return { staging: null, remove: async () => {} };
  const home = await (await navigator.storage.getDirectory()).getDirectoryHandle(STAGING_HOME, { create: true });
  const name = crypto.randomUUID();
  const staging = new OpfsStaging(FS, await home.getDirectoryHandle(name, { create: true }));
  FS.mount(staging.type(), {}, STAGE);
  return {
    staging,
    remove: async () => {
      staging.close();
      for (const [, node] of Object.entries(FS.lookupPath(STAGE).node.contents)) staging.discard(node);
      await home.removeEntry(name, { recursive: true });
    },
  };
}

function zipStaged(FS) {
  const entries = {};
  for (const name of stagedFiles(FS)) {
    entries[`${NEW_INSTRUMENT_FOLDER}/${name}`] = FS.readFile(`${STAGE}/${name}`, { encoding: 'binary' });
  }
  return new Blob([fflate.zipSync(entries, { level: 6 })], { type: 'application/zip' });
}

async function destinationFolder(module, root) {
  const folder = await readHandle(root);
  const found = instrumentFolder(module, folder);
  if (found) return { handle: folder.folders.get(found), name: found };
  return { handle: await root.getDirectoryHandle(NEW_INSTRUMENT_FOLDER, { create: true }), name: NEW_INSTRUMENT_FOLDER };
}

// Lets queued messages (a cancel) arrive between two entries.
function breathe() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

function newModule(events) {
  return createK2nModule({ k2n: events, print: () => {}, printErr: () => {} });
}

// The folder that a run reads: the instruments' folder of the chosen one,
// else the chosen one itself.
async function sourceFolder(module, chosen) {
  const root = await openFolder(chosen);
  const name = instrumentFolder(module, root);
  return { name, folder: name ? await openFolder(root.folders.get(name)) : root };
}

// The preset and song files of the folder that a run would read.
async function scan(request) {
  const module = await newModule({});
  const { name, folder } = await sourceFolder(module, request.source);
  const converted = (file) => module.ccall('k2n_entry_kind', 'number', ['string'], [file]) !== ENTRY_OTHER;
  post('scanned', { source: name, files: [...folder.files.keys()].filter(converted).sort() });
}

async function run(request) {
  cancelled = false;
  const events = {};
  const module = await newModule(events);
  const FS = module.FS;

  const { folder: source } = await sourceFolder(module, request.source);
  await mountSource(module, source);
  const dest = request.dest ? await destinationFolder(module, request.dest) : { name: NEW_INSTRUMENT_FOLDER };
  const { staging, remove: removeStaging } = await mountStaging(FS, Boolean(request.dest));

  let ended = false;
  let largestStagedBytes = 0;  // the most that staging held at once
  const timing = { convertMs: 0, moveMs: 0 };  // the engine's share, and the moves'
  Object.assign(events, {
    runStarted: (entries) => post('started', { entries }),
    entryStarting: (index) => post('entry', { index }),
    fileConverted: (line, destination, bytes) => post('converted', { line, destination, bytes }),
    fileMessage: (text, file) => post('message', { text, file }),
    runFinished: (songs, presets) => post('finished', { songs, presets }),
    runEnded: (error) => {
      ended = true;
      post('ended', { error: error.replaceAll(`${SOURCE}/`, '').replaceAll(`${STAGE}/`, '') });
    },
  });

  const handle = module.ccall('k2n_run_open', 'number', ['string', 'string'], [SOURCE, STAGE]);
  if (!handle) {
    await removeStaging();
    return post('done', { outcome: 'ended' });
  }
  try {
    for (;;) {
      if (staging) await staging.prepare(SPARE_FILES);
      const converting = performance.now();
      const step = module._k2n_run_step(handle);
      const moving = performance.now();
      timing.convertMs += moving - converting;
      if (cancelled) break;
      largestStagedBytes = Math.max(largestStagedBytes, stagedBytes(FS));
      if (request.dest) {
        for (const name of stagedFiles(FS)) await moveToFolder(FS, staging, name, dest.handle);
      }
      timing.moveMs += performance.now() - moving;
      if (step <= 0) break;
      await breathe();
      if (cancelled) break;
    }
    const memory = {
      moduleBytes: module.HEAP8.length, largestStagedBytes, staging: staging ? 'private file system' : 'memory',
      convertMs: Math.round(timing.convertMs), moveMs: Math.round(timing.moveMs),
    };
    if (cancelled) return post('done', { outcome: 'cancelled', memory });
    // The last files reach their names as the run finishes.
    if (!ended && module._k2n_run_finish(handle) && request.dest) {
      for (const name of stagedFiles(FS)) await moveToFolder(FS, staging, name, dest.handle);
    }
    const zip = request.dest ? null : zipStaged(FS);
    post('done', { outcome: ended ? 'ended' : 'finished', zip, memory });
  } finally {
    module._k2n_run_close(handle);
    await removeStaging();
  }
}

self.onmessage = (event) => {
  const request = event.data;
  if (request.type === 'cancel') {
    cancelled = true;
    return;
  }
  if (request.type === 'scan') {
    scan(request).catch((error) => post('scanned', { error: String(error.message || error) }));
  }
  if (request.type === 'run') {
    run(request).catch((error) => {
      post('ended', { error: cancelled ? 'cancelled' : String(error && error.message ? error.message : error) });
      post('done', { outcome: cancelled ? 'cancelled' : 'ended' });
    });
  }
};
