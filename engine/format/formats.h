// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Layouts of the preset and song files: the file header, the record areas,
// the arrangement of legacy records, and the in-memory conversions of the
// parts of a file that have a fixed size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "format/big_endian.h"
#include "format/record_map.h"

namespace k2n {

// --- File header -----------------------------------------------------------
inline constexpr std::size_t kHeaderSize = 1024;
inline constexpr std::size_t kVersionAt = 29;  // format version character
inline constexpr Byte kVersion2 = '2';
inline constexpr Byte kVersion3 = '3';
inline constexpr Byte kVersion4 = '4';
inline constexpr std::size_t kSongMarkAt = 130;  // set in song headers only
inline constexpr Byte kSongMark = 0x90;
inline constexpr std::size_t kV4BlockAt = 144;

// Written into bytes 144..185 of every destination header. As 21 big-endian
// words: 0, header size 1024, 55 records, record size 624, 16, then the
// sixteen field widths of a version-4 record (they add up to 624).
inline constexpr std::array<Byte, 42> kV4HeaderBlock{
    0x00, 0x00, 0x04, 0x00, 0x00, 0x37, 0x02, 0x70, 0x00, 0x10, 0x00, 0x1A, 0x00, 0x80,
    0x00, 0x0E, 0x00, 0x18, 0x00, 0x32, 0x00, 0x34, 0x00, 0x16, 0x00, 0x1C, 0x00, 0x1C,
    0x00, 0x0E, 0x00, 0x0C, 0x00, 0x18, 0x00, 0x40, 0x00, 0x1E, 0x00, 0x1E, 0x00, 0x4E,
};

enum class FileKind { Preset, Song };

// A preset is legacy only when it says version 2; a song whenever it does
// not say version 3.
constexpr bool IsLegacySource(FileKind kind, Byte versionCharacter) {
  return kind == FileKind::Preset ? versionCharacter == kVersion2 : versionCharacter != kVersion3;
}

// Copies a source header into a destination header, rewritten for version 4.
void RewriteHeader(FileKind kind, Bytes source, MutableBytes dest);

// --- Preset files ------------------------------------------------------------
inline constexpr int kPresetRecords = 55;
inline constexpr int kLegacyPresetRecords = 50;  // 0..49 are read
inline constexpr std::size_t kPresetDestSize = kHeaderSize + kPresetRecords * kV4RecordSize;  // 35,344

// --- Song files --------------------------------------------------------------
inline constexpr int kSongRecords = 57;
inline constexpr int kLegacySongRecords = 52;
inline constexpr std::size_t kLegacyEventStart = 0x8000;                                   // 32768
inline constexpr std::size_t kV3EventStart = 0x8C00;                                       // 35840
inline constexpr std::size_t kRecordAreaEnd = kHeaderSize + kSongRecords * kV4RecordSize;  // 36,592
inline constexpr std::size_t kSongPadding = 272;        // zero bytes after the records
inline constexpr std::size_t kDestEventStart = 0x9000;  // 36864
static_assert(kRecordAreaEnd + kSongPadding == kDestEventStart);

// The bytes a source must have to be converted: the header and the records
// that are read (presets 30,824 or 34,574; songs 32,016 or 35,794).
std::size_t CompleteSourceSize(FileKind kind, bool legacy);

// Where a song's event stream starts in the source.
constexpr std::size_t EventStreamStart(bool legacy) {
  return legacy ? kLegacyEventStart : kV3EventStart;
}

// The normalized arrangement: for every record of the version-3 arrangement,
// the source record it is taken from. A version-3 source is its own
// arrangement; legacy presets repeat record 0 at the head of five groups of
// eleven, legacy songs keep records 0 and 1 and repeat record 1 at the head
// of five banks of eleven.
std::vector<int> NormalizedRecordOrder(FileKind kind, bool legacy);

// The part of a destination that the header and records make: 35,344 bytes
// for a preset, 36,864 for a song (its records and the zero bytes after
// them). `source` holds at least CompleteSourceSize() bytes.
std::size_t DestinationHeadSize(FileKind kind);
void ConvertHead(FileKind kind, bool legacy, Bytes source, MutableBytes dest);

// Converts a whole source file held in memory; nullopt when the source is
// shorter than its header and records (an incomplete file).
std::optional<std::vector<Byte>> ConvertFileBytes(FileKind kind, Bytes source);
// The same into `dest`, whose earlier content is replaced and whose memory is
// reused; false (and `dest` unspecified) when the source is incomplete.
bool ConvertFileBytes(FileKind kind, Bytes source, std::vector<Byte>& dest);

}  // namespace k2n
