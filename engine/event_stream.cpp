#include "event_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "value_rules.h"

namespace k2n {
namespace {

enum class Upgrade {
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
// finds its upgrade with one look: 0 for none, else the upgrade's number + 1.
using UpgradeIndex = std::array<std::array<std::uint8_t, 256>, 256>;
constexpr UpgradeIndex IndexUpgrades() {
  UpgradeIndex index{};
  for (const EventRule& rule : kEventUpgrades) {
    for (int selector = 0; selector < 256; ++selector) {
      if (rule.selector != kAnySelector && rule.selector != selector) continue;
      auto& slot = index[rule.kind][static_cast<std::size_t>(selector)];
      if (slot == 0) slot = static_cast<std::uint8_t>(static_cast<int>(rule.upgrade) + 1);
    }
  }
  return index;
}
constexpr UpgradeIndex kUpgradeIndex = IndexUpgrades();

constexpr std::uint8_t kPassesUnchanged = 0;
constexpr Upgrade UpgradeOfSlot(std::uint8_t slot) {
  return static_cast<Upgrade>(slot - 1);
}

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

inline std::size_t EventStreamConverter::ConvertEvent(std::array<Byte, kEventSize> e, MutableBytes out) {
  const std::uint8_t slot = kUpgradeIndex[e[kEventKindAt]][e[kEventSelectorAt]];
  if (slot != kPassesUnchanged) {
    const std::uint16_t data = ReadBE16(e, kEventDataAt);
    switch (UpgradeOfSlot(slot)) {
      case Upgrade::SetKind0Carry:
        kind0Carry_ = data;
        break;
      case Upgrade::RemapData:
        WriteBE16(e, kEventDataAt, RemapCode(kind0Carry_, data));
        break;
      case Upgrade::SplitData: {
        const auto pair = SplitNibble(e[6]);
        e[5] = pair[0];
        e[6] = pair[1];
        break;
      }
      case Upgrade::SetKind4Carry:
        kind4Carry_ = e[6];
        break;
      case Upgrade::GroupData:
        WriteBE16(e, kEventDataAt, GroupOf24(kind4Carry_, e[5], e[6]));
        break;
      case Upgrade::BecomeKind1Sel53:
        e[kEventKindAt] = kRenamedKind;
        e[kEventSelectorAt] = kRenamedSelector;
        break;
      case Upgrade::SplitInTwo: {
        const std::array<Byte, 2 * kEventSize> two{
            kEventMarker, e[1], e[2], kSplitKind, kSplitFirstSelector,  0, e[6], e[7],
            kEventMarker, e[1], e[2], kSplitKind, kSplitSecondSelector, 0, e[5], e[7]};
        std::memcpy(out.data(), two.data(), two.size());
        return two.size();
      }
    }
  }
  std::memcpy(out.data(), e.data(), kEventSize);
  return kEventSize;
}

void EventStreamConverter::Convert(Bytes piece, std::vector<Byte>& out) {
  if (!legacy_) {
    // A version-3 stream passes unchanged, cut-off event included.
    out.insert(out.end(), piece.begin(), piece.end());
    return;
  }
  // No event grows beyond twice its size, so this much room is enough,
  // with a word to spare for the last plain bytes. The room is kept from
  // piece to piece.
  const std::size_t needed = 2 * (piece.size() + kEventSize) + kWord;
  if (roomSize_ < needed) {
    room_ = std::make_unique_for_overwrite<Byte[]>(needed);
    roomSize_ = needed;
  }
  const MutableBytes room(room_.get(), roomSize_);
  std::size_t written = 0;

  std::size_t at = 0;
  if (pendingSize_ > 0) {
    const std::size_t take = std::min(kEventSize - pendingSize_, piece.size());
    std::memcpy(pending_.data() + pendingSize_, piece.data(), take);
    pendingSize_ += take;
    at = take;
    if (pendingSize_ == kEventSize) {
      pendingSize_ = 0;
      written += ConvertEvent(pending_, room.subspan(written));
    }
  }
  const std::size_t size = piece.size();
  while (at < size) {
    // Plain bytes up to the next event marker pass as they are: eight at a
    // time while they last, then to the marker.
    if (size - at >= kWord) {
      const std::uint64_t word = LoadWord(piece.data() + at);
      std::memcpy(room.data() + written, &word, kWord);  // the room holds a whole word
      const std::size_t plain = PlainBytesIn(word);
      at += plain;
      written += plain;
      if (plain == kWord) continue;
    } else {
      const auto* found = static_cast<const Byte*>(std::memchr(piece.data() + at, kEventMarker, size - at));
      const std::size_t marker = found != nullptr ? static_cast<std::size_t>(found - piece.data()) : size;
      std::memcpy(room.data() + written, piece.data() + at, marker - at);
      written += marker - at;
      at = marker;
      if (found == nullptr) break;
    }
    if (size - at < kEventSize) {  // the event goes on in the next piece
      pendingSize_ = size - at;
      std::memcpy(pending_.data(), piece.data() + at, pendingSize_);
      break;
    }
    std::array<Byte, kEventSize> event;
    std::memcpy(event.data(), piece.data() + at, kEventSize);
    at += kEventSize;
    if (kUpgradeIndex[event[kEventKindAt]][event[kEventSelectorAt]] == kPassesUnchanged) {
      std::memcpy(room.data() + written, event.data(), kEventSize);
      written += kEventSize;
      continue;
    }
    written += ConvertEvent(event, room.subspan(written));
  }
  out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(written));
}

void EventStreamConverter::Finish(std::vector<Byte>& out) {
  out.insert(out.end(), pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingSize_));
  pendingSize_ = 0;
}

}  // namespace k2n
