// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The page in headless Chromium against k2n-convert on the same generated
// files: through the folder way (real directory handles of the origin's
// private file system, returned by an overridden picker) and through the
// zip way, every output byte-identical, the same lines, messages and counts;
// a cancelled run leaves no partial file. Screenshots of each step, light
// and dark, go to K2N_SHOTS.
//
// Environment: K2N_SITE (the built site), K2N_CONVERT (k2n-convert),
// K2N_PAGE_CASES (k2n-page-cases), K2N_SHOTS, CHROMIUM (default
// /usr/bin/chromium), K2N_BIG_MB (the big song's size, default 40).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const here = path.dirname(new URL(import.meta.url).pathname);
const require = createRequire(path.join(here, '../../web/package.json'));
const { chromium } = require('playwright-core');
const { unzipSync } = require('fflate');

const env = (name, fallback) => {
  const value = process.env[name] ?? fallback;
  if (value === undefined) throw new Error(`${name} is not set`);
  return value;
};
const site = env('K2N_SITE');
const convertTool = env('K2N_CONVERT');
const casesTool = env('K2N_PAGE_CASES');
const shots = env('K2N_SHOTS', path.join(site, '..', 'screenshots'));
const bigMegabytes = env('K2N_BIG_MB', '40');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'k2n-page-'));
const cases = path.join(work, 'cases');
let server;
let baseUrl;
let browser;
const native = {};  // case name -> what k2n-convert made of it

const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');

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

// k2n-convert's run: its per-file lines, the messages of files it could not
// convert ("text: NAME"), its counts and what it wrote.
function runNative(name, args, dest, treeRoot = dest) {
  fs.mkdirSync(dest, { recursive: true });
  const started = process.hrtime.bigint();
  const result = spawnSync(convertTool, [...args, dest], { encoding: 'utf8' });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  const lines = result.stdout.split('\n').filter(Boolean);
  const counts = Object.fromEntries(
    lines.filter((l) => l.includes('Files Converted: ')).map((l) => l.split(': ')));
  const messages = result.stderr.split('\n')
    .filter((l) => / File (is incomplete|): /.test(l) || /^k2n-convert: (Could not|Source)/.test(l))
    .map((l) => l.replace(/^k2n-convert: /, '').replace(/: (.*\/)?([^/]+)$/, ': $2'));
  native[name] = {
    status: result.status,
    lines: lines.filter((l) => l.includes(' -> ')),
    messages,
    songs: counts['Music Files Converted'],
    presets: counts['Preset Files Converted'],
    tree: treeHashes(treeRoot),
    seconds,
  };
}

before(async () => {
  const made = spawnSync(casesTool, [cases, bigMegabytes], { stdio: 'inherit' });
  assert.equal(made.status, 0, 'k2n-page-cases failed');
  runNative('stick', ['--media', path.join(cases, 'stick')], path.join(work, 'native', 'stick'));
  // Without --media into DEST/Tavorn, where the page writes it too.
  runNative('ends', [path.join(cases, 'ends')], path.join(work, 'native', 'ends', 'Tavorn'), path.join(work, 'native', 'ends'));
  runNative('big', ['--media', path.join(cases, 'big')], path.join(work, 'native', 'big'));
  // The run over "ends" must really end early, or that case proves nothing.
  assert.equal(native.ends.status, 2);
  assert.equal(native.stick.messages.length, 2);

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
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox'],
  });
  fs.mkdirSync(shots, { recursive: true });
});

after(async () => {
  await browser?.close();
  server?.kill();
  fs.rmSync(work, { recursive: true, force: true });
});

// A fresh page: its own origin storage; every request it makes is recorded.
async function openPage(colorScheme = 'light') {
  const context = await browser.newContext({ acceptsDownloads: true, colorScheme, viewport: { width: 900, height: 1000 } });
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  // The page's worker, wrapped so that a test can cancel at a chosen moment:
  // at the first entry that starts after a file was converted.
  await page.addInitScript(() => {
    const Real = window.Worker;
    window.Worker = class extends Real {
      constructor(...args) {
        super(...args);
        let converted = false;
        this.addEventListener('message', ({ data }) => {
          if (data.type === 'converted') converted = true;
          if (window.cancelAfterFirstFile && converted && data.type === 'entry') this.postMessage({ type: 'cancel' });
        });
      }
    };
  });
  await page.goto(baseUrl);
  return { context, page, requests, errors };
}

// Copies a case into the page's private file system (as "source") and makes
// an empty "dest" beside it; the folder pickers answer these two.
async function folderWay(page, caseName) {
  const files = Object.keys(treeHashes(path.join(cases, caseName)));
  const folders = fs.readdirSync(path.join(cases, caseName), { recursive: true, withFileTypes: true })
    .filter((e) => e.isDirectory())
    .map((e) => path.relative(path.join(cases, caseName), path.join(e.parentPath ?? e.path, e.name)));
  await page.evaluate(async ({ caseName, files, folders }) => {
    const root = await navigator.storage.getDirectory();
    const source = await root.getDirectoryHandle('source', { create: true });
    const folderOf = async (parts) => {
      let dir = source;
      for (const part of parts) dir = await dir.getDirectoryHandle(part, { create: true });
      return dir;
    };
    for (const folder of folders) await folderOf(folder.split('/'));
    for (const file of files) {
      const parts = file.split('/');
      const dir = await folderOf(parts.slice(0, -1));
      const writable = await (await dir.getFileHandle(parts.at(-1), { create: true })).createWritable();
      await (await fetch(`cases/${caseName}/${file}`)).body.pipeTo(writable);
    }
    const dest = await root.getDirectoryHandle('dest', { create: true });
    window.showDirectoryPicker = async ({ id }) => (id === 'k2n-source' ? source : dest);
  }, { caseName, files, folders });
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

// What runs left in the private file system's staging folder.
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
  await page.waitForSelector('body[data-run=done]', { timeout: 120_000 });
  return page.evaluate(() => {
    const texts = (selector) => [...document.querySelectorAll(selector)].map((e) => e.textContent);
    const visible = (id) => !document.getElementById(id).hidden;
    return {
      lines: texts('#converted li'),
      messages: texts('#failed li'),
      complete: visible('complete') ? document.querySelector('.complete').textContent : null,
      songs: visible('complete') ? document.getElementById('songs').textContent : undefined,
      presets: visible('complete') ? document.getElementById('presets').textContent : undefined,
      ended: visible('ended') ? document.getElementById('ended').textContent : null,
    };
  });
}

function expectSameRun(page, expected) {
  assert.deepEqual(page.lines, expected.lines);
  assert.deepEqual(page.messages, expected.messages);
  if (expected.status === 2) {
    assert.equal(page.complete, null);
    // The entry as the user knows it, not the module's folders.
    assert.match(page.ended, /stopped early: no destination name can be made from "Cnotpg"$/);
  } else {
    assert.equal(page.complete, '--- Conversion Complete ---');
    assert.equal(page.songs, expected.songs);
    assert.equal(page.presets, expected.presets);
    assert.equal(page.ended, null);
  }
}

// The resident memory of this test's child processes (the browser's, and
// the small server's), in bytes.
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
  let total = 0;
  ours.delete(process.pid);
  for (const pid of ours) {
    try {
      total += Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
    } catch { /* ended meanwhile */ }
  }
  return total;
}

// Screenshots of the page as it stands, in the light and the dark theme.
async function shoot(page, name) {
  for (const colorScheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme });
    await page.screenshot({ path: path.join(shots, `${name}-${colorScheme}.png`), fullPage: true });
  }
}

function expectOnlyOwnRequests(requests) {
  const foreign = requests.filter((url) => !url.startsWith(baseUrl) && !url.startsWith('blob:') && !url.startsWith('data:'));
  assert.deepEqual(foreign, []);
}

for (const [caseName, scheme] of [['stick', 'light'], ['ends', 'dark'], ['big', 'light']]) {
  test(`folder way converts "${caseName}" as k2n-convert does`, async () => {
    const { context, page, requests, errors } = await openPage(scheme);
    try {
      await folderWay(page, caseName);
      const shot = (step) => shoot(page, `folder-${caseName}-${step}`);
      if (caseName === 'stick') await shot('1-start');
      await page.click('#pick-source');
      await page.waitForSelector('#found:not([hidden])');
      await page.click('#pick-dest');
      await page.waitForSelector('#convert:not([disabled])');
      if (caseName === 'stick') await shot('2-chosen');
      const rssBefore = browserRss();
      let rssPeak = rssBefore;
      const sampler = setInterval(() => { rssPeak = Math.max(rssPeak, browserRss()); }, 100);
      const started = Date.now();
      await page.click('#convert');
      if (caseName === 'big') await shot('2-running');  // most likely still under way
      const result = await shown(page).finally(() => clearInterval(sampler));
      const seconds = (Date.now() - started) / 1000;
      await shot('3-done');
      expectSameRun(result, native[caseName]);
      assert.deepEqual(await pageDestHashes(page), native[caseName].tree);
      assert.deepEqual(await stagingLeft(page), []);
      expectOnlyOwnRequests(requests);
      assert.deepEqual(errors, []);
      if (caseName === 'big') {
        const memory = await page.evaluate(() => window.lastRunMemory);
        const mb = (bytes) => (bytes / 1048576).toFixed(1);
        console.log(`# big song (${bigMegabytes} MB): page ${seconds.toFixed(2)} s, k2n-convert ${native.big.seconds.toFixed(2)} s; `
          + `browser memory ${mb(rssBefore)} MB before, ${mb(rssPeak)} MB at most during the run; `
          + `worker: ${JSON.stringify(memory)}`);
      }
    } finally {
      await context.close();
    }
  });
}

test('zip way gives the same files, lines, messages and counts', async () => {
  for (const [caseName, scheme] of [['stick', 'dark'], ['ends', 'light']]) {
    const { context, page, requests, errors } = await openPage(scheme);
    try {
      await page.check('#way-zip');
      if (caseName === 'stick') {
        await page.setInputFiles('#source-folder-input', path.join(cases, 'stick'));
      } else {  // dropped on the page
        await page.evaluate(async (names) => {
          const transfer = new DataTransfer();
          for (const name of names) transfer.items.add(new File([await (await fetch(`cases/ends/${name}`)).blob()], name));
          document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
        }, fs.readdirSync(path.join(cases, 'ends')));
      }
      await page.waitForSelector('#found:not([hidden])');
      await shoot(page, `zip-${caseName}-1-chosen`);
      await page.click('#convert');
      const result = await shown(page);
      expectSameRun(result, native[caseName]);
      await shoot(page, `zip-${caseName}-2-done`);
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
      const zip = unzipSync(fs.readFileSync(await download.path()));
      const got = Object.fromEntries(Object.entries(zip).map(([name, bytes]) => [name, sha(bytes)]));
      assert.deepEqual(got, native[caseName].tree);
      expectOnlyOwnRequests(requests);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});

test('a cancelled run leaves no partial destination file', async () => {
  const { context, page } = await openPage();
  try {
    await folderWay(page, 'big');
    await page.click('#pick-source');
    await page.waitForSelector('#found:not([hidden])');
    await page.click('#pick-dest');
    await page.evaluate(() => { window.cancelAfterFirstFile = true; });
    await page.click('#convert');
    const result = await shown(page);
    assert.match(result.ended, /Cancelled/);
    assert.equal(result.complete, null);
    // The first preset was converted before the cancel; the song under way
    // and the preset after it were not written, not even in part.
    assert.deepEqual(await pageDestHashes(page), { 'Tavorn/N1.NPG': native.big.tree['Tavorn/N1.NPG'] });
    assert.deepEqual(await stagingLeft(page), []);
  } finally {
    await context.close();
  }
});

test('the page reads at 200% zoom and works with the keyboard', async () => {
  const context = await browser.newContext({ viewport: { width: 640, height: 900 }, deviceScaleFactor: 2 });
  const page = await context.newPage();
  try {
    await page.goto(baseUrl);
    // 200% zoom of a 1280-pixel window: the layout fits 640 CSS pixels.
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `the page is ${overflow} CSS pixels too wide`);
    await shoot(page, 'zoom-200-1-start');
    // Tab reaches the source buttons, the way choice and the convert button in order.
    const reached = [];
    for (let i = 0; i < 8; i += 1) {
      await page.keyboard.press('Tab');
      reached.push(await page.evaluate(() => document.activeElement.id || document.activeElement.textContent.trim()));
    }
    assert.deepEqual(reached.slice(0, 3), ['pick-source', 'Choose a folder…', 'Choose files…']);
    assert.ok(reached.includes('way-folder'));
  } finally {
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
