// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The page in headless Chromium, driven as a person drives it, against
// `k2n-convert --json` on the same generated files: through the folder way
// (real directory handles of the origin's private file system, returned by
// an overridden picker) and through the zip way (the browser's own file
// inputs and drops, also with no folder picker at all), every output
// byte-identical, with the same lines, messages, warnings and counts. The
// real Cancel button leaves exactly the files it lists; a source changed
// after it was chosen and a folder at a destination name stay those files'
// trouble. The choose controls answer the keyboard with a visible focus,
// the progress bar moves, the list of files found is the run's, the
// Content-Security-Policy holds, the dark theme is dark, and axe-core finds
// no serious or critical fault in either theme. Screenshots of each state,
// light and dark, go to K2N_SHOTS.
//
// Environment: K2N_SITE (the built site), K2N_CONVERT (k2n-convert),
// K2N_PAGE_CASES (k2n-page-cases), K2N_SHOTS, CHROMIUM (default
// /usr/bin/chromium), K2N_BIG_MB (the big song's size, default 40),
// K2N_MANY (how many small presets the "many" case has, default 300).
// Without chromium, the built site or the test tools from npm the test
// reports itself skipped (exit status 77) with the reason.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';

const SKIPPED = 77;
function skip(reason) {
  console.log(`# SKIP the page tests: ${reason}`);
  process.exit(SKIPPED);
}

const here = path.dirname(new URL(import.meta.url).pathname);
const require = createRequire(path.join(here, '../../web/package.json'));
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
if (!fs.existsSync(chromiumPath)) skip(`no chromium at ${chromiumPath}`);
const site = process.env.K2N_SITE;
if (!site || !fs.existsSync(path.join(site, 'k2n.wasm'))) skip(`no built site in ${site} (scripts/build-web.sh builds it)`);
let chromium;
let unzipSync;
let axeSource;
try {
  ({ chromium } = require('playwright-core'));
  ({ unzipSync } = require('fflate'));
  axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
} catch (error) {
  skip(`the test tools from npm are missing (scripts/build-web.sh installs them): ${error.message}`);
}

const env = (name, fallback) => {
  const value = process.env[name] ?? fallback;
  if (value === undefined) throw new Error(`${name} is not set`);
  return value;
};
const convertTool = env('K2N_CONVERT');
const casesTool = env('K2N_PAGE_CASES');
const shots = env('K2N_SHOTS', path.join(site, '..', 'screenshots'));
const bigMegabytes = env('K2N_BIG_MB', '40');
const manyFiles = env('K2N_MANY', '300');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'k2n-page-'));
const cases = path.join(work, 'cases');
let server;
let baseUrl;
let browser;
const native = {};  // case name -> what k2n-convert made of it

const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');
const base = (file) => file.slice(file.lastIndexOf('/') + 1);

// path (relative, '/'-separated) -> sha256 of every file below `folder`.
function treeHashes(folder, prefix = '') {
  const tree = {};
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const relative = prefix + entry.name;
    if (entry.isDirectory()) Object.assign(tree, treeHashes(path.join(folder, entry.name), `${relative}/`));
    else tree[relative] = sha(fs.readFileSync(path.join(folder, entry.name)));
  }
  return tree;
}

// What the page shows for a file in k2n-convert's JSON record of it.
function expectedLine(file) {
  const readAs = file.version === file.read_as ? '' : ` (converted as version ${file.read_as})`;
  return `${base(file.source)} -> ${base(file.destination)}: ${file.kind}, version ${file.version}${readAs}, ${file.bytes} bytes`;
}

function expectedMessage(file) {
  const named = file.message.includes('Destination') ? file.destination : file.source;
  return `${file.message}: ${base(named)}${file.reason ? ` (${file.reason})` : ''}`;
}

// k2n-convert's run (with --json): what the page is to show of it, and
// what it wrote. `prepare` readies the destination first.
function runNative(name, args, dest, { treeRoot = dest, prepare = () => {} } = {}) {
  fs.mkdirSync(dest, { recursive: true });
  prepare();
  const started = process.hrtime.bigint();
  const result = spawnSync(convertTool, ['--json', ...args, dest], { encoding: 'utf8', maxBuffer: 1 << 28 });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  const records = result.stdout.split('\n').filter(Boolean).map((line) => JSON.parse(line));
  const files = records.filter((r) => r.type === 'file');
  const summary = records.find((r) => r.type === 'summary');
  native[name] = {
    status: result.status,
    found: files.map((f) => base(f.source)),
    lines: files.filter((f) => f.status === 'converted').map(expectedLine),
    messages: files.filter((f) => f.status === 'failed').map(expectedMessage),
    warnings: files.filter((f) => f.replaces)
      .map((f) => `warning: ${base(f.destination)}, converted from ${base(f.replaces)} earlier in this run, was replaced by the conversion of ${base(f.source)}`),
    songs: summary.songs,
    presets: summary.presets,
    failed: summary.failed,
    complete: summary.complete,
    // Files named by their names alone, as the page knows them.
    error: summary.error && summary.error.replace(/'(?:[^']*\/)?([^'/]*)'/g, "'$1'"),
    tree: treeHashes(treeRoot),
    seconds,
  };
}

// How long k2n-convert takes for a case now, into a fresh folder.
function nativeSeconds(name) {
  const dest = fs.mkdtempSync(path.join(work, 'timed-'));
  try {
    const started = process.hrtime.bigint();
    const result = spawnSync(convertTool, ['--media', path.join(cases, name), dest], { stdio: 'ignore' });
    assert.equal(result.status, 0);
    return Number(process.hrtime.bigint() - started) / 1e9;
  } finally {
    fs.rmSync(dest, { recursive: true, force: true });
  }
}

// Folders made in the destination before a run, by case.
const destFolders = { blocked: ['Tavorn', 'Tavorn/N2.NPG'] };

before(async () => {
  const made = spawnSync(casesTool, [cases, bigMegabytes, manyFiles], { stdio: 'inherit' });
  assert.equal(made.status, 0, 'k2n-page-cases failed');
  for (const name of ['stick', 'big', 'blocked', 'many', 'backslash']) {
    const dest = path.join(work, 'native', name);
    runNative(name, ['--media', path.join(cases, name)], dest, {
      prepare: () => { for (const folder of destFolders[name] ?? []) fs.mkdirSync(path.join(dest, folder), { recursive: true }); },
    });
  }
  // Without --media into DEST/Tavorn, where the page writes it too.
  runNative('ends', [path.join(cases, 'ends')], path.join(work, 'native', 'ends', 'Tavorn'), { treeRoot: path.join(work, 'native', 'ends') });
  // The cases must show what they are there for, or they prove nothing.
  assert.equal(native.ends.status, 2);
  assert.equal(native.stick.messages.length, 2);
  assert.equal(native.stick.warnings.length, 1);
  assert.deepEqual(native.blocked.messages, ['Could not open Destination Preset File: N2.NPG (Is a directory)']);

  // The site, with the cases beside it so that the page can fetch them
  // into its private file system.
  const served = path.join(work, 'site');
  fs.cpSync(site, served, { recursive: true });
  fs.symlinkSync(cases, path.join(served, 'cases'));
  server = spawn('python3', [path.join(here, '../../web/serve.py'), served, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  baseUrl = await new Promise((resolve, reject) => {
    server.stdout.once('data', (data) => resolve(String(data).trim()));
    server.once('exit', (code) => reject(new Error(`server ended (${code})`)));
  });
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: ['--no-sandbox'] });
  fs.mkdirSync(shots, { recursive: true });
});

after(async () => {
  await browser?.close();
  server?.kill();
  fs.rmSync(work, { recursive: true, force: true });
});

let profiles = 0;

// A fresh page: its own origin storage; every request it makes and every
// error it shows are recorded. `noFolderPicker` loads it as a browser
// without the File System Access API (Firefox, Safari) does. `onDisk` opens
// it in a browser of its own with a profile on disk, as a person's browser
// is: a private window (the default) keeps the origin's private file
// system, where big files are staged, in the browser's memory.
async function openPage({ colorScheme = 'light', noFolderPicker = false, bypassCSP = false, viewport = { width: 900, height: 1000 }, locale = 'en-US', onDisk = false } = {}) {
  const options = { acceptsDownloads: true, colorScheme, viewport, bypassCSP, locale };
  const context = onDisk
    ? await chromium.launchPersistentContext(path.join(work, `profile-${++profiles}`), { executablePath: chromiumPath, headless: true, args: ['--no-sandbox'], ...options })
    : await browser.newContext(options);
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  const page = context.pages()[0] ?? await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  if (noFolderPicker) await page.addInitScript(() => { delete window.showDirectoryPicker; delete Window.prototype.showDirectoryPicker; });
  // Every value the progress bar takes.
  await page.addInitScript(() => {
    window.progressValues = [];
    document.addEventListener('DOMContentLoaded', () => {
      const progress = document.querySelector('progress');
      new MutationObserver(() => window.progressValues.push(progress.value)).observe(progress, { attributes: true, attributeFilter: ['value'] });
    });
  });
  await page.goto(baseUrl);
  return { context, page, requests, errors };
}

// Copies a case into the page's private file system (as "source") and makes
// "dest" beside it, with the case's folders; the folder pickers answer
// these two.
async function folderWay(page, caseName) {
  const files = Object.keys(treeHashes(path.join(cases, caseName)));
  const folders = fs.readdirSync(path.join(cases, caseName), { recursive: true, withFileTypes: true })
    .filter((e) => e.isDirectory())
    .map((e) => path.relative(path.join(cases, caseName), path.join(e.parentPath ?? e.path, e.name)));
  await page.evaluate(async ({ caseName, files, folders, made }) => {
    const root = await navigator.storage.getDirectory();
    const folderOf = async (top, parts) => {
      let dir = top;
      for (const part of parts) dir = await dir.getDirectoryHandle(part, { create: true });
      return dir;
    };
    const source = await root.getDirectoryHandle('source', { create: true });
    for (const folder of folders) await folderOf(source, folder.split('/'));
    const copy = async (file) => {
      const parts = file.split('/');
      const dir = await folderOf(source, parts.slice(0, -1));
      const writable = await (await dir.getFileHandle(parts.at(-1), { create: true })).createWritable();
      await (await fetch(`cases/${caseName}/${file}`)).body.pipeTo(writable);
    };
    const copiesAtOnce = 16;
    for (let at = 0; at < files.length; at += copiesAtOnce) await Promise.all(files.slice(at, at + copiesAtOnce).map(copy));
    const dest = await root.getDirectoryHandle('dest', { create: true });
    for (const folder of made) await folderOf(dest, folder.split('/'));
    window.pickerCalls = 0;
    window.showDirectoryPicker = async ({ id }) => {
      window.pickerCalls += 1;
      return id === 'k2n-source' ? source : dest;
    };
  }, { caseName, files, folders, made: destFolders[caseName] ?? [] });
}

async function chooseFolders(page) {
  await page.click('#pick-source');
  await page.waitForSelector('#found:not([hidden])');
  await page.click('#pick-dest');
  await page.waitForSelector('#convert:not([disabled])');
}

// Hashes of every file below the page's "dest" folder.
async function pageDestHashes(page) {
  return page.evaluate(async () => {
    const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
    const tree = {};
    const walk = async (dir, prefix) => {
      for await (const [name, handle] of dir.entries()) {
        if (handle.kind === 'directory') await walk(handle, `${prefix}${name}/`);
        else tree[prefix + name] = hex(await crypto.subtle.digest('SHA-256', await (await handle.getFile()).arrayBuffer()));
      }
    };
    await walk(await (await navigator.storage.getDirectory()).getDirectoryHandle('dest'), '');
    return tree;
  });
}

// What runs left in the private file system besides the test's folders.
async function stagingLeft(page) {
  return page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const names = [];
    for await (const name of root.keys()) if (name !== 'source' && name !== 'dest') names.push(name);
    for (const name of names.filter((n) => n === 'k2n-staging')) {
      for await (const inner of (await root.getDirectoryHandle(name)).keys()) names.push(`${name}/${inner}`);
    }
    return names.filter((name) => name !== 'k2n-staging');
  });
}

// What the page shows once a run is over.
async function shown(page) {
  await page.waitForSelector('body[data-run=done]', { timeout: 300_000 });
  return page.evaluate(() => {
    const texts = (selector) => [...document.querySelectorAll(selector)].map((e) => e.textContent);
    const visible = (id) => !document.getElementById(id).closest('[hidden]');
    return {
      lines: texts('#converted li'),
      messages: texts('#failed li'),
      warnings: texts('#warnings li'),
      complete: visible('complete') ? document.getElementById('complete').textContent : null,
      songs: visible('counts-box') ? document.getElementById('songs').textContent : null,
      presets: visible('counts-box') ? document.getElementById('presets').textContent : null,
      notConverted: visible('not-converted-row') ? document.getElementById('not-converted').textContent : null,
      ended: visible('ended') ? document.getElementById('ended').textContent : null,
      download: visible('download'),
    };
  });
}

async function foundList(page) {
  return page.$$eval('#found-list li', (items) => items.map((item) => item.textContent));
}

function expectSameRun(result, expected) {
  assert.deepEqual(result.lines, expected.lines);
  assert.deepEqual(result.messages, expected.messages);
  assert.deepEqual(result.warnings, expected.warnings);
  assert.equal(result.songs, String(expected.songs));
  assert.equal(result.presets, String(expected.presets));
  assert.equal(result.notConverted, expected.failed > 0 ? String(expected.failed) : null);
  assert.equal(result.complete, expected.complete ? '--- Conversion Complete ---' : null);
  assert.equal(result.ended, expected.error ? `The run stopped early: ${expected.error}` : null);
}

// The values the progress bar took during the run: it moved forward.
async function expectProgressMoved(page) {
  const values = await page.evaluate(() => window.progressValues);
  const moved = values.filter((value) => value > 0);
  assert.ok(moved.length >= 2, `the progress bar took the values ${JSON.stringify(values)}`);
  assert.ok(moved.every((value, i) => i === 0 || value >= moved[i - 1]), `the progress bar went back: ${JSON.stringify(values)}`);
}

// The resident memory of this test's child processes (the browser's, and
// the small server's), in bytes, by kind of process (chromium's --type:
// renderer, gpu-process, utility, ...; "browser" for its main process).
function browserRss() {
  const parents = new Map();
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      parents.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* ended meanwhile */ }
  }
  const ours = new Set([process.pid]);
  for (let grown = true; grown;) {
    grown = false;
    for (const [pid, parent] of parents) if (ours.has(parent) && !ours.has(pid)) { ours.add(pid); grown = true; }
  }
  const byKind = {};
  ours.delete(process.pid);
  for (const pid of ours) {
    try {
      const bytes = Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const kind = /--type=([\w-]+)/.exec(command)?.[1] ?? (command.includes('chrom') ? 'browser' : 'other');
      byKind[kind] = (byKind[kind] ?? 0) + bytes;
    } catch { /* ended meanwhile */ }
  }
  return byKind;
}

const total = (byKind) => Object.values(byKind).reduce((sum, bytes) => sum + bytes, 0);

// Samples the browser's memory while `work` runs; logs time and growth, in
// all and by kind of process (each kind's own peak).
async function measured(label, work) {
  const before = browserRss();
  let peak = total(before);
  const peaks = { ...before };
  const sampler = setInterval(() => {
    const now = browserRss();
    peak = Math.max(peak, total(now));
    for (const [kind, bytes] of Object.entries(now)) peaks[kind] = Math.max(peaks[kind] ?? 0, bytes);
  }, 100);
  const started = Date.now();
  try {
    return await work();
  } finally {
    clearInterval(sampler);
    const mb = (bytes) => (bytes / 1048576).toFixed(0);
    const kinds = Object.entries(peaks).map(([kind, bytes]) => `${kind} +${mb(bytes - (before[kind] ?? 0))}`).join(', ');
    console.log(`# ${label}: ${((Date.now() - started) / 1000).toFixed(2)} s; browser memory ${mb(total(before))} MB before, `
      + `${mb(peak)} MB at most (+${mb(peak - total(before))} MB: ${kinds})`);
  }
}

// Screenshots of the page as it stands, in the light and the dark theme
// (not of runs of many files: a page thousands of lines long).
async function shoot(page, name) {
  if (name.includes('-many-') && Number(manyFiles) > 100) return;
  for (const colorScheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme });
    await page.screenshot({ path: path.join(shots, `${name}-${colorScheme}.png`), fullPage: true });
  }
}

function expectOnlyOwnRequests(requests) {
  const foreign = requests.filter((url) => !url.startsWith(baseUrl) && !url.startsWith('blob:') && !url.startsWith('data:'));
  assert.deepEqual(foreign, []);
}

// The checksums a .zip states for its files, in the central directory and
// in each local header: name -> [central, local]. (The unzipping below
// does not check them.)
function statedChecksums(zip) {
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  const end = zip.length - 22;  // the page writes no comment
  assert.equal(view.getUint32(end, true), 0x06054b50, 'no end of central directory');
  let count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  if (at === 0xffffffff || count === 0xffff) {  // ZIP64
    const record = Number(view.getBigUint64(end - 20 + 8, true));
    count = Number(view.getBigUint64(record + 32, true));
    at = Number(view.getBigUint64(record + 48, true));
  }
  const stated = {};
  for (let i = 0; i < count; i += 1) {
    assert.equal(view.getUint32(at, true), 0x02014b50, 'a broken central directory');
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const name = zip.subarray(at + 46, at + 46 + nameLength).toString('utf8');
    let local = view.getUint32(at + 42, true);
    if (local === 0xffffffff) {  // in the ZIP64 field, after the sizes where they are there too
      const big = view.getUint32(at + 20, true) === 0xffffffff;
      local = Number(view.getBigUint64(at + 46 + nameLength + 4 + (big ? 16 : 0), true));
    }
    stated[name] = [view.getUint32(at + 16, true), view.getUint32(local + 14, true)];
    at += 46 + nameLength + extraLength + view.getUint16(at + 32, true);
  }
  return stated;
}

// The files of the .zip the page offers: name -> sha256; the checksums it
// states are those of the files.
async function downloadedZip(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  const zip = fs.readFileSync(await download.path());
  const files = unzipSync(zip);
  const stated = statedChecksums(zip);
  assert.deepEqual(Object.keys(stated), Object.keys(files));
  for (const [name, bytes] of Object.entries(files)) {
    const crc = zlib.crc32(bytes);
    assert.deepEqual(stated[name], [crc, crc], `the checksums stated for ${name}`);
  }
  return Object.fromEntries(Object.entries(files).map(([name, bytes]) => [name, sha(bytes)]));
}

// The destination files that listed lines name, with k2n-convert's bytes.
function listedFiles(lines, expected) {
  return Object.fromEntries(lines.map((line) => {
    const name = `Tavorn/${/ -> ([^:]+):/.exec(line)[1]}`;
    return [name, expected.tree[name]];
  }));
}

for (const [caseName, colorScheme] of [['stick', 'light'], ['ends', 'dark'], ['blocked', 'light'], ['big', 'dark'], ['many', 'light']]) {
  test(`folder way converts "${caseName}" as k2n-convert does`, async () => {
    const { context, page, requests, errors } = await openPage({ colorScheme, onDisk: true });
    try {
      await folderWay(page, caseName);
      const shot = (step) => shoot(page, `folder-${caseName}-${step}`);
      if (caseName === 'stick') await shot('1-start');
      await chooseFolders(page);
      if (native[caseName].complete) assert.deepEqual(await foundList(page), native[caseName].found);
      if (caseName === 'stick') await shot('2-chosen');
      const result = await measured(`folder way, "${caseName}" (k2n-convert: ${native[caseName].seconds.toFixed(2)} s)`, async () => {
        await page.click('#convert');
        if (caseName === 'big') await shot('3-running');
        return shown(page);
      });
      await shot('4-done');
      expectSameRun(result, native[caseName]);
      await expectProgressMoved(page);
      assert.deepEqual(await pageDestHashes(page), native[caseName].tree);
      assert.deepEqual(await stagingLeft(page), []);
      expectOnlyOwnRequests(requests);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}

test('zip way gives the same files, lines, messages and counts, also with no folder picker', async () => {
  for (const [caseName, colorScheme, how] of [['stick', 'dark', 'input'], ['ends', 'light', 'drop'], ['big', 'light', 'input'], ['many', 'dark', 'input']]) {
    // As in Firefox and Safari: the folder way is not offered.
    const { context, page, requests, errors } = await openPage({ colorScheme, noFolderPicker: caseName === 'stick', onDisk: true });
    try {
      if (caseName === 'stick') {
        assert.equal(await page.isVisible('#way-folder'), false);
        assert.equal(await page.isVisible('#pick-dest'), false);
        assert.equal(await page.isChecked('#way-zip'), true);
      } else {
        await page.check('#way-zip');
      }
      if (how === 'input') {
        await page.setInputFiles('#source-folder-input', path.join(cases, caseName));
      } else {  // dropped on the page
        await page.evaluate(async (names) => {
          const transfer = new DataTransfer();
          for (const name of names) transfer.items.add(new File([await (await fetch(`cases/ends/${name}`)).blob()], name));
          document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
        }, fs.readdirSync(path.join(cases, 'ends')));
      }
      await page.waitForSelector('#found:not([hidden])');
      if (native[caseName].complete) assert.deepEqual(await foundList(page), native[caseName].found);
      await shoot(page, `zip-${caseName}-1-chosen`);
      // The big song is measured against k2n-convert just before and after
      // it, at the same load.
      const nativeBefore = caseName === 'big' ? nativeSeconds(caseName) : null;
      const started = Date.now();
      const result = await measured(`zip way, "${caseName}" (k2n-convert: ${native[caseName].seconds.toFixed(2)} s)`, async () => {
        await page.click('#convert');
        return shown(page);
      });
      const seconds = (Date.now() - started) / 1000;
      console.log(`# zip way, "${caseName}": the page's own measures ${JSON.stringify(await page.evaluate(() => window.lastRunMeasures))}`);
      if (nativeBefore !== null) {
        const nativeAfter = nativeSeconds(caseName);
        console.log(`# zip way, "${caseName}": ${seconds.toFixed(2)} s against k2n-convert's ${nativeBefore.toFixed(2)} s before and ${nativeAfter.toFixed(2)} s after: `
          + `${(2 * seconds / (nativeBefore + nativeAfter)).toFixed(2)} times as long; load ${os.loadavg().map((load) => load.toFixed(2)).join(' ')}`);
      }
      expectSameRun(result, native[caseName]);
      await expectProgressMoved(page);
      await shoot(page, `zip-${caseName}-2-done`);
      assert.deepEqual(await downloadedZip(page), native[caseName].tree);
      expectOnlyOwnRequests(requests);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});

test('Cancel keeps exactly the files it lists, in the folder and in the zip', async () => {
  // Cancelled inside the big song, and at several points of a run of many
  // small files.
  for (const [caseName, after] of [['big', 'BIG.TMR'], ['many', 1], ['many', 7], ['many', 25]]) {
    const { context, page, errors } = await openPage();
    try {
      await folderWay(page, caseName);
      await chooseFolders(page);
      await page.click('#convert');
      // Clicked by the page itself as the Nth line appears, or as the song
      // is shown under way: a click from here comes a few round trips
      // later, by which time a busy machine may have converted the song
      // whole, or the files left.
      await page.evaluate((after) => new Promise((resolve) => {
        const underWay = document.getElementById('under-way');
        const due = () => (typeof after === 'number'
          ? document.querySelector(`#converted li:nth-child(${after})`) !== null
          : !underWay.hidden && underWay.textContent.includes(after));
        const cancelIfDue = () => {
          if (!due()) return false;
          document.getElementById('cancel').click();
          resolve();
          return true;
        };
        if (cancelIfDue()) return;
        const observer = new MutationObserver(() => { if (cancelIfDue()) observer.disconnect(); });
        observer.observe(document.body, { attributes: true, childList: true, subtree: true, characterData: true });
      }), after);
      const result = await shown(page);
      if (caseName === 'big') await shoot(page, 'folder-big-5-cancelled');
      assert.match(result.ended, /^Cancelled/);
      // The worker heard the cancel, inside the big song too: it was not ended.
      assert.equal(await page.evaluate(() => window.lastRunStopped), false);
      assert.equal(result.complete, null);
      // The song was cut short: only the file before it is there.
      if (caseName === 'big') assert.equal(result.lines.length, 1);
      assert.ok(result.lines.length >= (typeof after === 'number' ? after : 1) && result.lines.length < native[caseName].lines.length, `${result.lines.length} lines`);
      assert.deepEqual(result.lines, native[caseName].lines.slice(0, result.lines.length));
      assert.equal(result.presets, String(result.lines.length));
      // Every listed file is there, whole, and nothing else (no hidden file).
      assert.deepEqual(await pageDestHashes(page), listedFiles(result.lines, native[caseName]));
      assert.deepEqual(await stagingLeft(page), []);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
  const { context, page, errors } = await openPage({ colorScheme: 'dark' });
  try {
    await page.check('#way-zip');
    await page.setInputFiles('#source-folder-input', path.join(cases, 'many'));
    await page.waitForSelector('#found:not([hidden])');
    await page.click('#convert');
    await page.waitForSelector('#converted li:nth-child(5)');
    await page.click('#cancel');
    const result = await shown(page);
    await shoot(page, 'zip-many-3-cancelled');
    assert.match(result.ended, /^Cancelled/);
    assert.ok(result.download, 'the zip of the files converted before the cancel is offered');
    assert.deepEqual(await downloadedZip(page), listedFiles(result.lines, native.many));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a run removes what runs cut short left, not what a live run is writing', async () => {
  const { context, page, errors } = await openPage();
  try {
    await folderWay(page, 'blocked');
    // A tab closed mid-run left its staging and a hidden file; another tab's
    // run is writing a hidden file right now (it holds its run's lock).
    await page.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      const staging = await (await root.getDirectoryHandle('k2n-staging', { create: true })).getDirectoryHandle('left-by-a-closed-tab', { create: true });
      await staging.getFileHandle('file-1', { create: true });
      const tavorn = await (await root.getDirectoryHandle('dest')).getDirectoryHandle('Tavorn', { create: true });
      await tavorn.getFileHandle('.k2n-closed.1', { create: true });
      await tavorn.getFileHandle('.k2n-live.1', { create: true });
      await new Promise((held) => navigator.locks.request('k2n-run:live', () => { held(); return new Promise(() => {}); }));
    });
    await chooseFolders(page);
    await page.click('#convert');
    expectSameRun(await shown(page), native.blocked);
    assert.deepEqual(await stagingLeft(page), []);
    const left = await pageDestHashes(page);
    assert.deepEqual(Object.keys(left).filter((name) => name.includes('.k2n-')), ['Tavorn/.k2n-live.1']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a source that changed or went after it was chosen is that file\'s trouble', async () => {
  // Zip way: a chosen file is rewritten on disk before the run; a big song
  // too, which is read through a copy.
  const changes = [['blocked', 'B2.TPG', 'Could not open Source Preset File'], ['big', 'BIG.TMR', 'Could not open Source Music File']];
  for (const [caseName, changed, text] of changes) {
    const expectedLines = native[caseName].lines.filter((line) => !line.startsWith(`${changed} `));
    assert.equal(expectedLines.length, 2);
    const chosen = path.join(work, `changed-${caseName}`);
    fs.cpSync(path.join(cases, caseName), chosen, { recursive: true });
    const { context, page, errors } = await openPage();
    try {
      await page.check('#way-zip');
      await page.setInputFiles('#source-folder-input', chosen);
      await page.waitForSelector('#found:not([hidden])');
      fs.writeFileSync(path.join(chosen, changed), 'rewritten since');
      fs.utimesSync(path.join(chosen, changed), new Date(), new Date(Date.now() + 5000));
      await page.click('#convert');
      const result = await shown(page);
      assert.deepEqual(result.messages, [`${text}: ${changed} (the file was changed or removed after it was chosen)`]);
      assert.deepEqual(result.lines, expectedLines);
      assert.equal(result.complete, '--- Conversion Complete ---');
      assert.equal(result.notConverted, '1');
      assert.deepEqual(Object.keys(await downloadedZip(page)).sort(), Object.keys(listedFiles(expectedLines, native[caseName])).sort());
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
  // Folder way: a file is removed while the song before it is converted.
  const { context, page, errors } = await openPage();
  try {
    await folderWay(page, 'big');
    await chooseFolders(page);
    await page.click('#convert');
    await page.waitForSelector('#converted li');
    await page.evaluate(async () => (await (await navigator.storage.getDirectory()).getDirectoryHandle('source')).removeEntry('C3.TPG'));
    const result = await shown(page);
    assert.deepEqual(result.messages, ['Could not open Source Preset File: C3.TPG (No such file or directory)']);
    assert.deepEqual(result.lines, native.big.lines.slice(0, 2));
    assert.equal(result.notConverted, '1');
    assert.equal(result.complete, '--- Conversion Complete ---');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a name with a backslash, which no stick holds, is reported as the medium refuses it', async () => {
  // k2n-convert writes it on this machine's file system; a stick refuses the
  // destination name, and so does the page, in both ways.
  const [kept, refused] = native.backslash.lines;
  assert.match(refused, /^B\\2\.TPG -> N\\2\.NPG:/);
  const expected = {
    ...native.backslash, lines: [kept], messages: ['Could not open Destination Preset File: N\\2.NPG (Invalid argument)'],
    presets: 1, failed: 1,
  };
  for (const way of ['folder', 'zip']) {
    const { context, page, errors } = await openPage();
    try {
      if (way === 'zip') {
        await page.check('#way-zip');
        await page.setInputFiles('#source-folder-input', path.join(cases, 'backslash'));
        await page.waitForSelector('#found:not([hidden])');
      } else {
        // The private file system takes no such name either: the source is
        // the files themselves, the destination a folder there.
        await folderWay(page, 'blocked');
        await page.evaluate(async (names) => {
          const files = new Map();
          for (const name of names) files.set(name, new File([await (await fetch(`cases/backslash/${encodeURIComponent(name)}`)).blob()], name));
          const source = { name: 'backslash', files, folders: new Map() };
          const picker = window.showDirectoryPicker;
          window.showDirectoryPicker = async (options) => (options.id === 'k2n-source' ? source : picker(options));
        }, fs.readdirSync(path.join(cases, 'backslash')));
        await chooseFolders(page);
      }
      assert.deepEqual(await foundList(page), native.backslash.found);
      await page.click('#convert');
      expectSameRun(await shown(page), expected);
      const written = way === 'zip' ? await downloadedZip(page) : await pageDestHashes(page);
      assert.deepEqual(written, { 'Tavorn/N1.NPG': native.backslash.tree['Tavorn/N1.NPG'] });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});

test('the list of files found is that of the last choice, or says there is nothing to convert', async () => {
  const { context, page } = await openPage();
  try {
    const nothing = path.join(work, 'nothing');
    fs.mkdirSync(path.join(nothing, 'empty'), { recursive: true });
    fs.writeFileSync(path.join(nothing, 'README.TXT'), 'no presets here\n');
    await page.check('#way-zip');
    await page.setInputFiles('#source-folder-input', nothing);
    await page.waitForSelector('#source-status:has-text("nothing to convert")');
    assert.equal(await page.isDisabled('#convert'), true);
    await page.setInputFiles('#source-folder-input', path.join(nothing, 'empty'));
    await page.waitForSelector('#source-status:has-text("The chosen folder is empty")');
    assert.equal(await page.isDisabled('#convert'), true);
    // Two choices in quick succession: the second one's files stay shown.
    await page.setInputFiles('#source-folder-input', path.join(cases, 'stick'));
    await page.setInputFiles('#source-folder-input', path.join(cases, 'blocked'));
    await page.waitForSelector('#found:not([hidden])');
    await page.waitForTimeout(500);
    assert.deepEqual(await foundList(page), native.blocked.found);
  } finally {
    await context.close();
  }
});

// Tabs until `matches` holds for the focused element; answers its id.
async function tabTo(page, matches, most = 20) {
  for (let i = 0; i < most; i += 1) {
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => document.activeElement.id || document.activeElement.textContent.trim());
    if (matches(focused)) return focused;
  }
  throw new Error('not reached with Tab');
}

// The focused element shows a focus ring of at least 2 pixels.
async function expectVisibleFocus(page) {
  const ring = await page.evaluate(() => {
    const style = getComputedStyle(document.activeElement);
    return { style: style.outlineStyle, width: parseFloat(style.outlineWidth), color: style.outlineColor };
  });
  assert.ok(ring.style !== 'none' && ring.width >= 2, `focus ring: ${JSON.stringify(ring)}`);
}

test('the choose controls answer the keyboard and show where the focus is', async () => {
  for (const [colorScheme, noFolderPicker] of [['light', false], ['dark', true]]) {
    const { context, page } = await openPage({ colorScheme, noFolderPicker });
    try {
      // The key opens the browser's chooser, and what is chosen there is
      // the source.
      // (Choosers are caught from the start: one that opened before its
      // catching began would stay open and keep others from opening.)
      const choosers = [];
      page.on('filechooser', (chooser) => choosers.push(chooser));
      await page.waitForTimeout(200);
      const opensChooser = async (key, chosen, found) => {
        const before = choosers.length;
        await page.keyboard.press(key);
        for (let waited = 0; choosers.length === before; waited += 50) {
          assert.ok(waited < 10_000, `${key} opened no chooser`);
          await page.waitForTimeout(50);
        }
        await choosers.at(-1).setFiles(chosen);
        await page.waitForFunction((count) => document.querySelectorAll('#found-list li').length === count, found.length);
        assert.deepEqual(await foundList(page), found);
      };
      await tabTo(page, (id) => id === 'pick-source');
      await expectVisibleFocus(page);
      if (noFolderPicker) {
        await opensChooser('Space', path.join(cases, 'stick'), native.stick.found);
      } else {
        await folderWay(page, 'stick');
        await page.keyboard.press('Enter');
        await page.waitForSelector('#found:not([hidden])');
        assert.equal(await page.evaluate(() => window.pickerCalls), 1);
      }
      await tabTo(page, (id) => id === 'pick-files');
      await expectVisibleFocus(page);
      await opensChooser('Enter', ['A1.TPG', 'B2.TPG'].map((name) => path.join(cases, 'blocked', name)), ['A1.TPG', 'B2.TPG']);
      await tabTo(page, (id) => id === 'way-folder' || id === 'way-zip');
      await expectVisibleFocus(page);
    } finally {
      await context.close();
    }
  }
});

test('the page reads at 200% zoom and at 375 pixels', async () => {
  for (const viewport of [{ width: 640, height: 900 }, { width: 375, height: 800 }]) {
    const { context, page } = await openPage({ viewport });
    try {
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `the page is ${overflow} CSS pixels too wide at ${viewport.width}`);
      await shoot(page, `narrow-${viewport.width}-1-start`);
    } finally {
      await context.close();
    }
  }
});

// source text -> translation, from one of the window's translation files.
function windowTranslations(language) {
  const ts = fs.readFileSync(path.join(here, `../../window/translations/k2n_${language}.ts`), 'utf8');
  const unescape = (text) => text.replaceAll('&lt;', '<').replaceAll('&gt;', '>').replaceAll('&quot;', '"').replaceAll('&apos;', "'").replaceAll('&amp;', '&');
  return Object.fromEntries([...ts.matchAll(/<source>([^<]*)<\/source>\s*<translation>([^<]*)<\/translation>/g)]
    .map(([, source, translation]) => [unescape(source), unescape(translation)]));
}

// The page's own texts, by language (web/page_texts.json).
const pageTexts = JSON.parse(fs.readFileSync(path.join(here, '../../web/page_texts.json'), 'utf8'));

test('the page speaks the browser\'s language: the program\'s texts as the window translates them, and its own', async () => {
  for (const [locale, language] of [['de-DE', 'de'], ['fr-FR', 'fr'], ['nl-NL', 'nl']]) {
    const { context, page } = await openPage({ locale });
    try {
      const words = windowTranslations(language);
      const own = (text, values = {}) => pageTexts[text][language].replace(/\{(\w+)\}/g, (all, name) => String(values[name]));
      // Every text the page marks for translation is one of that language's.
      const known = new Set([...Object.values(words), ...Object.values(pageTexts).map((texts) => texts[language])]);
      const untranslated = await page.evaluate((known) => [...document.querySelectorAll('[data-text], [data-html], [data-label]')]
        .map((element) => (element.hasAttribute('data-label') ? element.getAttribute('aria-label')
          : element.hasAttribute('data-html') ? element.innerHTML : element.textContent))
        .filter((text) => !known.includes(text)), [...known]);
      assert.deepEqual(untranslated, []);
      assert.equal(await page.getAttribute('html', 'lang'), language);
      assert.equal(await page.title(), own('K2N: convert K-series presets and songs'));
      await page.check('#way-zip');
      await page.setInputFiles('#source-folder-input', path.join(cases, 'stick'));
      await page.waitForSelector('#found:not([hidden])');
      assert.equal(await page.textContent('#source-status'), own('Reading the {folder} folder of {source}.', { folder: 'tavorn', source: 'stick' }));
      assert.equal(await page.textContent('#found-summary'), own('{count} preset and song files found', { count: native.stick.found.length }));
      assert.equal(await page.textContent('#convert'), words.Convert);
      await page.click('#convert');
      const result = await shown(page);
      assert.equal(result.complete, words['--- Conversion Complete ---']);
      assert.deepEqual(await page.$$eval('.counts dt', (terms) => terms.map((term) => term.textContent)),
        [words['Music Files Converted'], words['Preset Files Converted'], own('Files Not Converted')]);
      assert.deepEqual(result.messages, [`${words['Source Music File is incomplete']}: SHORT.TMR`, `${words['Source Preset File is incomplete']}: SHORT.TPG`]);
      assert.deepEqual(result.warnings, [own('warning: {name}, converted from {earlier} earlier in this run, was replaced by the conversion of {source}',
        { name: 'NB.NPG', earlier: 'AB.TPG', source: 'XB.TPG' })]);
      assert.deepEqual(result.lines, native.stick.lines);
      assert.match(await page.textContent('#announce'), new RegExp(`${own('Files Not Converted')}: 2\\. ${own('Tavorn.zip is ready to download.').replaceAll('.', '\\.')}$`));
      if (language === 'de') await shoot(page, 'zip-stick-3-done-de');
    } finally {
      await context.close();
    }
  }
});

test('the Content-Security-Policy allows only the page\'s own files', async () => {
  const { context, page } = await openPage();
  try {
    const policy = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
    assert.ok(policy, 'the page states its policy');
    assert.match(policy, /default-src 'self'/);
    assert.doesNotMatch(policy, /'unsafe-inline'|'unsafe-eval'|\*/);
    // The worker's scripts are served under the same policy.
    for (const file of ['', 'worker.js']) {
      const response = await page.request.get(`${baseUrl}${file}`);
      assert.equal(response.headers()['content-security-policy'], policy, `${file || 'the page'} is served under the page's policy`);
    }
    // It holds: an inline script does not run.
    const ran = await page.evaluate(() => {
      const script = document.createElement('script');
      script.textContent = 'window.inlineRan = true';
      document.head.append(script);
      return window.inlineRan === true;
    });
    assert.equal(ran, false);
  } finally {
    await context.close();
  }
});

// The relative luminance of a CSS rgb() colour.
function luminance(color) {
  const [r, g, b] = color.match(/[\d.]+/g).slice(0, 3).map((v) => {
    const c = Number(v) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

test('both themes: the dark one is dark, and axe-core finds nothing serious', async () => {
  for (const colorScheme of ['light', 'dark']) {
    // axe is injected as a script of the test's, which the page's policy
    // would refuse.
    const { context, page } = await openPage({ colorScheme, bypassCSP: true });
    try {
      const colors = await page.evaluate(() => {
        const style = getComputedStyle(document.body);
        return { background: style.backgroundColor, text: style.color };
      });
      if (colorScheme === 'dark') {
        assert.ok(luminance(colors.background) < 0.05 && luminance(colors.text) > 0.6, `dark theme: ${JSON.stringify(colors)}`);
      } else {
        assert.ok(luminance(colors.background) > 0.8 && luminance(colors.text) < 0.05, `light theme: ${JSON.stringify(colors)}`);
      }
      const audit = async (state) => {
        await page.addScriptTag({ content: axeSource });
        const results = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
        const grave = results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
          .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
        console.log(`# axe, ${colorScheme}, ${state}: ${results.violations.length} violations`
          + `${results.violations.map((v) => ` ${v.id}/${v.impact}`).join('')}`);
        assert.deepEqual(grave, [], `${colorScheme}, ${state}`);
      };
      await audit('start');
      await page.check('#way-zip');
      await page.setInputFiles('#source-folder-input', path.join(cases, 'stick'));
      await page.waitForSelector('#found:not([hidden])');
      await page.click('#found summary');
      await audit('chosen');
      await page.click('#convert');
      await shown(page);
      await audit('done');
    } finally {
      await context.close();
    }
  }
});

test('a new version of the page says so and is used from the next load', async () => {
  const { context, page } = await openPage();
  const served = path.join(work, 'site');
  const appFile = path.join(served, 'app.js');
  const workerFile = path.join(served, 'sw.js');
  const [app, serviceWorker] = [fs.readFileSync(appFile, 'utf8'), fs.readFileSync(workerFile, 'utf8')];
  try {
    await page.evaluate(async () => { await navigator.serviceWorker.ready; });
    await page.reload();  // under the service worker's control
    assert.equal(await page.isVisible('#update'), false);
    // Published anew: another app.js, and so another cache name.
    fs.writeFileSync(appFile, `${app}\nwindow.newVersion = true;\n`);
    fs.writeFileSync(workerFile, serviceWorker.replace(/const CACHE = 'k2n-([^']*)'/, "const CACHE = 'k2n-$1-new'"));
    await page.reload();
    await page.waitForSelector('#update:not([hidden])', { timeout: 30_000 });
    await page.reload();
    assert.equal(await page.evaluate(() => window.newVersion), true);
  } finally {
    fs.writeFileSync(appFile, app);
    fs.writeFileSync(workerFile, serviceWorker);
    await context.close();
  }
});

test('after the first visit the page converts with no network', async () => {
  const { context, page, errors } = await openPage();
  try {
    await page.evaluate(async () => { await navigator.serviceWorker.ready; });
    await page.reload();  // now under the service worker's control
    await page.evaluate(async () => { await navigator.serviceWorker.ready; });
    await context.setOffline(true);
    await page.reload();
    await page.check('#way-zip');
    await page.setInputFiles('#source-files-input',
      fs.readdirSync(path.join(cases, 'ends')).map((name) => path.join(cases, 'ends', name)));
    await page.waitForSelector('#found:not([hidden])');
    await page.click('#convert');
    expectSameRun(await shown(page), native.ends);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
