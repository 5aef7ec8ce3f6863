// The event stream of a song: plain bytes, and 8-byte events that start
// with the marker 0xF6. A version-3 stream passes unchanged; the events of
// a legacy stream are upgraded, and two kinds leave values that later
// events of the same song use.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "big_endian.h"

namespace k2n {

inline constexpr Byte kEventMarker = 0xF6;
inline constexpr std::size_t kEventSize = 8;
inline constexpr std::size_t kEventKindAt = 3;
inline constexpr std::size_t kEventSelectorAt = 4;
inline constexpr std::size_t kEventDataAt = 5;  // big-endian data word, bytes 5 and 6

// Converts a stream given in pieces of any size; an event may straddle two
// pieces. Memory stays bounded by the largest piece.
class EventStreamConverter {
 public:
  explicit EventStreamConverter(bool legacy) : legacy_(legacy) {}

  // Appends the conversion of `piece` to `out`.
  void Convert(Bytes piece, std::vector<Byte>& out);
  // Ends the stream: an event cut off by the end of the file is written as
  // far as it goes, neither upgraded nor padded.
  void Finish(std::vector<Byte>& out);

 private:
  void ConvertSlice(Bytes piece, std::vector<Byte>& out);
  // Writes the upgraded event, given as the 64-bit word of its bytes in
  // memory order, to `out` (8 bytes, or 16 when it becomes two); answers how
  // many bytes it wrote.
  std::size_t ConvertEvent(std::uint64_t event, Byte* out);

  bool legacy_;
  std::uint16_t kind0Carry_ = 0;  // data word of the latest kind-0 event
  Byte kind4Carry_ = 0;           // byte 6 of the latest kind-4 selector-23 event
  std::array<Byte, kEventSize> pending_{};
  std::size_t pendingSize_ = 0;
};

}  // namespace k2n
