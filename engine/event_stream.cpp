#include "event_stream.h"

#include <algorithm>
#include <cstring>
#include <optional>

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

std::optional<Upgrade> UpgradeOf(Byte kind, Byte selector) {
  for (const EventRule& rule : kEventUpgrades) {
    if (rule.kind == kind && (rule.selector == kAnySelector || rule.selector == selector)) {
      return rule.upgrade;
    }
  }
  return std::nullopt;
}

// The two events that a kind-15 selector-39 event becomes: kind 3 with
// selector 8 carrying byte 6, then kind 3 with selector 11 carrying byte 5.
constexpr Byte kSplitKind = 3;
constexpr Byte kSplitFirstSelector = 8;
constexpr Byte kSplitSecondSelector = 11;
// Kind 6 selector 11 becomes kind 1 selector 53.
constexpr Byte kRenamedKind = 1;
constexpr Byte kRenamedSelector = 53;

}  // namespace

void EventStreamConverter::ConvertEvent(std::array<Byte, kEventSize> e, std::vector<Byte>& out) {
  const std::optional<Upgrade> upgrade = UpgradeOf(e[kEventKindAt], e[kEventSelectorAt]);
  const std::uint16_t data = ReadBE16(e, kEventDataAt);
  if (upgrade) {
    switch (*upgrade) {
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
        const std::array<Byte, kEventSize> first{kEventMarker,        e[1], e[2], kSplitKind,
                                                 kSplitFirstSelector, 0,    e[6], e[7]};
        const std::array<Byte, kEventSize> second{kEventMarker,         e[1], e[2], kSplitKind,
                                                  kSplitSecondSelector, 0,    e[5], e[7]};
        out.insert(out.end(), first.begin(), first.end());
        out.insert(out.end(), second.begin(), second.end());
        return;
      }
    }
  }
  out.insert(out.end(), e.begin(), e.end());
}

void EventStreamConverter::Convert(Bytes piece, std::vector<Byte>& out) {
  if (!legacy_) {
    // A version-3 stream passes unchanged, cut-off event included.
    out.insert(out.end(), piece.begin(), piece.end());
    return;
  }
  std::size_t at = 0;
  if (pendingSize_ > 0) {
    const std::size_t take = std::min(kEventSize - pendingSize_, piece.size());
    std::copy_n(piece.begin(), take, pending_.begin() + static_cast<std::ptrdiff_t>(pendingSize_));
    pendingSize_ += take;
    at = take;
    if (pendingSize_ < kEventSize) return;
    pendingSize_ = 0;
    ConvertEvent(pending_, out);
  }
  while (at < piece.size()) {
    const auto* found =
        static_cast<const Byte*>(std::memchr(piece.data() + at, kEventMarker, piece.size() - at));
    const std::size_t marker = found ? static_cast<std::size_t>(found - piece.data()) : piece.size();
    out.insert(out.end(), piece.begin() + static_cast<std::ptrdiff_t>(at),
               piece.begin() + static_cast<std::ptrdiff_t>(marker));
    if (found == nullptr) return;
    if (piece.size() - marker < kEventSize) {
      pendingSize_ = piece.size() - marker;
      std::copy_n(piece.begin() + static_cast<std::ptrdiff_t>(marker), pendingSize_, pending_.begin());
      return;
    }
    std::array<Byte, kEventSize> event{};
    std::copy_n(piece.begin() + static_cast<std::ptrdiff_t>(marker), kEventSize, event.begin());
    ConvertEvent(event, out);
    at = marker + kEventSize;
  }
}

void EventStreamConverter::Finish(std::vector<Byte>& out) {
  out.insert(out.end(), pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingSize_));
  pendingSize_ = 0;
}

}  // namespace k2n
