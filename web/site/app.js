// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The page: choosing the source and the destination, and showing a run that
// the worker (worker.js) carries out with the conversion engine.
'use strict';

const $ = (id) => document.getElementById(id);
const folderWay = typeof window.showDirectoryPicker === 'function';

const state = {
  source: null,  // a FileSystemDirectoryHandle, or { files: Map, folders: Map }
  dest: null,    // a FileSystemDirectoryHandle (folder way)
  worker: null,
  running: false,
  zipUrl: null,
};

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
  const ready = state.source && (way() === 'zip' || state.dest);
  $('convert').disabled = !ready || state.running;
  $('folder-dest').hidden = way() !== 'folder';
  $('zip-hint').hidden = way() !== 'zip';
  $('dest-status').hidden = way() !== 'folder';
  for (const id of ['pick-source', 'pick-dest', 'source-folder-input', 'source-files-input', 'way-folder', 'way-zip']) {
    $(id).disabled = state.running;
  }
}

function newWorker() {
  if (!state.worker) state.worker = new Worker('worker.js');
  return state.worker;
}

// Shows which files of the chosen source a run would read.
function scanSource() {
  const worker = newWorker();
  setStatus('source-status', 'Looking at the source…');
  $('found').hidden = true;
  worker.onmessage = ({ data }) => {
    if (data.type !== 'scanned') return;
    if (data.error) {
      setStatus('source-status', `The source cannot be read: ${data.error}`);
      return;
    }
    const names = data.files;
    setStatus('source-status', data.source ? `Reading the ${data.source} folder of ${sourceName()}.` : `Reading ${sourceName()} (it has no TAVORN folder).`);
    clearList('found-list');
    for (const name of names) addLine('found-list', name);
    $('found-summary').textContent = `${names.length} preset and song ${names.length === 1 ? 'file' : 'files'} found`;
    $('found').hidden = false;
    $('found').open = names.length <= 12;
  };
  worker.postMessage({ type: 'scan', source: state.source });
}

function sourceName() {
  return state.source.name || 'the chosen files';
}

function chooseSource(source) {
  state.source = source;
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
  for (const id of ['converted', 'failed']) clearList(id);
  $('failed-box').hidden = true;
  $('complete').hidden = true;
  $('ended').hidden = true;
  $('download').hidden = true;
  $('progress').hidden = true;
  if (state.zipUrl) URL.revokeObjectURL(state.zipUrl);
  state.zipUrl = null;
}

function finishRun() {
  state.running = false;
  document.body.dataset.run = 'done';
  $('cancel').hidden = true;
  $('progress').hidden = true;
  refresh();
}

function convert() {
  resetResult();
  state.running = true;
  document.body.dataset.run = 'running';
  refresh();
  $('cancel').hidden = false;
  $('cancel').disabled = false;
  const progress = $('progress');
  progress.hidden = false;
  progress.value = 0;
  const worker = newWorker();
  worker.onmessage = ({ data }) => {
    switch (data.type) {
      case 'started':
        progress.max = Math.max(data.entries, 1);
        break;
      case 'entry':
        progress.value = data.index + 1;
        break;
      case 'converted':
        addLine('converted', data.line);
        break;
      case 'message':
        $('failed-box').hidden = false;
        addLine('failed', `${data.text}: ${data.file}`);
        break;
      case 'ended':
        $('ended').textContent = data.error === 'cancelled' ? 'Cancelled.' : `The run stopped early: ${data.error}`;
        $('ended').hidden = false;
        break;
      case 'finished':
        $('songs').textContent = data.songs;
        $('presets').textContent = data.presets;
        $('complete').hidden = false;
        break;
      case 'done':
        window.lastRunMemory = data.memory;
        if (data.outcome === 'cancelled') {
          $('ended').textContent = 'Cancelled: the file being converted was not written.';
          $('ended').hidden = false;
        }
        if (data.zip) {
          state.zipUrl = URL.createObjectURL(data.zip);
          $('download').href = state.zipUrl;
          $('download').hidden = false;
        }
        finishRun();
        ($('download').hidden ? $('convert') : $('download')).focus();
        break;
      default:
        break;
    }
  };
  worker.postMessage({ type: 'run', source: state.source, dest: way() === 'folder' ? state.dest : null });
}

function setUp() {
  if (!folderWay) document.documentElement.classList.add('no-folder-way');
  $(folderWay ? 'way-folder' : 'way-zip').checked = true;

  $('pick-source').addEventListener('click', async () => {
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
      if (event.target.files.length > 0) chooseSource(folderFromPaths(event.target.files));
      event.target.value = '';
    });
  }
  // The labels that open the file inputs answer the keyboard as buttons do.
  for (const label of document.querySelectorAll('label.button')) {
    label.tabIndex = 0;
    label.setAttribute('role', 'button');
    label.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        $(label.htmlFor).click();
      }
    });
  }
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
  $('cancel').addEventListener('click', () => {
    $('cancel').disabled = true;
    state.worker.postMessage({ type: 'cancel' });
  });
  refresh();

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
}

setUp();
