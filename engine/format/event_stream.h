// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The event stream of a song: plain bytes, and 8-byte events that start
// with the marker 0xF6. A version-3 stream passes unchanged; the events of
// a legacy stream are upgraded, and two kinds leave values that later
// events of the same song use.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "format/big_endian.h"

namespace k2n {

inline constexpr Byte kEventMarker = 0xF6;
inline constexpr std::size_t kEventSize = 8;
inline constexpr std::size_t kEventKindAt = 3;
inline constexpr std::size_t kEventSelectorAt = 4;
inline constexpr std::size_t kEventDataAt = 5;  // big-endian data word, bytes 5 and 6

// How a legacy stream is searched for event markers and how its events are
// upgraded (format/event_stream_ways.h, for the tests and benchmarks that
// compare them): a converter takes the fastest search this processor runs
// and chooses the upgrade slice by slice.
enum class MarkerSearch : std::uint8_t;
enum class UpgradeStyle : std::uint8_t;

// Converts a stream given in pieces of any size; an event may straddle two
// pieces. Memory stays bounded by the largest piece.
class EventStreamConverter {
 public:
  explicit EventStreamConverter(bool legacy);

  // Appends the conversion of `piece` to `out`.
  void Convert(Bytes piece, std::vector<Byte>& out);
  // Ends the stream: an event cut off by the end of the file is written as
  // far as it goes, neither upgraded nor padded.
  void Finish(std::vector<Byte>& out);

 private:
  friend EventStreamConverter MakeEventStreamConverter(bool legacy, MarkerSearch search, UpgradeStyle style);
  EventStreamConverter(bool legacy, MarkerSearch search, UpgradeStyle style);

  void ConvertSlice(Bytes piece, std::vector<Byte>& out);

  // What events leave for later events of the same song: of the data word
  // of the latest kind-0 event only whether it is 0 counts, and of byte 6 of
  // the latest kind-4 selector-23 event only whether it is 1.
  struct Carries {
    unsigned kind0Set = 0;    // 1 when that data word is not 0
    unsigned kind4IsOne = 0;  // 1 when that byte is 1
  };

  bool legacy_;
  MarkerSearch search_;
  UpgradeStyle style_;
  bool branching_;  // how the next slice is upgraded
  Carries carries_;
  std::array<Byte, kEventSize> pending_{};
  std::size_t pendingSize_ = 0;
};

}  // namespace k2n
