// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// What a conversion has to produce, worked out directly from the file
// layouts, without the engine's own tables, so that the tests can compare
// the engine's output against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "format/big_endian.h"
#include "format/formats.h"

namespace k2n::ref {

using ByteVector = std::vector<Byte>;

inline constexpr std::size_t kV3Record = 610;
inline constexpr std::size_t kLegacyRecord = 596;
inline constexpr std::size_t kV4Record = 624;
inline constexpr std::size_t kHeader = 1024;

constexpr std::size_t SourceRecord(bool legacy) {
  return legacy ? kLegacyRecord : kV3Record;
}
// Where the two packed codes stand in a source record.
constexpr std::size_t FirstCodeAt(bool legacy) {
  return legacy ? 452 : 472;
}
constexpr std::size_t SecondCodeAt(bool legacy) {
  return legacy ? 484 : 502;
}

// The version-4 record made from one source record whose two packed codes
// are 0 (packed codes have their own table of cases). Throws
// std::logic_error for a record with another packed code.
ByteVector ReferenceRecord(Bytes source, bool legacy);

// The destination header made from a source header.
ByteVector ReferenceHeader(Bytes sourceHeader, bool song);

// The version-4 header block as its 21 big-endian words.
ByteVector HeaderBlockFromWords();

// For every record of the destination, the number of the source record it
// is converted from.
std::vector<int> ReferenceOrder(FileKind kind, bool legacy);

// An event stream and what a legacy song makes of it, built side by side.
class StreamPair {
 public:
  // Bytes that pass unchanged.
  StreamPair& Same(std::initializer_list<Byte> bytes);
  StreamPair& Same(const ByteVector& bytes);
  // Zero bytes until the source stream is `offset` bytes long.
  StreamPair& PadTo(std::size_t offset);
  // An event and what it becomes.
  StreamPair& Changed(const ByteVector& in, const ByteVector& out);

  const ByteVector& In() const { return in_; }
  const ByteVector& Out() const { return out_; }

 private:
  ByteVector in_;
  ByteVector out_;
};

// Joins byte vectors.
ByteVector Join(std::initializer_list<ByteVector> parts);

}  // namespace k2n::ref
