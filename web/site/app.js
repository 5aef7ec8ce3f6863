// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The page: choosing the source and the destination, and showing a run that
// the worker (worker.js) carries out with the conversion engine.
'use strict';

const $ = (id) => document.getElementById(id);
const folderWay = typeof window.showDirectoryPicker === 'function';

// The page speaks the first of the browser's languages that the window
// speaks (texts.js: the program's fixed texts as the window translates
// them, and the page's own), else English.
const language = (navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language])
  .map((tag) => String(tag).slice(0, 2).toLowerCase())
  .find((tag) => tag === 'en' || tag in K2N_TRANSLATIONS) || 'en';
const translated = K2N_TRANSLATIONS[language] || {};
// `text` in the page's language, its {names} replaced by `values`.
const tr = (text, values = {}) => (translated[text] || text).replace(/\{(\w+)\}/g, (all, name) => (name in values ? String(values[name]) : all));

const state = {
  source: null,  // a FileSystemDirectoryHandle, or { files: Map, folders: Map }
  dest: null,    // a FileSystemDirectoryHandle (folder way)
  running: null, // the run under way: { id, cancelled, stopTimer }
  scanId: 0,     // the scan whose answer the page waits for
  zipUrl: null,
  releaseStaging: null,  // lets go of the staging folder the offered .zip is made of
};

// A cancel reaches the worker inside a file too (the run's cancel token is
// revoked, which the worker asks for between two pieces of a file). One it
// has not answered in this time all the same (a browser where it cannot ask)
// ends the worker; nothing of that file is in the destination.
const CANCEL_WAIT_MS = 2000;

// Requests to the worker (worker.js), each answered by its own messages:
// events, then one "done". A worker ended by stop() answers what was open
// as stopped, and the next request starts a fresh one.
class WorkerBridge {
  constructor() {
    this.worker = null;
    this.nextId = 1;
    this.open = new Map();
  }

  start() {
    if (this.worker) return this.worker;
    this.worker = new Worker('worker.js');
    this.worker.onmessage = ({ data }) => {
      const request = this.open.get(data.id);
      if (!request) return;
      if (data.type !== 'done') {
        request.onEvent(data);
        return;
      }
      this.open.delete(data.id);
      request.resolve(data);
    };
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.end({ outcome: 'ended', failure: event.message || 'the page\'s worker failed' });
    };
    return this.worker;
  }

  request(type, fields, onEvent = () => {}) {
    const worker = this.start();
    const id = this.nextId++;
    const done = new Promise((resolve) => this.open.set(id, { resolve, onEvent }));
    worker.postMessage({ id, type, ...fields });
    return { id, done };
  }

  cancel(id) {
    this.worker?.postMessage({ type: 'cancel', id });
  }

  // Ends the worker at once.
  stop() {
    this.end({ outcome: 'cancelled', stopped: true });
  }

  end(answer) {
    this.worker?.terminate();
    this.worker = null;
    for (const [id, request] of this.open) request.resolve({ id, type: 'done', ...answer });
    this.open.clear();
  }
}

const bridge = new WorkerBridge();

// Holds the Web Lock `name` until the function answered is called.
async function holdLock(name) {
  if (!navigator.locks) return () => {};
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await new Promise((acquired) => navigator.locks.request(name, () => { acquired(); return held; }));
  return release;
}

function way() {
  return $('way-folder').checked ? 'folder' : 'zip';
}

function setStatus(id, text) {
  $(id).textContent = text;
}

function clearList(id) {
  $(id).replaceChildren();
}

function addLine(id, text) {
  const item = document.createElement('li');
  item.textContent = text;
  $(id).append(item);
  return item;
}

function refresh() {
  const running = Boolean(state.running);
  const ready = state.source && !state.nothingToConvert && (way() === 'zip' || state.dest);
  $('convert').disabled = !ready || running;
  $('folder-dest').hidden = way() !== 'folder';
  $('zip-hint').hidden = way() !== 'zip';
  $('dest-status').hidden = way() !== 'folder';
  for (const id of ['pick-source', 'pick-files', 'pick-dest', 'source-folder-input', 'source-files-input', 'way-folder', 'way-zip']) {
    $(id).disabled = running;
  }
}

// Shows which files of the chosen source a run would read, in its order.
async function scanSource() {
  setStatus('source-status', tr('Looking at the source…'));
  $('found').hidden = true;
  const { id, done } = bridge.request('scan', { source: state.source });
  state.scanId = id;
  const data = await done;
  if (id !== state.scanId) return;  // a later choice is being looked at
  if (data.outcome) {
    setStatus('source-status', tr('The source cannot be read: {reason}', { reason: data.failure || tr('the page was stopped') }));
    return;
  }
  const names = data.files;
  setStatus('source-status', data.source ? tr('Reading the {folder} folder of {source}.', { folder: data.source, source: sourceName() })
    : tr('Reading {source} (it has no TAVORN folder).', { source: sourceName() }));
  state.nothingToConvert = names.length === 0;
  refresh();
  if (names.length === 0) {
    setStatus('source-status', `${$('source-status').textContent} ${tr('It holds no preset (.tpg) or song (.tmr) files: there is nothing to convert.')}`);
  }
  clearList('found-list');
  for (const name of names) addLine('found-list', name);
  $('found-summary').textContent = names.length === 1 ? tr('1 preset and song file found') : tr('{count} preset and song files found', { count: names.length });
  $('found').hidden = false;
  $('found').open = names.length <= 12;
}

function sourceName() {
  return state.source.name || tr('the chosen files');
}

function chooseSource(source) {
  state.source = source;
  state.nothingToConvert = true;  // until the scan has found files
  resetResult();
  scanSource();
  refresh();
}

// A folder object from files that carry their paths (webkitRelativePath):
// the first folder of the paths is the chosen one. The browser writes a
// backslash in a file's name as a slash in its path, so the path is cut
// where the file's own name begins.
function folderFromPaths(files) {
  const root = { name: '', files: new Map(), folders: new Map() };
  for (const file of files) {
    const path = file.webkitRelativePath || '';
    const named = file.name.replaceAll('\\', '/');
    const folders = path.endsWith(`/${named}`) ? path.slice(0, -named.length - 1).split('/') : [];
    if (folders.length > 0) root.name = folders.shift();
    let folder = root;
    for (const part of folders) {
      if (!folder.folders.has(part)) folder.folders.set(part, { name: part, files: new Map(), folders: new Map() });
      folder = folder.folders.get(part);
    }
    folder.files.set(file.name, file);
  }
  return root;
}

function readEntries(reader) {
  return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
}

// A dropped folder (FileSystemDirectoryEntry) as a folder object.
async function folderFromEntry(entry) {
  const folder = { name: entry.name, files: new Map(), folders: new Map() };
  const reader = entry.createReader();
  for (let batch = await readEntries(reader); batch.length > 0; batch = await readEntries(reader)) {
    for (const child of batch) {
      if (child.isDirectory) folder.folders.set(child.name, await folderFromEntry(child));
      else folder.files.set(child.name, await new Promise((resolve, reject) => child.file(resolve, reject)));
    }
  }
  return folder;
}

async function dropped(transfer) {
  const entries = [...transfer.items].map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
  if (entries.length === 0) return folderFromPaths(transfer.files);  // files without entries
  if (entries.length === 1 && entries[0].isDirectory) return folderFromEntry(entries[0]);
  const root = { name: '', files: new Map(), folders: new Map() };
  for (const entry of entries) {
    if (entry.isDirectory) root.folders.set(entry.name, await folderFromEntry(entry));
    else root.files.set(entry.name, await new Promise((resolve, reject) => entry.file(resolve, reject)));
  }
  return root;
}

function resetResult() {
  for (const id of ['converted', 'failed', 'warnings']) clearList(id);
  for (const id of ['failed-box', 'warnings-box', 'complete', 'counts-box', 'ended', 'download', 'progress', 'zip-status', 'to-failed', 'to-warnings']) $(id).hidden = true;
  setStatus('announce', '');
  if (state.zipUrl) URL.revokeObjectURL(state.zipUrl);
  state.zipUrl = null;
  if (state.releaseStaging) state.releaseStaging();
  state.releaseStaging = null;
}

// A file that could not be converted: the fixed text and the reason in the
// page's language where there is a translation; the system's reasons are
// English, as the browser gives them.
function addFailure({ text, file, reason }) {
  const item = addLine('failed', `${tr(text)}: ${file}`);
  if (!reason) return;
  const shown = document.createElement('span');
  shown.textContent = tr(reason);
  if (!translated[reason] && language !== 'en') shown.lang = 'en';
  item.append(' (', shown, ')');
}

function showCounts(counts) {
  $('songs').textContent = String(counts.songs);
  $('presets').textContent = String(counts.presets);
  $('not-converted').textContent = String(counts.failed);
  $('not-converted-row').hidden = counts.failed === 0;
  $('to-failed').hidden = counts.failed === 0;
  $('to-warnings').hidden = $('warnings-box').hidden;
  $('counts-box').hidden = false;
}

// Makes the .zip of the files handed over so far and offers it.
// The file of the small files of the run staged in `stagingName`.
async function stagedPack(stagingName) {
  const home = await (await navigator.storage.getDirectory()).getDirectoryHandle('k2n-staging');
  return (await (await home.getDirectoryHandle(stagingName)).getFileHandle('small-files')).getFile();
}

// Small files are pieces of `packed`, the file the worker put them in.
function offerZip(parts, packed) {
  setStatus('zip-status', tr('Preparing Tavorn.zip…'));
  $('zip-status').hidden = false;
  const entries = [...parts.values()].map((part) => (part.packAt === null ? part : { ...part, blob: packed.slice(part.packAt, part.packAt + part.size) }));
  const blob = zipBlob(entries);
  state.zipUrl = URL.createObjectURL(blob);
  $('download').href = state.zipUrl;
  $('download').hidden = false;
  $('zip-status').hidden = true;
}

function endText(result) {
  if (result.outcome === 'cancelled') return tr('Cancelled: the files listed were converted; the file under way was not written.');
  if (result.error || result.failure) return tr('The run stopped early: {error}', { error: result.error || result.failure });
  return null;
}

// Progress is announced now and then, not line by line.
const ANNOUNCE_MS = 5000;
let lastAnnounced = 0;
function announceProgress(progress) {
  const now = performance.now();
  if (now - lastAnnounced < ANNOUNCE_MS) return;
  lastAnnounced = now;
  setStatus('announce', tr('Converting: {done} of {total} entries examined.', { done: progress.value, total: progress.max }));
}

function summaryText(result, counts, zipReady) {
  const parts = [endText(result) || tr('--- Conversion Complete ---'),
    `${tr('Music Files Converted')}: ${counts.songs}.`, `${tr('Preset Files Converted')}: ${counts.presets}.`];
  if (counts.failed > 0) parts.push(`${tr('Files Not Converted')}: ${counts.failed}.`);
  if (zipReady) parts.push(tr('Tavorn.zip is ready to download.'));
  return parts.join(' ');
}

async function convert() {
  resetResult();
  const zipWay = way() === 'zip';
  const stagingName = crypto.randomUUID();
  const releaseStaging = await holdLock(`k2n-staging:${stagingName}`);
  // Revoked on Cancel: the worker asks for it while inside a file.
  const cancelUrl = URL.createObjectURL(new Blob(['run']));
  const run = { cancelled: false, stopTimer: null, inStep: false, cancelUrl, started: performance.now(), zipMs: 0 };
  state.running = run;
  document.body.dataset.run = 'running';
  refresh();
  $('cancel').hidden = false;
  $('cancel').disabled = false;
  const progress = $('progress');
  progress.hidden = false;
  progress.value = 0;
  const counts = { songs: 0, presets: 0, failed: 0 };
  const parts = new Map();  // name in the .zip -> its entry, the last of a name kept
  let packed = null;        // the file of the small files (see worker.js)
  const onEvent = (data) => {
    switch (data.type) {
      case 'started':
        progress.max = Math.max(data.entries, 1);
        break;
      case 'step':
        run.inStep = data.converting;
        // The file under way, shown while it takes long.
        if (data.name) setStatus('under-way', tr('Converting {name}…', { name: data.name }));
        $('under-way').hidden = !data.name;
        if (data.done) progress.value = data.index + 1;
        announceProgress(progress);
        break;
      case 'converted':
        counts[data.song ? 'songs' : 'presets'] += 1;
        addLine('converted', data.line);
        break;
      case 'message':
        counts.failed += 1;
        $('failed-box').hidden = false;
        addFailure(data);
        break;
      case 'warning':
        $('warnings-box').hidden = false;
        addLine('warnings', tr('warning: {name}, converted from {earlier} earlier in this run, was replaced by the conversion of {source}', data));
        break;
      case 'zipping':
        setStatus('zip-status', tr('Preparing Tavorn.zip… ({name}: {megabytes} MB)', { name: data.name, megabytes: Math.round(data.done / 1048576) }));
        $('zip-status').hidden = false;
        break;
      case 'packed':
        packed = data.file;
        break;
      case 'zipped':
        parts.delete(data.name);
        parts.set(data.name, data);
        $('zip-status').hidden = true;
        break;
      default:
        break;
    }
  };
  const { id, done } = bridge.request('run', { source: state.source, dest: zipWay ? null : state.dest, stagingName, cancelUrl }, onEvent);
  run.id = id;
  const result = await done;
  clearTimeout(run.stopTimer);
  URL.revokeObjectURL(cancelUrl);
  window.lastRunStopped = Boolean(result.stopped);
  const ended = endText(result);
  if (ended) {
    $('ended').textContent = ended;
    $('ended').hidden = false;
  }
  if (zipWay && parts.size > 0) {
    // A worker ended in the middle of a file handed no pack over: it is read
    // from the staging folder, where it stays.
    if (!packed && [...parts.values()].some((part) => part.packAt !== null)) packed = await stagedPack(stagingName);
    const zipping = performance.now();
    offerZip(parts, packed);
    run.zipMs = performance.now() - zipping;
    state.releaseStaging = releaseStaging;  // the .zip reads its files from there
  } else {
    releaseStaging();
  }
  // A worker ended in the middle of a file leaves its staging behind.
  if (result.stopped) await bridge.request('tidy', { dest: zipWay ? null : state.dest }).done;
  showCounts(counts);
  $('complete').hidden = result.outcome !== 'finished';
  setStatus('announce', summaryText(result, counts, zipWay && parts.size > 0));
  state.running = null;
  // Where the run's time went (ms) and the largest file, for whoever
  // measures the page (its tests log them).
  const ms = (value) => Math.round(value);
  window.lastRunMeasures = { ...result.memory, zipMs: ms(run.zipMs), runMs: ms(performance.now() - run.started) };
  document.body.dataset.run = 'done';
  $('cancel').hidden = true;
  $('progress').hidden = true;
  $('under-way').hidden = true;
  refresh();
  ($('download').hidden ? $('summary') : $('download')).focus();
}

function cancel() {
  const run = state.running;
  if (!run || run.cancelled) return;
  run.cancelled = true;
  $('cancel').disabled = true;
  URL.revokeObjectURL(run.cancelUrl);
  bridge.cancel(run.id);
  // Out of a step, the worker hears the cancel at once and answers it.
  const stopInStep = () => {
    if (run.inStep) bridge.stop();
    else run.stopTimer = setTimeout(stopInStep, CANCEL_WAIT_MS);
  };
  run.stopTimer = setTimeout(stopInStep, CANCEL_WAIT_MS);
}

function setUp() {
  document.documentElement.lang = language;
  const key = (text) => text.trim().replace(/\s+/g, ' ');
  for (const element of document.querySelectorAll('[data-text]')) element.textContent = tr(key(element.textContent));
  // Markup of the page's own, translated by its own texts.js.
  for (const element of document.querySelectorAll('[data-html]')) element.innerHTML = tr(key(element.innerHTML));
  for (const element of document.querySelectorAll('[data-label]')) element.setAttribute('aria-label', tr(element.getAttribute('aria-label')));
  if (!folderWay) document.documentElement.classList.add('no-folder-way');
  $(folderWay ? 'way-folder' : 'way-zip').checked = true;

  // One button for a folder: the browser's folder picker where it has one,
  // else its file input for folders.
  $('pick-source').addEventListener('click', async () => {
    if (!folderWay) {
      $('source-folder-input').click();
      return;
    }
    try {
      chooseSource(await window.showDirectoryPicker({ id: 'k2n-source', mode: 'read' }));
    } catch (error) {
      if (error.name !== 'AbortError') setStatus('source-status', String(error.message || error));
    }
  });
  $('pick-dest').addEventListener('click', async () => {
    try {
      state.dest = await window.showDirectoryPicker({ id: 'k2n-dest', mode: 'readwrite' });
      setStatus('dest-status', tr('Writing into {folder} (its TAVORN folder, made as Tavorn when missing).', { folder: state.dest.name }));
      refresh();
    } catch (error) {
      if (error.name !== 'AbortError') setStatus('dest-status', String(error.message || error));
    }
  });
  for (const id of ['source-folder-input', 'source-files-input']) {
    $(id).addEventListener('change', (event) => {
      if (event.target.files.length > 0) {
        chooseSource(folderFromPaths(event.target.files));
      } else {
        setStatus('source-status', tr('The chosen folder is empty: there is nothing to convert.'));
      }
      event.target.value = '';
    });
  }
  $('pick-files').addEventListener('click', () => $('source-files-input').click());
  const drop = $('drop');
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', async (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    if (!state.running) chooseSource(await dropped(event.dataTransfer));
  });
  for (const id of ['way-folder', 'way-zip']) $(id).addEventListener('change', refresh);
  $('convert').addEventListener('click', convert);
  $('cancel').addEventListener('click', cancel);
  refresh();

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    // A page already kept offline that gets a new version says so; the new
    // one is used from the next load on.
    const hadVersion = Boolean(navigator.serviceWorker.controller);
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (hadVersion) $('update').hidden = false;
    });
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
}

setUp();
