// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The page: choosing the source and the destination, and showing a run that
// the worker (worker.js) carries out with the conversion engine.
'use strict';

const $ = (id) => document.getElementById(id);
const folderWay = typeof window.showDirectoryPicker === 'function';

// The program's fixed texts in the first of the browser's languages that
// the window speaks (texts.js), else in English.
const language = (navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language])
  .map((tag) => String(tag).slice(0, 2).toLowerCase())
  .find((tag) => tag === 'en' || tag in K2N_TRANSLATIONS);
const translated = (language && K2N_TRANSLATIONS[language]) || {};
const tr = (text) => translated[text] || text;

const state = {
  source: null,  // a FileSystemDirectoryHandle, or { files: Map, folders: Map }
  dest: null,    // a FileSystemDirectoryHandle (folder way)
  running: null, // the run under way: { id, cancelled, stopTimer }
  scanId: 0,     // the scan whose answer the page waits for
  zipUrl: null,
  releaseStaging: null,  // lets go of the staging folder the offered .zip is made of
};

// A cancel that the worker has not answered in this time (it is inside one
// long file) ends the worker; nothing of that file is in the destination.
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
  setStatus('source-status', 'Looking at the source…');
  $('found').hidden = true;
  const { id, done } = bridge.request('scan', { source: state.source });
  state.scanId = id;
  const data = await done;
  if (id !== state.scanId) return;  // a later choice is being looked at
  if (data.outcome) {
    setStatus('source-status', `The source cannot be read: ${data.failure || 'the page was stopped'}`);
    return;
  }
  const names = data.files;
  setStatus('source-status', data.source ? `Reading the ${data.source} folder of ${sourceName()}.` : `Reading ${sourceName()} (it has no TAVORN folder).`);
  state.nothingToConvert = names.length === 0;
  refresh();
  if (names.length === 0) {
    setStatus('source-status', `${$('source-status').textContent} It holds no preset (.tpg) or song (.tmr) files: there is nothing to convert.`);
  }
  clearList('found-list');
  for (const name of names) addLine('found-list', name);
  $('found-summary').textContent = `${names.length} preset and song ${names.length === 1 ? 'file' : 'files'} found`;
  $('found').hidden = false;
  $('found').open = names.length <= 12;
}

function sourceName() {
  return state.source.name || 'the chosen files';
}

function chooseSource(source) {
  state.source = source;
  state.nothingToConvert = true;  // until the scan has found files
  resetResult();
  scanSource();
  refresh();
}

// A folder object from files that carry their paths (webkitRelativePath):
// the first folder of the paths is the chosen one.
function folderFromPaths(files) {
  const root = { name: '', files: new Map(), folders: new Map() };
  for (const file of files) {
    const parts = (file.webkitRelativePath || file.name).split('/');
    if (parts.length > 1) root.name = parts.shift();
    let folder = root;
    for (const part of parts.slice(0, -1)) {
      if (!folder.folders.has(part)) folder.folders.set(part, { name: part, files: new Map(), folders: new Map() });
      folder = folder.folders.get(part);
    }
    folder.files.set(parts[parts.length - 1], file);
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
function offerZip(parts) {
  setStatus('zip-status', 'Preparing Tavorn.zip…');
  $('zip-status').hidden = false;
  const blob = zipBlob([...parts.values()]);
  state.zipUrl = URL.createObjectURL(blob);
  $('download').href = state.zipUrl;
  $('download').hidden = false;
  $('zip-status').hidden = true;
}

function endText(result) {
  if (result.outcome === 'cancelled') return 'Cancelled: the files listed were converted; the file under way was not written.';
  if (result.error) return `The run stopped early: ${result.error}`;
  if (result.failure) return `The run stopped early: ${result.failure}`;
  return null;
}

// Progress is announced now and then, not line by line.
const ANNOUNCE_MS = 5000;
let lastAnnounced = 0;
function announceProgress(progress) {
  const now = performance.now();
  if (now - lastAnnounced < ANNOUNCE_MS) return;
  lastAnnounced = now;
  setStatus('announce', `Converting: ${progress.value} of ${progress.max} entries examined.`);
}

function summaryText(result, counts, zipReady) {
  const parts = [endText(result) || tr('--- Conversion Complete ---'),
    `${tr('Music Files Converted')}: ${counts.songs}.`, `${tr('Preset Files Converted')}: ${counts.presets}.`];
  if (counts.failed > 0) parts.push(`Files Not Converted: ${counts.failed}.`);
  if (zipReady) parts.push('Tavorn.zip is ready to download.');
  return parts.join(' ');
}

async function convert() {
  resetResult();
  const zipWay = way() === 'zip';
  const stagingName = crypto.randomUUID();
  const releaseStaging = await holdLock(`k2n-staging:${stagingName}`);
  const run = { cancelled: false, stopTimer: null, inStep: false };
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
  const onEvent = (data) => {
    switch (data.type) {
      case 'started':
        progress.max = Math.max(data.entries, 1);
        break;
      case 'step':
        run.inStep = data.converting;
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
        addLine('failed', `${tr(data.text)}: ${data.file}${data.reason ? ` (${data.reason})` : ''}`).lang = translated[data.text] ? language : 'en';
        break;
      case 'warning':
        $('warnings-box').hidden = false;
        addLine('warnings', `warning: ${data.text}`);
        break;
      case 'zipping':
        setStatus('zip-status', `Preparing Tavorn.zip… (${data.name}: ${Math.round(data.done / 1048576)} MB)`);
        $('zip-status').hidden = false;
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
  const { id, done } = bridge.request('run', { source: state.source, dest: zipWay ? null : state.dest, stagingName }, onEvent);
  run.id = id;
  const result = await done;
  clearTimeout(run.stopTimer);
  const ended = endText(result);
  if (ended) {
    $('ended').textContent = ended;
    $('ended').hidden = false;
  }
  if (zipWay && parts.size > 0) {
    offerZip(parts);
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
  document.body.dataset.run = 'done';
  $('cancel').hidden = true;
  $('progress').hidden = true;
  refresh();
  ($('download').hidden ? $('summary') : $('download')).focus();
}

function cancel() {
  const run = state.running;
  if (!run || run.cancelled) return;
  run.cancelled = true;
  $('cancel').disabled = true;
  bridge.cancel(run.id);
  // Out of a step, the worker hears the cancel at once and answers it.
  const stopInStep = () => {
    if (run.inStep) bridge.stop();
    else run.stopTimer = setTimeout(stopInStep, CANCEL_WAIT_MS);
  };
  run.stopTimer = setTimeout(stopInStep, CANCEL_WAIT_MS);
}

function setUp() {
  for (const element of document.querySelectorAll('[data-fixed]')) {
    if (!translated[element.textContent]) continue;
    element.textContent = tr(element.textContent);
    element.lang = language;
  }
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
      setStatus('dest-status', `Writing into ${state.dest.name} (its TAVORN folder, made as Tavorn when missing).`);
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
        setStatus('source-status', 'The chosen folder is empty: there is nothing to convert.');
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
