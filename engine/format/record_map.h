// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Preset records: the field map from the version-3 and the legacy
// (version-2) record to the version-4 record, and the packed-code remap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/big_endian.h"

namespace k2n {

inline constexpr std::size_t kLegacyRecordSize = 596;  // format version 2
inline constexpr std::size_t kV3RecordSize = 610;      // format version 3
inline constexpr std::size_t kV4RecordSize = 624;      // format version 4

constexpr std::size_t SourceRecordSize(bool legacy) {
  return legacy ? kLegacyRecordSize : kV3RecordSize;
}

// A packed code: bits 15..10 high index, 9..4 low index, 2..0 code kind.
struct PackedCode {
  unsigned high;
  unsigned low;
  unsigned kind;
};
constexpr PackedCode UnpackCode(std::uint16_t code) {
  return {static_cast<unsigned>(code >> 10) & 0x3Fu, static_cast<unsigned>(code >> 4) & 0x3Fu, code & 0x7u};
}

// The version-4 value of a packed code (the part written at 486 or 516).
std::uint16_t PackedCodeResult(std::uint16_t code);

// Remaps one packed code of a version-4 record being built in `dest`:
// patches the index-table entries into bytes 422..429 and returns the
// value to be written at 486 (first code) or 516 (second code).
std::uint16_t RemapPackedCode(std::uint16_t code, bool first, MutableBytes dest);

// Converts one source record (596 or 610 bytes) into one 624-byte record.
// The record map is compiled into fixed copies and direct calls of the value
// rules, without looking at the map while converting.
void ConvertRecord(Bytes source, bool legacy, MutableBytes dest);

// Converts `count` consecutive records; `source` holds them back to back.
void ConvertRecords(Bytes source, bool legacy, int count, MutableBytes dest);

}  // namespace k2n
