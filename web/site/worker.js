// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The page's worker: runs the conversion engine (k2n.wasm) off the page's
// thread. Requests come with an id and are served one at a time, in the
// order they came; every message back carries the id of its request, and a
// request ends with one message of type "done". A cancel is the one message
// served at once.
//
// Sources are mounted read-only (source.js) and read in pieces as the engine
// asks for them; the engine writes into a staging folder, in the origin's
// private file system where the browser can (staging.js), else in memory.
// The run is driven entry by entry; after each entry the file it converted
// is delivered (moved into the chosen folder, or handed to the page for the
// .zip) and only then reported, so that a line on the page always stands
// for a file that is there.
'use strict';
importScripts('k2n.js', 'staging.js', 'source.js', 'zip.js');

// Blank staging files readied before each entry: one entry writes one.
const SPARE_FILES = 2;
// The folder of the private file system under which runs stage their files.
const STAGING_HOME = 'k2n-staging';
// Where the module's file system holds the pieces of a run.
const PROBE = '/probe';
const SOURCE = '/source';
const STAGE = '/stage';
// The folder made on a destination that has no instruments' folder.
const NEW_INSTRUMENT_FOLDER = 'Tavorn';
// What k2n_entry_kind answers for an entry that is not converted.
const ENTRY_OTHER = 0;
// Prefix of the hidden names that files are written under.
const HIDDEN_PREFIX = '.k2n-';
// Files are moved to the destination, and read for their checksum, in
// pieces of this many bytes.
const PIECE = 8 << 20;
// The fixed texts of a file that cannot be written into the destination.
const NO_DEST = { preset: 'Could not open Destination Preset File', song: 'Could not open Destination Music File' };
// The page is given the chance to cancel at least this often (ms).
const BREATH_MS = 50;
// The file of the staging folder that holds a zip-way run's small files.
const PACK = 'small-files';
// Files read ahead of their turn (small ones, see source.js).
const PREFETCH_FILES = 16;
// Deliveries of files in memory under way at once.
const DELIVERIES_AT_ONCE = 8;
// How often (ms) a run inside a file asks whether the page cancelled it.
const CANCEL_CHECK_MS = 100;
// How often, and how far apart (ms), the staging of an ended worker is
// tried to be removed.
const TIDY_ATTEMPTS = 20;
const TIDY_PAUSE_MS = 100;

class Cancelled extends Error {}

// Whether the page has revoked the URL of a run's cancel token. Inside the
// engine the worker cannot hear a message (the engine's call is not left
// until the file is done), and without cross-origin isolation there is no
// memory to share with the page; but a Blob URL that the page revokes on
// Cancel can be asked for synchronously.
function revoked(url) {
  const request = new XMLHttpRequest();
  try {
    request.open('GET', url, false);
    request.send();
    return request.status !== 200;
  } catch {
    return true;
  }
}

let probes = 0;  // folders made for instrumentFolder
const queue = [];
let serving = false;
let current = null;  // { id, cancelled } of the request being served
const cancelledEarly = new Set();

function post(id, type, fields = {}, transfer = []) {
  self.postMessage({ id, type, ...fields }, transfer);
}

// Lets queued messages (a cancel) arrive, without the clamped delay of
// nested timers.
const breathChannel = new MessageChannel();
function breathe() {
  return new Promise((resolve) => {
    breathChannel.port1.onmessage = resolve;
    breathChannel.port2.postMessage(0);
  });
}

// Holds a Web Lock named `name` until the function answered is called: the
// sweep of leftovers never removes what a live run holds. Where the browser
// has no locks, nothing is held and nothing of others is swept.
async function holdLock(name) {
  if (!self.navigator.locks) return () => {};
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await new Promise((acquired) => navigator.locks.request(name, () => { acquired(); return held; }));
  return release;
}

// Removes `remove` unless a live run holds the lock `name`.
async function removeUnlessHeld(name, remove) {
  if (!self.navigator.locks) return;
  await navigator.locks.request(name, { ifAvailable: true }, async (lock) => {
    if (lock) await remove().catch(() => {});
  });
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

function answer(module, call) {
  let text = '';
  module.k2n.answer = (value) => { text = value; };
  call();
  return text;
}

// The name of the instruments' folder among `folder`'s subfolders, as the
// engine finds it, or '' when there is none.
function instrumentFolder(module, folder) {
  const FS = module.FS;
  const probe = `${PROBE}${++probes}`;
  FS.mkdir(probe);
  for (const name of folder.folders.keys()) FS.mkdir(`${probe}/${name}`);
  return answer(module, () => module.ccall('k2n_instrument_folder', null, ['string'], [probe]));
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

function mountSource(module, folder) {
  const source = new SourceFiles(module.FS, folder);
  module.FS.mkdir(SOURCE);
  module.FS.mount(source.type(), {}, SOURCE);
  return source;
}

// The preset and song files of the folder that a run would read, in the
// order the run reads them.
async function scan(request) {
  const module = await newModule({});
  const { name, folder } = await sourceFolder(module, request.source);
  mountSource(module, folder);
  post(request.id, 'done', { source: name, files: convertedEntries(module) });
}

// The entries of the mounted source that a run converts, in its order.
function convertedEntries(module) {
  const entries = answer(module, () => module.ccall('k2n_list', null, ['string'], [SOURCE])).split('\n');
  const converted = (file) => module.ccall('k2n_entry_kind', 'number', ['string'], [file]) !== ENTRY_OTHER;
  return entries.filter((entry) => entry && !entry.startsWith('[') && converted(entry));
}

// The folder a folder-way run writes into: the chosen folder's instruments'
// folder, made as Tavorn when it has none.
async function destinationFolder(module, root) {
  const folder = await readHandle(root);
  const found = instrumentFolder(module, folder);
  if (found) return { handle: folder.folders.get(found), name: found };
  return { handle: await root.getDirectoryHandle(NEW_INSTRUMENT_FOLDER, { create: true }), name: NEW_INSTRUMENT_FOLDER };
}

// Removes the hidden files that runs cut short left in `dir` (never one that
// a live run is writing: it holds the lock of the run id in the name).
async function sweepHidden(dir) {
  const names = [];
  for await (const [name, handle] of dir.entries()) {
    if (handle.kind === 'file' && name.startsWith(HIDDEN_PREFIX)) names.push(name);
  }
  for (const name of names) {
    const runId = name.slice(HIDDEN_PREFIX.length).split('.')[0];
    await removeUnlessHeld(`k2n-run:${runId}`, () => dir.removeEntry(name));
  }
}

// Removes the staging folders that runs cut short left (the page holds the
// lock of each folder it still uses).
async function sweepStaging(home, keep) {
  const names = [];
  for await (const name of home.keys()) if (name !== keep) names.push(name);
  for (const name of names) await removeUnlessHeld(`k2n-staging:${name}`, () => home.removeEntry(name, { recursive: true }));
}

// Whether `dir` holds no hidden file of ours.
async function sweptHidden(dir) {
  for await (const name of dir.keys()) if (name.startsWith(HIDDEN_PREFIX)) return false;
  return true;
}

// Whether nothing is left in `home` but what the page holds.
async function sweptAll(home) {
  for await (const name of home.keys()) {
    let held = false;
    await navigator.locks.request(`k2n-staging:${name}`, { ifAvailable: true }, (lock) => { held = !lock; });
    if (!held) return false;
  }
  return true;
}

// Characters that the file systems of sticks cannot hold in a name: the
// .zip is unpacked onto one, so a file named with them is refused as the
// stick refuses it.
const NOT_ON_A_STICK = /["*/:<>?\\|\x00-\x1f]/;

// Why a file could not be written into the destination, in the words the
// system's own messages use.
async function destinationReason(error, dir, name) {
  const isFolder = await dir.getDirectoryHandle(name).then(() => true, () => false);
  if (isFolder) return 'Is a directory';
  switch (error && error.name) {
    case 'NotFoundError':
      return 'No such file or directory';
    case 'NotAllowedError':
    case 'SecurityError':
      return 'Permission denied';
    case 'QuotaExceededError':
      return 'No space left on device';
    case 'NoModificationAllowedError':
      return 'the file is being written by another program';
    case 'InvalidModificationError':
    case 'TypeMismatchError':
      return 'not a regular file';
    case 'TypeError':  // the browser refuses the name itself (a backslash in it)
      return 'Invalid argument';
    default:
      return 'Input/output error';
  }
}

class RunJob {
  constructor(request, job) {
    this.request = request;
    this.job = job;
    this.id = request.id;
    this.folderWay = Boolean(request.dest);
    this.waiting = [];             // files committed by the engine, not yet delivered
    this.written = new Map();      // destination name -> source name, delivered in this run
    this.counts = { songs: 0, presets: 0, failed: 0, replaced: 0 };
    this.largest = 0;              // the largest file delivered
    this.timing = { convertMs: 0, deliverMs: 0, sourceMs: 0, checksumMs: 0 };
    this.lastBreath = performance.now();
    this.deliveries = new Map();  // destination name -> its delivery under way
    this.reported = Promise.resolve();  // the reports so far, in order
    this.inFlight = 0;
    this.deliveryError = null;
    this.lastCancelCheck = 0;
  }

  checkCancel() {
    if (this.job.cancelled) throw new Cancelled();
  }

  // Asked by the source's reads while the engine converts a file: whether
  // the page cancelled the run (now and then; each asking is a round trip).
  cancelledInFile() {
    if (this.job.cancelled) return true;
    const cancelUrl = this.request.cancelUrl;
    if (!cancelUrl || performance.now() - this.lastCancelCheck < CANCEL_CHECK_MS) return false;
    this.lastCancelCheck = performance.now();
    if (revoked(cancelUrl)) this.job.cancelled = true;
    return this.job.cancelled;
  }

  async pause() {
    if (performance.now() - this.lastBreath < BREATH_MS) return;
    await breathe();
    this.lastBreath = performance.now();
    this.checkCancel();
  }

  fail(text, file, reason) {
    this.counts.failed += 1;
    post(this.id, 'message', { text, file, reason });
  }

  async start() {
    const events = {};
    this.module = await newModule(events);
    this.FS = this.module.FS;
    const { folder } = await sourceFolder(this.module, this.request.source);
    this.source = mountSource(this.module, folder);
    // A cancel heard inside a file stops the run in the engine, as a signal
    // stops k2n-convert's: the file stops between two pieces, unwritten.
    this.source.stopped = () => {
      if (!this.cancelledInFile()) return false;
      if (this.runHandle) this.module._k2n_run_stop(this.runHandle);
      return true;
    };
    // While the source waits for a big file's copy to grow, it asks
    // whether the page cancelled the run: a round trip, which lets the
    // copy go on meanwhile.
    this.source.wait = () => {
      if (this.request.cancelUrl && revoked(this.request.cancelUrl)) this.job.cancelled = true;
    };
    this.plan = convertedEntries(this.module);  // what the run converts, in its order
    this.planAt = 0;
    if (this.folderWay) {
      this.dest = await destinationFolder(this.module, this.request.dest);
      // The hidden files this run writes carry its id; the sweep of other
      // runs leaves them while the run holds its lock.
      this.runId = crypto.randomUUID();
      this.hiddenFiles = 0;
      this.releaseRunLock = await holdLock(`k2n-run:${this.runId}`);
      await sweepHidden(this.dest.handle);
    }
    await this.mountStaging();
    Object.assign(events, {
      runStarted: (entries) => { this.entries = entries; },
      entryStarting: () => {},
      fileConverted: (line, source, destination, song) => this.waiting.push({ line, source, destination, song }),
      // The page's source file system knows best why the browser refused a
      // file; the engine gives the reason of its error number or its rule.
      // Once the run is cancelled, the file under way was cut short by the
      // cancel: it is not written, and not reported.
      fileMessage: (text, file, reason) => {
        if (!this.job.cancelled) this.enqueueMessage(text, file, this.source.reasonFor(file) || reason);
      },
      runFinished: () => {},
      runEnded: (error) => { this.ended = error; },
    });
  }

  // The staging folder: small files in memory, big ones in the private
  // file system where the browser can write it synchronously, in a folder
  // named by the page (which holds its lock while it needs the files).
  async mountStaging() {
    this.FS.mkdir(STAGE);
    let folder = null;
    if (Staging.available()) {
      const home = await (await navigator.storage.getDirectory()).getDirectoryHandle(STAGING_HOME, { create: true });
      await sweepStaging(home, this.request.stagingName);
      this.stagingHome = home;
      folder = await home.getDirectoryHandle(this.request.stagingName, { create: true });
    }
    this.stagingFolder = folder;
    // The .zip needs each file's checksum: taken as the engine writes.
    this.staging = new Staging(this.FS, folder, this.folderWay ? null : (crc, bytes) => this.checksum(crc, bytes));
    // In the zip way, the small files go one after another into one file of
    // the staging folder: the .zip reads them from there, and the browser
    // need not hold thousands of them in its memory as Blobs.
    if (folder && !this.folderWay) {
      this.pack = { handle: await (await folder.getFileHandle(PACK, { create: true })).createSyncAccessHandle(), size: 0 };
    }
    this.FS.mount(this.staging.type(), {}, STAGE);
    if (folder) await this.source.useCopies(folder, [STAGING_HOME, this.request.stagingName]);
  }

  // Continues the .zip checksum `crc` with `bytes`: in the module's code
  // where they lie in its memory (as the engine's writes do), else here.
  checksum(crc, bytes) {
    const started = performance.now();
    try {
      if (bytes.buffer === this.module.HEAP8.buffer) return this.module._k2n_crc32(crc, bytes.byteOffset, bytes.length) >>> 0;
      return zipCrc32(crc, new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.length));
    } finally {
      this.timing.checksumMs += performance.now() - started;
    }
  }

  // Closes the staging folder; in the folder way it is removed, in the zip
  // way it keeps the files that the .zip is made of.
  // Hands the file of the small files to the page, for the .zip.
  async closePack() {
    if (!this.pack) return;
    this.pack.handle.flush();
    this.pack.handle.close();
    if (this.pack.size > 0) post(this.id, 'packed', { file: await (await this.stagingFolder.getFileHandle(PACK)).getFile() });
  }

  // Appends a small file to the pack: answers where it starts, or null when
  // it could not be written there (it is then handed on as a Blob).
  packed(bytes) {
    const at = this.pack.size;
    try {
      for (let done = 0; done < bytes.length;) done += this.pack.handle.write(bytes.subarray(done), { at: at + done });
    } catch {
      this.pack.handle.truncate(at);
      return null;
    }
    this.pack.size += bytes.length;
    return at;
  }

  async closeStaging() {
    await this.source.closeCopies();
    for (const name of this.FS.readdir(STAGE)) {
      if (name !== '.' && name !== '..') this.staging.discard(this.FS.lookupPath(`${STAGE}/${name}`).node);
    }
    this.staging.close();
    await this.staging.prepare(0);
    if (this.folderWay && this.stagingHome) {
      await this.stagingHome.removeEntry(this.request.stagingName, { recursive: true }).catch(() => {});
    }
  }

  async run() {
    await this.start();
    const module = this.module;
    const handle = module.ccall('k2n_run_open', 'number', ['string', 'string'], [SOURCE, STAGE]);
    if (!handle) return this.finish('ended');
    this.runHandle = handle;
    post(this.id, 'started', { entries: this.entries });
    let outcome = 'finished';
    try {
      for (let index = 0; ; index += 1) {
        this.checkCancel();
        const entry = answer(module, () => module._k2n_run_entry(handle));
        const converted = entry && module.ccall('k2n_entry_kind', 'number', ['string'], [entry]) !== ENTRY_OTHER;
        if (entry) {
          // A big file is copied now, where a cancel is heard.
          if (converted) post(this.id, 'step', { index, converting: false, name: entry });
          const reading = performance.now();
          if (this.plan[this.planAt] === entry) this.planAt += 1;
          this.source.prefetch(this.plan.slice(this.planAt, this.planAt + PREFETCH_FILES));
          await this.source.refresh(entry, () => this.job.cancelled);
          this.timing.sourceMs += performance.now() - reading;
        }
        await this.staging.prepare(SPARE_FILES);
        this.checkCancel();
        // The page may end the worker while it is inside a step, where it
        // cannot hear a cancel, and only there.
        post(this.id, 'step', { index, converting: true, name: converted ? entry : null });
        const converting = performance.now();
        const step = module._k2n_run_step(handle);
        this.timing.convertMs += performance.now() - converting;
        post(this.id, 'step', { index, converting: false, done: step > 0 });
        // A cancel heard inside the file cut it short: the engine did not
        // write it.
        this.checkCancel();
        await this.deliverWaiting();
        if (step < 0) {
          outcome = 'ended';
          await this.settle();
          break;
        }
        if (step === 0) {
          if (!module._k2n_run_finish(handle)) outcome = 'ended';
          await this.deliverWaiting();
          await this.settle();
          break;
        }
        await this.pause();
      }
    } catch (error) {
      if (!(error instanceof Cancelled)) throw error;
      outcome = 'cancelled';
    } finally {
      // What is under way is reported before the run's end: deliveries of
      // files in memory finish even after a cancel.
      await this.reported;
      this.runHandle = null;
      module._k2n_run_close(handle);
      this.discardWaiting();
      await this.closePack();
      await this.closeStaging();
      if (this.releaseRunLock) this.releaseRunLock();
    }
    return this.finish(outcome);
  }

  finish(outcome) {
    const memory = {
      largestFileBytes: this.largest, moduleBytes: this.module.HEAP8.length,
      staging: this.stagingFolder ? 'memory, big files in the private file system' : 'memory',
      convertMs: Math.round(this.timing.convertMs), deliverMs: Math.round(this.timing.deliverMs),
      sourceMs: Math.round(this.timing.sourceMs), readMs: Math.round(this.source.readMs),
      writeMs: Math.round(this.staging.writeMs), checksumMs: Math.round(this.timing.checksumMs),
    };
    post(this.id, 'done', { outcome, error: this.ended || null, counts: this.counts, memory });
  }

  // Delivers the files the engine committed. A file staged in memory is
  // taken out of staging at once and delivered while the next entries are
  // converted, a few at a time (the browser's file operations take a round
  // trip each); a file on disk is delivered alone. Outcomes are reported in
  // the run's order, each once its delivery is over.
  async deliverWaiting() {
    while (this.waiting.length > 0) {
      const file = this.waiting.shift();
      const path = `${STAGE}/${file.destination}`;
      const node = this.FS.lookupPath(path).node;
      if (this.staging.onDisk(node)) {
        await this.settle();
        this.enqueue(file.destination, () => (this.folderWay ? this.moveToFolder(file, path) : this.handToZip(file, path)), file);
        await this.settle();
        continue;
      }
      const bytes = node.data.bytes.subarray(0, node.data.size);
      const crc = this.staging.checksumOf(node);
      this.FS.unlink(path);
      const pieces = () => [bytes];
      this.enqueue(file.destination, () => (this.folderWay ? this.moveToFolder(file, pieces) : this.handToZip(file, pieces, { bytes, crc })), file);
      if (this.inFlight >= DELIVERIES_AT_ONCE) await this.settle();
    }
  }

  // Starts a delivery (after any other of the same destination name, which
  // it replaces) and queues its report behind the earlier ones.
  enqueue(name, deliver, file) {
    const started = performance.now();
    const earlier = this.deliveries.get(name);
    const delivery = (earlier ? earlier.then(deliver, deliver) : deliver());
    this.deliveries.set(name, delivery);
    delivery.catch(() => {});
    this.inFlight += 1;
    this.reported = this.reported.then(async () => {
      try {
        this.report(file, await delivery);
      } catch (error) {
        this.deliveryError = this.deliveryError || error;
      } finally {
        this.inFlight -= 1;
        if (this.deliveries.get(name) === delivery) this.deliveries.delete(name);
        this.timing.deliverMs += performance.now() - started;
      }
    });
  }

  // A message of the engine's, reported in its place among the deliveries.
  enqueueMessage(text, file, reason) {
    this.reported = this.reported.then(() => this.fail(text, file, reason));
  }

  // Waits until every delivery begun is reported; a cancel or an error
  // that one of them met goes on up from here.
  async settle() {
    await this.reported;
    if (this.deliveryError) throw this.deliveryError;
  }

  report(file, outcome) {
    if (outcome.failure) {
      this.fail(outcome.failure.text, outcome.failure.file, outcome.failure.reason);
      return;
    }
    if (outcome.zipped) post(this.id, 'zipped', outcome.zipped);
    this.largest = Math.max(this.largest, outcome.size);
    const earlier = this.written.get(file.destination);
    if (earlier !== undefined) {
      this.counts.replaced += 1;
      post(this.id, 'warning', { name: file.destination, earlier, source: file.source });
    }
    this.written.set(file.destination, file.source);
    this.counts[file.song ? 'songs' : 'presets'] += 1;
    post(this.id, 'converted', { line: file.line, song: file.song });
  }

  // Removes what waits undelivered (a cancel or an error came first).
  discardWaiting() {
    for (const file of this.waiting.splice(0)) {
      try {
        this.FS.unlink(`${STAGE}/${file.destination}`);
      } catch { /* not staged */ }
    }
  }

  // The pieces of a file to deliver: `source` is its staging path (a file
  // on disk, read in pieces of PIECE bytes) or a function giving its pieces.
  pieces(source) {
    return typeof source === 'function' ? source() : this.staging.pieces(source, PIECE);
  }

  // Writes a staged file into the destination under a hidden name and
  // moves it over its own name when complete. Answers its size, or the
  // failure when the destination refuses it; a cancel during a file on disk
  // removes the hidden file and goes on up.
  async moveToFolder(file, source) {
    const dir = this.dest.handle;
    const temporary = `${HIDDEN_PREFIX}${this.runId}.${++this.hiddenFiles}`;
    const onDisk = typeof source !== 'function';
    let created = false;
    let size = 0;
    try {
      const handle = await dir.getFileHandle(temporary, { create: true });
      created = true;
      const writable = await handle.createWritable();
      try {
        for (const piece of this.pieces(source)) {
          if (onDisk) this.checkCancel();
          await writable.write(piece);
          size += piece.length;
        }
      } catch (error) {
        await writable.abort().catch(() => {});
        throw error;
      }
      await writable.close();
      if (onDisk) this.checkCancel();
      await handle.move(file.destination);
      created = false;
      return { size };
    } catch (error) {
      if (error instanceof Cancelled) throw error;
      const reason = await destinationReason(error, dir, file.destination);
      return { failure: { text: NO_DEST[file.song ? 'song' : 'preset'], file: file.destination, reason } };
    } finally {
      if (created) await dir.removeEntry(temporary).catch(() => {});
      if (onDisk) this.FS.unlink(source);
    }
  }

  // Hands a staged file to the page for the .zip, with its checksum: on
  // disk it stays where it is and is handed on as a File read from there;
  // in memory (`inMemory`: its bytes, and its checksum if known) it is
  // handed on as a Blob of its bytes. A file whose checksum staging could
  // not take as it was written is read again for it.
  async handToZip(file, source, inMemory = null) {
    const bytes = inMemory && inMemory.bytes;
    if (NOT_ON_A_STICK.test(file.destination)) {
      if (!bytes) this.FS.unlink(source);
      return { failure: { text: NO_DEST[file.song ? 'song' : 'preset'], file: file.destination, reason: 'Invalid argument' } };
    }
    let crc = inMemory ? inMemory.crc : this.staging.checksumOf(this.FS.lookupPath(source).node);
    let size = 0;
    if (crc === null) {
      crc = 0;
      const summing = performance.now();
      for (const piece of this.pieces(source)) {
        if (!bytes) this.checkCancel();
        crc = zipCrc32(crc, piece);
        size += piece.length;
        if (size % (4 * PIECE) === 0) post(this.id, 'zipping', { name: file.destination, done: size });
        if (!bytes) await this.pause();
      }
      this.timing.checksumMs += performance.now() - summing;
    } else {
      size = bytes ? bytes.length : this.staging.size(this.FS.lookupPath(source).node);
    }
    let blob = null;
    let stagedAs = null;
    let packAt = null;
    if (bytes) {
      packAt = this.pack ? this.packed(bytes) : null;
      if (packAt === null) blob = new Blob([bytes]);
    } else {
      const node = this.FS.lookupPath(source).node;
      stagedAs = this.staging.keep(node);
      blob = await (await this.stagingFolder.getFileHandle(stagedAs)).getFile();
      this.FS.unlink(source);
    }
    return { size, zipped: { name: `${NEW_INSTRUMENT_FOLDER}/${file.destination}`, size, crc, blob, stagedAs, packAt } };
  }
}

// Removes what runs cut short left: hidden files in the destination's
// instruments' folder and staging folders that no live run holds.
async function tidy(request) {
  const module = await newModule({});
  let dir = null;
  if (request.dest) {
    const folder = await readHandle(request.dest);
    const found = instrumentFolder(module, folder);
    dir = found ? folder.folders.get(found) : await request.dest.getDirectoryHandle(NEW_INSTRUMENT_FOLDER).catch(() => null);
  }
  const home = Staging.available()
    ? await (await navigator.storage.getDirectory()).getDirectoryHandle(STAGING_HOME, { create: true }) : null;
  // The locks and files of a worker just ended are let go of a moment later.
  for (let attempt = 0; attempt < TIDY_ATTEMPTS; attempt += 1) {
    if (dir) await sweepHidden(dir);
    if (home) await sweepStaging(home, null);
    if ((!dir || await sweptHidden(dir)) && (!home || await sweptAll(home))) break;
    await new Promise((resolve) => setTimeout(resolve, TIDY_PAUSE_MS));
  }
  post(request.id, 'done', {});
}

async function serve(request) {
  const job = { id: request.id, cancelled: cancelledEarly.delete(request.id) };
  current = job;
  try {
    if (request.type === 'scan') await scan(request);
    else if (request.type === 'run') await new RunJob(request, job).run();
    else if (request.type === 'tidy') await tidy(request);
  } catch (error) {
    post(request.id, 'done', { outcome: 'ended', failure: String((error && error.message) || error) });
  } finally {
    current = null;
  }
}

async function serveQueue() {
  if (serving) return;
  serving = true;
  while (queue.length > 0) await serve(queue.shift());
  serving = false;
}

self.onmessage = ({ data }) => {
  if (data.type === 'cancel') {
    if (current && current.id === data.id) current.cancelled = true;
    else cancelledEarly.add(data.id);
    return;
  }
  queue.push(data);
  serveQueue();
};
