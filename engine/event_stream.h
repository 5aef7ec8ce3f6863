// The event stream of a song: plain bytes, and 8-byte events that start
// with the marker 0xF6. A version-3 stream passes unchanged; the events of
// a legacy stream are upgraded, and two kinds leave values that later
// events of the same song use.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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
  // Writes the upgraded event (8 bytes, or 16 when it becomes two) to `out`
  // and answers how many bytes it wrote.
  [[gnu::always_inline]] inline std::size_t ConvertEvent(std::array<Byte, kEventSize> event,
                                                         MutableBytes out);

  bool legacy_;
  std::uint16_t kind0Carry_ = 0;  // data word of the latest kind-0 event
  Byte kind4Carry_ = 0;           // byte 6 of the latest kind-4 selector-23 event
  std::unique_ptr<Byte[]> room_;  // where a piece is converted
  std::size_t roomSize_ = 0;
  std::array<Byte, kEventSize> pending_{};
  std::size_t pendingSize_ = 0;
};

}  // namespace k2n
