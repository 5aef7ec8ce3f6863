// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The .zip of a zip-way run, made without holding its files in memory: each
// converted file stays a Blob (on disk where the browser staged it there),
// its checksum is taken as it is written (staging.js), and the archive is a
// Blob of those Blobs with small headers between them. Files are stored as
// they are; ZIP64 records are written where sizes or offsets pass 4 GiB.
'use strict';

const ZIP_CRC_TABLES = (() => {
  const tables = Array.from({ length: 8 }, () => new Uint32Array(256));
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    tables[0][n] = c >>> 0;
  }
  for (let n = 0; n < 256; n += 1) {
    for (let t = 1; t < 8; t += 1) tables[t][n] = (tables[0][tables[t - 1][n] & 0xff] ^ (tables[t - 1][n] >>> 8)) >>> 0;
  }
  return tables;
})();

// The CRC-32 of `bytes` continued from `crc` (0 to start).
function zipCrc32(crc, bytes) {
  const [t0, t1, t2, t3, t4, t5, t6, t7] = ZIP_CRC_TABLES;
  let c = ~crc >>> 0;
  let i = 0;
  const end8 = bytes.length - (bytes.length % 8);
  for (; i < end8; i += 8) {
    const a = (c ^ (bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24))) >>> 0;
    c = t7[a & 0xff] ^ t6[(a >>> 8) & 0xff] ^ t5[(a >>> 16) & 0xff] ^ t4[a >>> 24]
      ^ t3[bytes[i + 4]] ^ t2[bytes[i + 5]] ^ t1[bytes[i + 6]] ^ t0[bytes[i + 7]];
  }
  for (; i < bytes.length; i += 1) c = t0[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

const ZIP_32_LIMIT = 0xffffffff;
const ZIP_VERSION = 45;        // 4.5: ZIP64
const ZIP_UTF8_NAMES = 0x0800;

class ZipBytes {
  constructor(size) {
    this.bytes = new Uint8Array(size);
    this.view = new DataView(this.bytes.buffer);
    this.at = 0;
  }

  u16(value) { this.view.setUint16(this.at, value, true); this.at += 2; return this; }
  u32(value) { this.view.setUint32(this.at, value >>> 0, true); this.at += 4; return this; }
  u64(value) { this.u32(value % 0x100000000); return this.u32(Math.floor(value / 0x100000000)); }
  raw(bytes) { this.bytes.set(bytes, this.at); this.at += bytes.length; return this; }
}

function zipDosTime(date) {
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    date: (Math.max(date.getFullYear() - 1980, 0) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}

// A .zip Blob of `entries`, each { name, size, crc, blob }, in their order.
function zipBlob(entries, when = new Date()) {
  const { time, date } = zipDosTime(when);
  const encoder = new TextEncoder();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const entry of entries) {
    const name = encoder.encode(entry.name);
    const big = entry.size >= ZIP_32_LIMIT;
    const local = new ZipBytes(30 + name.length + (big ? 20 : 0))
      .u32(0x04034b50).u16(ZIP_VERSION).u16(ZIP_UTF8_NAMES).u16(0).u16(time).u16(date).u32(entry.crc)
      .u32(big ? ZIP_32_LIMIT : entry.size).u32(big ? ZIP_32_LIMIT : entry.size)
      .u16(name.length).u16(big ? 20 : 0).raw(name);
    if (big) local.u16(1).u16(16).u64(entry.size).u64(entry.size);
    parts.push(local.bytes, entry.blob);

    const farOffset = offset >= ZIP_32_LIMIT;
    const extra = (big ? 16 : 0) + (farOffset ? 8 : 0);
    const record = new ZipBytes(46 + name.length + (extra ? 4 + extra : 0))
      .u32(0x02014b50).u16(ZIP_VERSION).u16(ZIP_VERSION).u16(ZIP_UTF8_NAMES).u16(0).u16(time).u16(date)
      .u32(entry.crc).u32(big ? ZIP_32_LIMIT : entry.size).u32(big ? ZIP_32_LIMIT : entry.size)
      .u16(name.length).u16(extra ? 4 + extra : 0).u16(0).u16(0).u16(0).u32(0)
      .u32(farOffset ? ZIP_32_LIMIT : offset).raw(name);
    if (extra) {
      record.u16(1).u16(extra);
      if (big) record.u64(entry.size).u64(entry.size);
      if (farOffset) record.u64(offset);
    }
    central.push(record.bytes);
    offset += local.bytes.length + entry.size;
  }
  const centralSize = central.reduce((sum, record) => sum + record.length, 0);
  const zip64 = entries.length >= 0xffff || offset >= ZIP_32_LIMIT || centralSize >= ZIP_32_LIMIT;
  const tail = [];
  if (zip64) {
    tail.push(new ZipBytes(56).u32(0x06064b50).u64(44).u16(ZIP_VERSION).u16(ZIP_VERSION).u32(0).u32(0)
      .u64(entries.length).u64(entries.length).u64(centralSize).u64(offset).bytes);
    tail.push(new ZipBytes(20).u32(0x07064b50).u32(0).u64(offset + centralSize).u32(1).bytes);
  }
  const count = zip64 ? 0xffff : entries.length;
  tail.push(new ZipBytes(22).u32(0x06054b50).u16(0).u16(0).u16(count).u16(count)
    .u32(zip64 ? ZIP_32_LIMIT : centralSize).u32(zip64 ? ZIP_32_LIMIT : offset).u16(0).bytes);
  return new Blob([...parts, ...central, ...tail], { type: 'application/zip' });
}
