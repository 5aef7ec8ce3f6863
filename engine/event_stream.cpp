#include "event_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "value_rules.h"

namespace k2n {
namespace {

enum class Upgrade : std::uint8_t {
  None,           // passes unchanged
  SetKind0Carry,  // remember the data word
  RemapData,      // data word = RemapCode(kind-0 carry, data word)
  SplitData,      // bytes 5, 6 = SplitNibble(byte 6)
  SetKind4Carry,  // remember byte 6
  GroupData,      // data word = GroupOf24(kind-4 carry, byte 5, byte 6)
  BecomeKind1Sel53,
  SplitInTwo,  // two kind-3 events with selectors 8 and 11
};

constexpr int kAnySelector = -1;

struct EventRule {
  Byte kind;
  int selector;
  Upgrade upgrade;
};

// Upgrades of legacy events; every other kind and selector passes unchanged.
constexpr std::array kEventUpgrades{
    EventRule{0, kAnySelector, Upgrade::SetKind0Carry},
    EventRule{1, 0, Upgrade::RemapData},
    EventRule{1, 41, Upgrade::SplitData},
    EventRule{4, 23, Upgrade::SetKind4Carry},
    EventRule{5, 0, Upgrade::GroupData},
    EventRule{6, 11, Upgrade::BecomeKind1Sel53},
    EventRule{15, 39, Upgrade::SplitInTwo},
};

// The table spread out over every kind and selector byte, so that an event
// finds its upgrade with one look.
using UpgradeIndex = std::array<std::array<Upgrade, 256>, 256>;
constexpr UpgradeIndex IndexUpgrades() {
  UpgradeIndex index{};  // Upgrade::None throughout
  for (const EventRule& rule : kEventUpgrades) {
    for (int selector = 0; selector < 256; ++selector) {
      if (rule.selector != kAnySelector && rule.selector != selector) continue;
      auto& slot = index[rule.kind][static_cast<std::size_t>(selector)];
      if (slot == Upgrade::None) slot = rule.upgrade;
    }
  }
  return index;
}
constexpr UpgradeIndex kUpgradeIndex = IndexUpgrades();

// The two events that a kind-15 selector-39 event becomes: kind 3 with
// selector 8 carrying byte 6, then kind 3 with selector 11 carrying byte 5.
constexpr Byte kSplitKind = 3;
constexpr Byte kSplitFirstSelector = 8;
constexpr Byte kSplitSecondSelector = 11;
// Kind 6 selector 11 becomes kind 1 selector 53.
constexpr Byte kRenamedKind = 1;
constexpr Byte kRenamedSelector = 53;

// Plain bytes are scanned a 64-bit word at a time.
constexpr std::size_t kWord = sizeof(std::uint64_t);
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

std::uint64_t LoadWord(const Byte* at) {
  std::uint64_t word;
  std::memcpy(&word, at, kWord);
  return word;
}

void StoreWord(Byte* at, std::uint64_t word) {
  std::memcpy(at, &word, kWord);
}

// An event is handled as one 64-bit word: its byte i (in memory order) is
// bits 8i..8i+7.
constexpr Byte ByteOf(std::uint64_t event, std::size_t i) {
  return static_cast<Byte>(event >> (8 * i));
}
constexpr std::uint64_t WithByte(std::uint64_t event, std::size_t i, Byte value) {
  return (event & ~(std::uint64_t{0xFF} << (8 * i))) | (std::uint64_t{value} << (8 * i));
}
// Bytes 5 and 6 hold the data word, high byte first.
constexpr std::uint64_t WithDataWord(std::uint64_t event, std::uint16_t word) {
  return WithByte(WithByte(event, kEventDataAt, static_cast<Byte>(word >> 8)), kEventDataAt + 1,
                  static_cast<Byte>(word & 0xFF));
}

// How many bytes of `word` (in memory order) come before the first event
// marker: 8 when there is none.
std::size_t PlainBytesIn(std::uint64_t word) {
  const std::uint64_t x = word ^ (kOnes * kEventMarker);  // marker bytes become zero
  const std::uint64_t zeros = (x - kOnes) & ~x & kHighs;  // exact for the lowest zero byte
  if (zeros == 0) return kWord;
  static_assert(std::endian::native == std::endian::little, "memory order is the little-endian order");
  return static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
}

}  // namespace

std::size_t EventStreamConverter::ConvertEvent(std::uint64_t event, Byte* out) {
  const Byte b5 = ByteOf(event, kEventDataAt);
  const Byte b6 = ByteOf(event, kEventDataAt + 1);
  const auto data = static_cast<std::uint16_t>(b5 << 8 | b6);
  switch (kUpgradeIndex[ByteOf(event, kEventKindAt)][ByteOf(event, kEventSelectorAt)]) {
    case Upgrade::None:
      break;
    case Upgrade::SetKind0Carry:
      kind0Carry_ = data;
      break;
    case Upgrade::RemapData:
      event = WithDataWord(event, RemapCode(kind0Carry_, data));
      break;
    case Upgrade::SplitData: {
      const auto pair = SplitNibble(b6);
      event = WithByte(WithByte(event, kEventDataAt, pair[0]), kEventDataAt + 1, pair[1]);
      break;
    }
    case Upgrade::SetKind4Carry:
      kind4Carry_ = b6;
      break;
    case Upgrade::GroupData:
      event = WithDataWord(event, GroupOf24(kind4Carry_, b5, b6));
      break;
    case Upgrade::BecomeKind1Sel53:
      event = WithByte(WithByte(event, kEventKindAt, kRenamedKind), kEventSelectorAt, kRenamedSelector);
      break;
    case Upgrade::SplitInTwo: {
      // Both keep the marker and bytes 1, 2 and 7; both are kind 3 with a
      // data word of 00 and one byte.
      const std::uint64_t kept = WithByte(WithDataWord(event, 0), kEventKindAt, kSplitKind);
      StoreWord(out, WithByte(WithByte(kept, kEventSelectorAt, kSplitFirstSelector), kEventDataAt + 1, b6));
      StoreWord(out + kEventSize,
                WithByte(WithByte(kept, kEventSelectorAt, kSplitSecondSelector), kEventDataAt + 1, b5));
      return 2 * kEventSize;
    }
  }
  StoreWord(out, event);
  return kEventSize;
}

void EventStreamConverter::Convert(Bytes piece, std::vector<Byte>& out) {
  if (!legacy_) {
    // A version-3 stream passes unchanged, cut-off event included.
    out.insert(out.end(), piece.begin(), piece.end());
    return;
  }
  // In slices, so that the room opened at the end of `out` stays small.
  constexpr std::size_t kSlice = 64 * 1024;
  for (std::size_t at = 0; at < piece.size(); at += kSlice) {
    ConvertSlice(piece.subspan(at, std::min(kSlice, piece.size() - at)), out);
  }
}

void EventStreamConverter::ConvertSlice(Bytes piece, std::vector<Byte>& out) {
  // No event grows beyond twice its size, so this much room is enough,
  // with a word to spare for the last plain bytes.
  const std::size_t base = out.size();
  out.resize(base + 2 * (piece.size() + kEventSize) + kWord);
  Byte* const room = out.data() + base;
  const Byte* const in = piece.data();
  const std::size_t size = piece.size();
  std::size_t written = 0;
  std::size_t at = 0;

  if (pendingSize_ > 0) {  // an event begun in the previous piece
    const std::size_t take = std::min(kEventSize - pendingSize_, size);
    std::memcpy(pending_.data() + pendingSize_, in, take);
    pendingSize_ += take;
    at = take;
    if (pendingSize_ < kEventSize) {
      out.resize(base);
      return;
    }
    pendingSize_ = 0;
    written += ConvertEvent(LoadWord(pending_.data()), room);
  }
  // Plain bytes pass eight at a time up to the next event marker; an event
  // is converted whole.
  while (size - at >= kWord) {
    const std::uint64_t word = LoadWord(in + at);
    StoreWord(room + written, word);  // the room holds a whole word
    const std::size_t plain = PlainBytesIn(word);
    at += plain;
    written += plain;
    if (plain == kWord) continue;
    if (size - at < kEventSize) break;
    written += ConvertEvent(LoadWord(in + at), room + written);
    at += kEventSize;
  }
  // The last few bytes: plain ones, then perhaps an event that goes on in
  // the next piece.
  const auto* marker = static_cast<const Byte*>(std::memchr(in + at, kEventMarker, size - at));
  const std::size_t plainEnd = marker != nullptr ? static_cast<std::size_t>(marker - in) : size;
  std::memcpy(room + written, in + at, plainEnd - at);
  written += plainEnd - at;
  pendingSize_ = size - plainEnd;
  std::memcpy(pending_.data(), in + plainEnd, pendingSize_);
  out.resize(base + written);
}

void EventStreamConverter::Finish(std::vector<Byte>& out) {
  out.insert(out.end(), pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingSize_));
  pendingSize_ = 0;
}

}  // namespace k2n
