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

// How a legacy stream is searched for event markers. Every way finds the
// same markers; they differ in the width of the instructions they use, and
// only the portable one runs on every processor.
enum class MarkerSearch : std::uint8_t { Portable, Avx2, Avx512 };

// Whether this processor can run `search`.
bool IsAvailable(MarkerSearch search);
// The fastest way this processor can run.
MarkerSearch FastestMarkerSearch();

// How the events of a legacy stream are upgraded. Both ways give the same
// bytes. Branch-free work out every upgrade for every event and let a table
// pick, which costs the same whatever order the kinds come in; branching does
// only the upgrade of the event's kind, which is faster while the kinds come
// in runs that the processor predicts. Adaptive chooses for every slice of
// the stream by how often the kind changes among the events at its head.
enum class UpgradeStyle : std::uint8_t { Adaptive, BranchFree, Branching };

// Converts a stream given in pieces of any size; an event may straddle two
// pieces. Memory stays bounded by the largest piece.
class EventStreamConverter {
 public:
  // A `search` this processor cannot run falls back to the portable one.
  explicit EventStreamConverter(bool legacy, MarkerSearch search = FastestMarkerSearch(),
                                UpgradeStyle style = UpgradeStyle::Adaptive);

  // Appends the conversion of `piece` to `out`.
  void Convert(Bytes piece, std::vector<Byte>& out);
  // Ends the stream: an event cut off by the end of the file is written as
  // far as it goes, neither upgraded nor padded.
  void Finish(std::vector<Byte>& out);

 private:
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
