// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "format/event_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "format/event_stream_ways.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "format/value_rules.h"

namespace k2n {
namespace {

enum class Upgrade : std::uint8_t {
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

// The upgrade of every kind and selector, indexed by the two bytes as they
// stand in memory (kind, then selector): an event finds its upgrade with one
// look, and only the few rows of the kinds a song uses are ever touched.
constexpr Byte kNoUpgrade = 0;  // else 1 + the Upgrade
constexpr Byte Slot(Upgrade upgrade) {
  return static_cast<Byte>(1 + static_cast<int>(upgrade));
}
constexpr std::size_t kSlots = 1 + kEventUpgrades.size();
constexpr std::size_t kSelectors = 256;

using UpgradeIndex = std::array<Byte, 256 * kSelectors>;
constexpr UpgradeIndex IndexUpgrades() {
  UpgradeIndex index{};  // kNoUpgrade throughout
  for (const EventRule& rule : kEventUpgrades) {
    for (std::size_t selector = 0; selector < kSelectors; ++selector) {
      if (rule.selector != kAnySelector && static_cast<std::size_t>(rule.selector) != selector) continue;
      auto& slot = index[selector << 8 | rule.kind];
      if (slot == kNoUpgrade) slot = Slot(rule.upgrade);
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

constexpr std::size_t kWord = sizeof(std::uint64_t);
static_assert(kEventSize == kWord, "an event is handled as one 64-bit word");
static_assert(std::endian::native == std::endian::little, "an event's bytes are read in little-endian order");

std::uint64_t LoadWord(const Byte* at) {
  std::uint64_t word;
  std::memcpy(&word, at, kWord);
  return word;
}

void StoreWord(Byte* at, std::uint64_t word) {
  std::memcpy(at, &word, kWord);
}

// Byte i of an event (in memory order) is bits 8i..8i+7 of its word.
constexpr Byte ByteOf(std::uint64_t event, std::size_t i) {
  return static_cast<Byte>(event >> (8 * i));
}

// What an upgrade makes of bytes 3 to 6 (kind, selector, data word), taken
// as one 32-bit value with byte 3 lowest, the middle of the event: bits kept,
// bits set, and a data word from one of the values worked out for every
// event.
enum class DataFrom : std::uint8_t { Nothing, Remapped, Split, Grouped, Count };
struct Recipe {
  std::uint32_t keep;
  std::uint32_t set;
  DataFrom data;
};
constexpr std::uint32_t KindSelector(Byte kind, Byte selector) {
  return std::uint32_t{kind} | std::uint32_t{selector} << 8;
}
constexpr std::uint32_t kKindSelectorBits = 0x0000FFFF;
constexpr std::uint32_t kByte6Bits = 0xFF000000;
static_assert(kEventDataAt + 1 - kEventKindAt == 3, "byte 6 is the top byte of the middle");
constexpr std::array<Recipe, kSlots> Recipes() {
  std::array<Recipe, kSlots> recipes{};
  recipes.fill({~std::uint32_t{0}, 0, DataFrom::Nothing});  // unchanged
  recipes[Slot(Upgrade::RemapData)] = {kKindSelectorBits, 0, DataFrom::Remapped};
  recipes[Slot(Upgrade::SplitData)] = {kKindSelectorBits, 0, DataFrom::Split};
  recipes[Slot(Upgrade::GroupData)] = {kKindSelectorBits, 0, DataFrom::Grouped};
  recipes[Slot(Upgrade::BecomeKind1Sel53)] = {
      ~kKindSelectorBits, KindSelector(kRenamedKind, kRenamedSelector), DataFrom::Nothing};
  // The first half of a split keeps byte 6; the second half, with byte 5,
  // is written for every event.
  recipes[Slot(Upgrade::SplitInTwo)] = {kByte6Bits, KindSelector(kSplitKind, kSplitFirstSelector),
                                        DataFrom::Nothing};
  return recipes;
}
constexpr std::array<Recipe, kSlots> kRecipes = Recipes();

// The data word sits in bits 16..31 of the middle, high byte first.
constexpr std::uint32_t DataBits(unsigned word) {
  return (word & 0xFFu) << 24 | (word & 0xFF00u) << 8;
}
constexpr unsigned DataWordOf(std::uint32_t middle) {
  return (middle >> 24) | ((middle >> 8) & 0xFF00u);
}

// The value rules by table, each result already in the place and order of
// the data word (the upper half of the data bits). The tables are made from
// the rules themselves; the tests compare the two for every input.

// SplitNibble of byte 6.
constexpr std::array<std::uint16_t, 256> kSplitBits = [] {
  std::array<std::uint16_t, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    const auto pair = SplitNibble(static_cast<Byte>(b));
    table[b] = static_cast<std::uint16_t>(DataBits(unsigned{pair[0]} << 8 | pair[1]) >> 16);
  }
  return table;
}();

// RemapCode: only whether the flag is set counts, and the low nibble of the
// code passes into the low nibble of the result, so the table is chosen by
// the flag and bits 4..15, and the nibble is added (it lands in bits 24..27).
constexpr unsigned kRemapIndexBits = 12;  // bits 4..15 of the code
constexpr std::size_t kRemapRows = std::size_t{1} << kRemapIndexBits;
constexpr std::array<std::uint16_t, 2 * kRemapRows> kRemapBits = [] {
  std::array<std::uint16_t, 2 * kRemapRows> table{};
  for (std::size_t row = 0; row < table.size(); ++row) {
    const auto flag = static_cast<std::uint16_t>(row / kRemapRows);
    const auto code = static_cast<std::uint16_t>((row % kRemapRows) << 4);
    table[row] = static_cast<std::uint16_t>(DataBits(RemapCode(flag, code)) >> 16);
  }
  return table;
}();
constexpr std::uint32_t RemapBits(unsigned flag, unsigned data) {  // flag 0 or 1
  return (std::uint32_t{kRemapBits[flag << kRemapIndexBits | data >> 4]} << 16) + ((data & 0xFu) << 24);
}

// GroupOf24(s, h, l): only whether s is 1, bits 0..2 of h and bits 0..6 of
// l count; they are bits 0..10 of the data word h, l.
constexpr unsigned kGroupIndexBits = 11;
constexpr std::size_t kGroupRows = std::size_t{1} << kGroupIndexBits;
constexpr std::array<std::uint16_t, 2 * kGroupRows> kGroupBits = [] {
  std::array<std::uint16_t, 2 * kGroupRows> table{};
  for (std::size_t row = 0; row < table.size(); ++row) {
    const auto s = static_cast<Byte>(row / kGroupRows);
    const unsigned hl = row % kGroupRows;
    table[row] = static_cast<std::uint16_t>(
        DataBits(GroupOf24(s, static_cast<Byte>(hl >> 8), static_cast<Byte>(hl & 0xFF))) >> 16);
  }
  return table;
}();
constexpr std::uint32_t GroupBits(unsigned sIsOne, unsigned data) {  // sIsOne 0 or 1
  return std::uint32_t{kGroupBits[sIsOne << kGroupIndexBits | (data & (kGroupRows - 1))]} << 16;
}

constexpr unsigned kMiddleAt = 8 * kEventKindAt;
constexpr std::uint64_t kKeptBytes = 0xFF000000'00FFFFFFu;  // the marker and bytes 1, 2 and 7

// The upgrade slot of an event, given as the 64-bit word of its bytes in
// memory order.
[[gnu::always_inline]] inline Byte SlotOf(std::uint64_t event) {
  return kUpgradeIndex[(event >> kMiddleAt) & kKindSelectorBits];
}

// The second of the two events that a split makes, bytes 3 to 6.
constexpr std::uint32_t SecondOfSplit(Byte b5) {
  return KindSelector(kSplitKind, kSplitSecondSelector) | DataBits(b5);
}

// Upgrades one legacy event of upgrade slot `slot` and writes it to `out`:
// 8 bytes, or 16 when it becomes two. Every value an upgrade may need is
// worked out and the recipe of the event picks among them, so that no branch
// depends on the kind; `out` has room for 16 bytes in any case. Answers how
// many bytes belong to the stream.
template <typename Carries>
[[gnu::always_inline]] inline std::size_t UpgradeBranchFree(std::uint64_t event, Byte slot, Carries& carries,
                                                            Byte* out) {
  const auto middle = static_cast<std::uint32_t>(event >> kMiddleAt);
  const Byte b5 = ByteOf(event, kEventDataAt);
  const Byte b6 = ByteOf(event, kEventDataAt + 1);
  const unsigned data = DataWordOf(middle);

  // A carry is set by other kinds than the ones that use it, so setting it
  // first changes no event's own upgrade.
  const unsigned dataSet = data != 0;
  const unsigned byte6IsOne = b6 == 1;
  // (Both sides are 0 or 1; selected by arithmetic, as kinds follow no
  // pattern that a branch could predict.)
  carries.kind0Set ^= (carries.kind0Set ^ dataSet) & unsigned{slot == Slot(Upgrade::SetKind0Carry)};
  carries.kind4IsOne ^= (carries.kind4IsOne ^ byte6IsOne) & unsigned{slot == Slot(Upgrade::SetKind4Carry)};

  std::array<std::uint32_t, static_cast<std::size_t>(DataFrom::Count)> dataBits;  // each is set below
  dataBits[static_cast<std::size_t>(DataFrom::Nothing)] = 0;
  dataBits[static_cast<std::size_t>(DataFrom::Remapped)] = RemapBits(carries.kind0Set, data);
  dataBits[static_cast<std::size_t>(DataFrom::Split)] = std::uint32_t{kSplitBits[b6]} << 16;
  dataBits[static_cast<std::size_t>(DataFrom::Grouped)] = GroupBits(carries.kind4IsOne, data);
  const Recipe& recipe = kRecipes[slot];
  const std::uint32_t upgraded =
      (middle & recipe.keep) | recipe.set | dataBits[static_cast<std::size_t>(recipe.data)];

  const std::uint64_t kept = event & kKeptBytes;
  StoreWord(out, kept | std::uint64_t{upgraded} << kMiddleAt);
  StoreWord(out + kEventSize, kept | std::uint64_t{SecondOfSplit(b5)} << kMiddleAt);
  return slot == Slot(Upgrade::SplitInTwo) ? 2 * kEventSize : kEventSize;
}

// The same upgrade, doing only the work of the event's own slot: cheaper
// while the slot is predicted, dearer than the above when it is not.
template <typename Carries>
[[gnu::always_inline]] inline std::size_t UpgradeBranching(std::uint64_t event, Byte slot, Carries& carries,
                                                           Byte* out) {
  const auto middle = static_cast<std::uint32_t>(event >> kMiddleAt);
  const unsigned data = DataWordOf(middle);
  const Byte b6 = ByteOf(event, kEventDataAt + 1);
  const std::uint64_t kept = event & kKeptBytes;
  const auto withMiddle = [&](std::uint32_t upgraded) {
    StoreWord(out, kept | std::uint64_t{upgraded} << kMiddleAt);
    return kEventSize;
  };
  switch (slot) {
    case Slot(Upgrade::SetKind0Carry):
      carries.kind0Set = unsigned{data != 0};
      break;
    case Slot(Upgrade::RemapData):
      return withMiddle((middle & kKindSelectorBits) | RemapBits(carries.kind0Set, data));
    case Slot(Upgrade::SplitData):
      return withMiddle((middle & kKindSelectorBits) | std::uint32_t{kSplitBits[b6]} << 16);
    case Slot(Upgrade::SetKind4Carry):
      carries.kind4IsOne = unsigned{b6 == 1};
      break;
    case Slot(Upgrade::GroupData):
      return withMiddle((middle & kKindSelectorBits) | GroupBits(carries.kind4IsOne, data));
    case Slot(Upgrade::BecomeKind1Sel53):
      return withMiddle((middle & ~kKindSelectorBits) | KindSelector(kRenamedKind, kRenamedSelector));
    case Slot(Upgrade::SplitInTwo):
      withMiddle((middle & kByte6Bits) | KindSelector(kSplitKind, kSplitFirstSelector));
      StoreWord(out + kEventSize,
                kept | std::uint64_t{SecondOfSplit(ByteOf(event, kEventDataAt))} << kMiddleAt);
      return 2 * kEventSize;
    default:
      break;
  }
  StoreWord(out, event);
  return kEventSize;
}

// --- Finding the event markers -----------------------------------------------
// A slice of the stream is first marked: bit i of word w tells whether byte
// 64w + i is an event marker. Which of those are events and which are event
// data is decided afterwards, in order.
constexpr std::size_t kSlice = 64 * 1024;
constexpr std::size_t kBlock = 64;  // bytes per word of marks
using Marks = std::array<std::uint64_t, kSlice / kBlock>;

constexpr std::size_t MarkWords(std::size_t bytes) {
  return (bytes + kBlock - 1) / kBlock;
}

// The bytes after the last whole block, one at a time.
void MarkTail(Bytes piece, std::span<std::uint64_t> marks) {
  const std::size_t whole = piece.size() / kBlock;
  if (whole == marks.size()) return;
  std::uint64_t word = 0;
  for (std::size_t i = whole * kBlock; i < piece.size(); ++i) {
    word |= std::uint64_t{piece[i] == kEventMarker} << (i % kBlock);
  }
  marks[whole] = word;
}

// Eight bytes in a word at a time: the marker bytes become zero bytes, which
// the carry-free test finds exactly, and their top bits are gathered.
std::uint64_t MarkersInWord(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Fu;
  constexpr std::uint64_t kGather = 0x0102040810204080u;  // bit 8i to bit 56 + i
  const std::uint64_t x = word ^ (kOnes * kEventMarker);
  const std::uint64_t zero = ~(((x & kLows) + kLows) | x) & ~kLows;
  return ((zero >> 7) * kGather) >> 56;
}

void MarkPortable(Bytes piece, std::span<std::uint64_t> marks) {
  const std::size_t whole = piece.size() / kBlock;
  for (std::size_t b = 0; b < whole; ++b) {
    std::uint64_t bits = 0;
    for (std::size_t w = 0; w < kBlock / kWord; ++w) {
      bits |= MarkersInWord(LoadWord(piece.data() + b * kBlock + w * kWord)) << (w * kWord);
    }
    marks[b] = bits;
  }
  MarkTail(piece, marks);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void MarkAvx2(Bytes piece, std::span<std::uint64_t> marks) {
  constexpr std::size_t kHalf = 32;
  const __m256i marker = _mm256_set1_epi8(static_cast<char>(kEventMarker));
  const std::size_t whole = piece.size() / kBlock;
  for (std::size_t b = 0; b < whole; ++b) {
    const Byte* at = piece.data() + b * kBlock;
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + kHalf));
    const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, marker)));
    const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, marker)));
    marks[b] = std::uint64_t{highBits} << kHalf | lowBits;
  }
  MarkTail(piece, marks);
}

[[gnu::target("avx512f,avx512bw")]] void MarkAvx512(Bytes piece, std::span<std::uint64_t> marks) {
  const __m512i marker = _mm512_set1_epi8(static_cast<char>(kEventMarker));
  const std::size_t whole = piece.size() / kBlock;
  for (std::size_t b = 0; b < whole; ++b) {
    marks[b] = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(piece.data() + b * kBlock), marker);
  }
  MarkTail(piece, marks);
}
#endif

void Mark(MarkerSearch search, Bytes piece, std::span<std::uint64_t> marks) {
  switch (search) {
#if defined(__x86_64__)
    case MarkerSearch::Avx2:
      return MarkAvx2(piece, marks);
    case MarkerSearch::Avx512:
      return MarkAvx512(piece, marks);
#else
    case MarkerSearch::Avx2:
    case MarkerSearch::Avx512:
#endif
    case MarkerSearch::Portable:
      break;
  }
  MarkPortable(piece, marks);
}

// Where the next marker at or after `at` stands, or `size` if there is none.
std::size_t NextMarker(std::span<const std::uint64_t> marks, std::size_t at, std::size_t size) {
  std::size_t w = at / kBlock;
  if (w >= marks.size()) return size;
  std::uint64_t bits = marks[w] >> (at % kBlock);
  if (bits != 0) return at + static_cast<std::size_t>(std::countr_zero(bits));
  while (++w < marks.size()) {
    if (marks[w] != 0) return w * kBlock + static_cast<std::size_t>(std::countr_zero(marks[w]));
  }
  return size;
}

// How a stretch of a slice went: where it stopped, how much it wrote, and,
// when counted, how many events it upgraded and how often the upgrade slot
// changed from one event to the next.
struct Stretch {
  std::size_t at;
  std::size_t written;
  std::size_t events = 0;
  std::size_t slotChanges = 0;
};

// Plain bytes up to the next marker pass unchanged, a short run as one
// block; an event is converted whole, and the marks inside it are data.
// Stops at the end, at an event that goes on in the next piece, or, when
// counting, after `budget` events.
template <bool kBranching, bool kCounting, typename Carries>
Stretch ConvertMarked(Bytes piece, std::span<const std::uint64_t> marks, Stretch from, Byte* room,
                      Carries& carries, std::size_t budget = 0) {
  // A short run of plain bytes is copied as one block of this size.
  constexpr std::size_t kShortRun = 16;
  const Byte* const in = piece.data();
  const std::size_t size = piece.size();
  std::size_t at = from.at;
  std::size_t written = from.written;
  std::size_t events = 0;
  std::size_t slotChanges = 0;
  Byte lastSlot = kNoUpgrade;
  for (;;) {
    const std::size_t next = NextMarker(marks, at, size);
    const std::size_t plain = next - at;
    if (plain <= kShortRun && at + kShortRun <= size) {
      std::memcpy(room + written, in + at, kShortRun);
    } else {
      std::memcpy(room + written, in + at, plain);
    }
    written += plain;
    at = next;
    if (size - at < kEventSize) break;
    const std::uint64_t event = LoadWord(in + at);
    const Byte slot = SlotOf(event);
    if constexpr (kBranching) {
      written += UpgradeBranching(event, slot, carries, room + written);
    } else {
      written += UpgradeBranchFree(event, slot, carries, room + written);
    }
    at += kEventSize;
    if constexpr (kCounting) {
      slotChanges += slot != lastSlot;
      lastSlot = slot;
      if (++events == budget) break;
    }
  }
  return {at, written, events, slotChanges};
}

// The events at the head of a slice that tell how the rest of it is
// upgraded: by branches when the slot changed at no more than one event in
// kEventsPerChangeToBranch. A slice with fewer than kEventsToDecide events
// leaves the choice as it was.
constexpr std::size_t kHeadEvents = 256;
constexpr std::size_t kEventsPerChangeToBranch = 8;
constexpr std::size_t kEventsToDecide = 64;
bool BranchOn(const Stretch& head, bool branching) {
  if (head.events < kEventsToDecide) return branching;
  return head.slotChanges * kEventsPerChangeToBranch <= head.events;
}

}  // namespace

bool IsAvailable(MarkerSearch search) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  switch (search) {
    case MarkerSearch::Portable:
      return true;
    case MarkerSearch::Avx2:
      return __builtin_cpu_supports("avx2");
    case MarkerSearch::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  }
  return false;
#else
  return search == MarkerSearch::Portable;
#endif
}

MarkerSearch FastestMarkerSearch() {
  for (const MarkerSearch search : {MarkerSearch::Avx512, MarkerSearch::Avx2}) {
    if (IsAvailable(search)) return search;
  }
  return MarkerSearch::Portable;
}

EventStreamConverter::EventStreamConverter(bool legacy)
    : EventStreamConverter(legacy, FastestMarkerSearch(), UpgradeStyle::Adaptive) {}

EventStreamConverter MakeEventStreamConverter(bool legacy, MarkerSearch search, UpgradeStyle style) {
  return EventStreamConverter(legacy, search, style);
}

EventStreamConverter::EventStreamConverter(bool legacy, MarkerSearch search, UpgradeStyle style)
    : legacy_(legacy),
      search_(IsAvailable(search) ? search : MarkerSearch::Portable),
      style_(style),
      branching_(style == UpgradeStyle::Branching) {}

void EventStreamConverter::Convert(Bytes piece, std::vector<Byte>& out) {
  if (!legacy_) {
    // A version-3 stream passes unchanged, cut-off event included.
    out.insert(out.end(), piece.begin(), piece.end());
    return;
  }
  // In slices, so that the marks and the room opened at the end of `out`
  // stay small.
  for (std::size_t at = 0; at < piece.size(); at += kSlice) {
    ConvertSlice(piece.subspan(at, std::min(kSlice, piece.size() - at)), out);
  }
}

void EventStreamConverter::ConvertSlice(Bytes piece, std::vector<Byte>& out) {
  // No event grows beyond twice its size, so this much room is enough, with
  // a spare event and a spare short run of plain bytes.
  constexpr std::size_t kSpare = 2 * kEventSize + kEventSize + 16;
  const std::size_t base = out.size();
  out.resize(base + 2 * piece.size() + kSpare);
  Byte* const room = out.data() + base;
  const std::size_t size = piece.size();
  std::size_t written = 0;
  std::size_t at = 0;
  Carries carries = carries_;

  if (pendingSize_ > 0) {  // an event begun in the previous piece
    const std::size_t take = std::min(kEventSize - pendingSize_, size);
    std::memcpy(pending_.data() + pendingSize_, piece.data(), take);
    pendingSize_ += take;
    at = take;
    if (pendingSize_ < kEventSize) {
      out.resize(base);
      return;
    }
    pendingSize_ = 0;
    const std::uint64_t event = LoadWord(pending_.data());
    written += UpgradeBranchFree(event, SlotOf(event), carries, room);
  }

  Marks marks;
  const std::span<std::uint64_t> used = std::span(marks).first(MarkWords(size));
  Mark(search_, piece, used);
  Stretch end{at, written};
  if (style_ == UpgradeStyle::Adaptive) {
    // The head of the slice goes the way the slice before went, and counts.
    end = branching_ ? ConvertMarked<true, true>(piece, used, end, room, carries, kHeadEvents)
                     : ConvertMarked<false, true>(piece, used, end, room, carries, kHeadEvents);
    branching_ = BranchOn(end, branching_);
  }
  end = branching_ ? ConvertMarked<true, false>(piece, used, end, room, carries)
                   : ConvertMarked<false, false>(piece, used, end, room, carries);
  carries_ = carries;
  pendingSize_ = size - end.at;
  std::memcpy(pending_.data(), piece.data() + end.at, pendingSize_);
  out.resize(base + end.written);
}

void EventStreamConverter::Finish(std::vector<Byte>& out) {
  out.insert(out.end(), pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingSize_));
  pendingSize_ = 0;
}

}  // namespace k2n
