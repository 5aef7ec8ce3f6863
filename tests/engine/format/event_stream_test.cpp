// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Song event streams converted in memory: the upgrades of legacy events,
// the values two kinds carry to later events, events cut off by the end of
// the file, and streams fed in pieces.
#include "format/event_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "format/event_stream_ways.h"
#include "format/formats.h"
#include "format/value_rules.h"
#include "reference.h"
#include "sample_files.h"
#include "sample_recipes.h"

namespace k2n {
namespace {

using ref::ByteVector;
using ref::Join;
using samples::Event;

// Where the converted stream starts in a destination song.
constexpr std::size_t kDestStream = 36864;

ByteVector ConvertedStream(Byte version, const ByteVector& events) {
  const auto dest = ConvertFileBytes(FileKind::Song, test::Song(version, events));
  if (!dest || dest->size() < kDestStream) return {};
  return ByteVector(dest->begin() + kDestStream, dest->end());
}

struct StreamCase {
  const char* name;
  ByteVector in;
  ByteVector legacyOut;  // a version-3 song keeps `in`
};

std::vector<StreamCase> StreamCases() {
  // An event whose data word D is given as one number.
  const auto withData = [](Byte kind, Byte selector, std::uint16_t d) {
    return Event(0x10, 0x20, kind, selector, static_cast<Byte>(d >> 8), static_cast<Byte>(d & 0xFF), 0x77);
  };
  const ByteVector remapped0805 = withData(1, 0, 0x0805);
  return {
      {"PlainBytes", {0x00, 0x41, 0xF5, 0xF7, 0xFF}, {0x00, 0x41, 0xF5, 0xF7, 0xFF}},
      {"Kind1WithoutCarry", remapped0805, withData(1, 0, 0x0135)},
      {"Kind1AfterKind0", Join({withData(0, 0, 0x1234), remapped0805}),
       Join({withData(0, 0, 0x1234), withData(1, 0, 0x0235)})},
      {"Kind0OfAnySelectorSetsTheCarry", Join({withData(0, 7, 0x0001), remapped0805}),
       Join({withData(0, 7, 0x0001), withData(1, 0, 0x0235)})},
      {"Kind0WithZeroClearsTheCarry", Join({withData(0, 0, 0x1234), withData(0, 0, 0), remapped0805}),
       Join({withData(0, 0, 0x1234), withData(0, 0, 0), withData(1, 0, 0x0135)})},
      {"CarryReachesPastOtherEventsAndBytes",
       Join({withData(0, 0, 0x1234), {0x01, 0x02}, withData(2, 0, 0), withData(1, 0, 0x0805), remapped0805}),
       Join({withData(0, 0, 0x1234),
             {0x01, 0x02},
             withData(2, 0, 0),
             withData(1, 0, 0x0235),
             withData(1, 0, 0x0235)})},
      {"Kind1Selector41", Join({withData(1, 41, 0x9938), withData(1, 41, 0x99F8), withData(1, 41, 0x992E)}),
       Join({withData(1, 41, 0x0B0B), withData(1, 41, 0x1717), withData(1, 41, 0x0E06)})},
      {"Kind5WithoutCarry", Join({withData(5, 0, 0x0045), withData(5, 0, 0x077F)}),
       Join({withData(5, 0, 0x0035), withData(5, 0, 0x010F)})},
      {"Kind5AfterKind4Selector23", Join({withData(4, 23, 0x0001), withData(5, 0, 0x077F)}),
       Join({withData(4, 23, 0x0001), withData(5, 0, 0x00DF)})},
      {"Kind4OfOtherSelectorsSetsNothing", Join({withData(4, 22, 0x0001), withData(5, 0, 0x077F)}),
       Join({withData(4, 22, 0x0001), withData(5, 0, 0x010F)})},
      {"LatestKind4Counts",
       Join({withData(4, 23, 0x0001), withData(4, 23, 0x0002), withData(5, 0, 0x077F),
             withData(5, 0, 0x0045)}),
       Join({withData(4, 23, 0x0001), withData(4, 23, 0x0002), withData(5, 0, 0x010F),
             withData(5, 0, 0x0035)})},
      {"Kind6Selector11", Event(0x10, 0x20, 0x06, 0x0B, 0x12, 0x34, 0x77),
       Event(0x10, 0x20, 0x01, 0x35, 0x12, 0x34, 0x77)},
      {"Kind15Selector39", Event(0x10, 0x20, 0x0F, 0x27, 0x05, 0x06, 0x07),
       Join({Event(0x10, 0x20, 0x03, 0x08, 0x00, 0x06, 0x07),
             Event(0x10, 0x20, 0x03, 0x0B, 0x00, 0x05, 0x07)})},
      {"OtherSelectorsPass",
       Join({withData(1, 1, 0x0805), withData(4, 0, 1), withData(5, 1, 0x077F), withData(6, 12, 0),
             withData(15, 38, 0x0506)}),
       Join({withData(1, 1, 0x0805), withData(4, 0, 1), withData(5, 1, 0x077F), withData(6, 12, 0),
             withData(15, 38, 0x0506)})},
      {"OtherKindsPass",
       Join({withData(2, 0, 0x0805), withData(3, 41, 0x0805), withData(7, 0, 0x0805),
             withData(14, 11, 0x0805), withData(16, 39, 0x0805), withData(255, 0, 0x0805)}),
       Join({withData(2, 0, 0x0805), withData(3, 41, 0x0805), withData(7, 0, 0x0805),
             withData(14, 11, 0x0805), withData(16, 39, 0x0805), withData(255, 0, 0x0805)})},
      {"MarkerInsideAnEventIsData", Join({Event(0xF6, 0xF6, 0x06, 0x0B, 0xF6, 0xF6, 0xF6), {0x00}}),
       Join({Event(0xF6, 0xF6, 0x01, 0x35, 0xF6, 0xF6, 0xF6), {0x00}})},
      {"CutOffAfterSixBytes", Join({{0x00}, {0xF6, 0x10, 0x20, 0x06, 0x0B, 0x12}}),
       Join({{0x00}, {0xF6, 0x10, 0x20, 0x06, 0x0B, 0x12}})},
      {"CutOffAfterSevenBytes",
       {0xF6, 0x10, 0x20, 0x0F, 0x27, 0x05, 0x06},
       {0xF6, 0x10, 0x20, 0x0F, 0x27, 0x05, 0x06}},
      {"CutOffMarkerAlone", Join({withData(6, 11, 0), {0xF6}}), Join({withData(1, 53, 0), {0xF6}})},
  };
}

ByteVector ConvertWhole(const ByteVector& stream, bool legacy, MarkerSearch search,
                        UpgradeStyle style = UpgradeStyle::Adaptive) {
  ByteVector out;
  EventStreamConverter converter = MakeEventStreamConverter(legacy, search, style);
  converter.Convert(stream, out);
  converter.Finish(out);
  return out;
}

constexpr std::array kStyles{UpgradeStyle::Adaptive, UpgradeStyle::BranchFree, UpgradeStyle::Branching};

std::string StyleName(UpgradeStyle style) {
  switch (style) {
    case UpgradeStyle::Adaptive:
      return "adaptive";
    case UpgradeStyle::BranchFree:
      return "branch-free";
    case UpgradeStyle::Branching:
      return "branching";
  }
  return "?";
}

class EventUpgrades : public ::testing::TestWithParam<StreamCase> {};

TEST_P(EventUpgrades, LegacySong) {
  EXPECT_EQ(ConvertedStream('2', GetParam().in), GetParam().legacyOut);
  for (const UpgradeStyle style : kStyles) {
    EXPECT_EQ(ConvertWhole(GetParam().in, true, FastestMarkerSearch(), style), GetParam().legacyOut)
        << StyleName(style);
  }
}

TEST_P(EventUpgrades, Version3SongPassesUnchanged) {
  EXPECT_EQ(ConvertedStream('3', GetParam().in), GetParam().in);
}

INSTANTIATE_TEST_SUITE_P(EventStream, EventUpgrades, ::testing::ValuesIn(StreamCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EventStream, PiecesOfAnySizeGiveTheSameStream) {
  // a cut-off event at the end as well
  ByteVector stream = samples::MakeEventStream(5000, 7);
  stream.insert(stream.end(), {0xF6, 0x01, 0x02, 0x06});
  for (const bool legacy : {true, false}) {
    ByteVector whole;
    EventStreamConverter one(legacy);
    one.Convert(stream, whole);
    one.Finish(whole);
    for (const std::size_t piece : {1u, 2u, 3u, 7u, 8u, 9u, 13u, 4096u}) {
      ByteVector pieced;
      EventStreamConverter many(legacy);
      for (std::size_t at = 0; at < stream.size(); at += piece) {
        many.Convert(Bytes(stream).subspan(at, std::min(piece, stream.size() - at)), pieced);
      }
      many.Finish(pieced);
      EXPECT_EQ(pieced, whole) << (legacy ? "legacy" : "version 3") << ", pieces of " << piece;
    }
  }
}

// Every value the upgrades compute, for every input: each event of kind 1
// with selector 0, kind 5 with selector 0 and kind 1 with selector 41 is
// preceded by the event that sets the carry it reads.
TEST(EventStream, UpgradesGiveTheValueRulesForEveryInput) {
  constexpr unsigned kWords = 0x10000;
  const auto event = [](Byte kind, Byte selector, unsigned word) {
    return Event(0x10, 0x20, kind, selector, static_cast<Byte>(word >> 8), static_cast<Byte>(word & 0xFF),
                 0x77);
  };
  ByteVector stream;
  ByteVector expected;
  const auto add = [&](const ByteVector& in, const ByteVector& out) {
    stream.insert(stream.end(), in.begin(), in.end());
    expected.insert(expected.end(), out.begin(), out.end());
  };
  for (unsigned word = 0; word < kWords; ++word) {
    // RemapCode with the flag clear and set: the kind-0 data word is 0 or not
    for (const unsigned carry : {0u, word | 1u}) {
      add(event(0, 0, carry), event(0, 0, carry));
      add(event(1, 0, word),
          event(1, 0, RemapCode(static_cast<std::uint16_t>(carry), static_cast<std::uint16_t>(word))));
    }
    // GroupOf24 with s 1 and with values that are not 1
    for (const Byte s : {Byte{0}, Byte{1}, Byte{2}, static_cast<Byte>(word >> 8)}) {
      add(event(4, 23, s), event(4, 23, s));
      const Byte h = static_cast<Byte>(word >> 8);
      const Byte l = static_cast<Byte>(word & 0xFF);
      add(event(5, 0, word), event(5, 0, GroupOf24(s, h, l)));
    }
    const auto split = SplitNibble(static_cast<Byte>(word & 0xFF));
    add(event(1, 41, word), event(1, 41, unsigned{split[0]} << 8 | split[1]));
  }
  for (const UpgradeStyle style : kStyles) {
    EXPECT_TRUE(ConvertWhole(stream, true, MarkerSearch::Portable, style) == expected) << StyleName(style);
  }
}

// A stream in sections whose events come in runs of one kind of different
// lengths, from a new kind at every event to runs longer than a slice, so
// that the adaptive conversion changes its way mid-stream while carries
// reach across: every way of upgrading gives the same bytes, whole and in
// pieces.
TEST(EventStream, EveryWayOfUpgradingGivesTheSameStream) {
  constexpr std::array<std::array<Byte, 2>, 8> kKinds{
      {{0, 3}, {1, 0}, {1, 41}, {4, 23}, {5, 0}, {6, 11}, {15, 39}, {2, 9}}};  // kind, selector
  constexpr std::size_t kSectionEvents = 20'000;                               // over two slices
  const ByteVector noise = samples::MakeRecord(4096, 11);
  ByteVector stream;
  std::size_t n = 0;
  for (const std::size_t run : {1u, 16u, 3u, 12'000u, 2u, 40u}) {
    for (std::size_t i = 0; i < kSectionEvents; ++i, ++n) {
      const auto& [kind, selector] = kKinds[(i / run) % kKinds.size()];
      const auto value = [&](std::size_t k) { return noise[(8 * n + k) % noise.size()]; };
      // data words of 0 and bytes 6 of 1 now and then, so that the carries change
      const bool zero = n % 7 == 0;
      const Byte b5 = zero ? Byte{0} : value(5);
      const Byte b6 = zero ? Byte{0} : n % 5 == 0 ? Byte{1} : value(6);
      const ByteVector event = Event(value(1), value(2), kind, selector, b5, b6, value(7));
      stream.insert(stream.end(), event.begin(), event.end());
      if (n % 9 == 0) stream.insert(stream.end(), n % 4, 0x41);  // plain bytes between events
    }
  }
  const ByteVector expected = ConvertWhole(stream, true, MarkerSearch::Portable, UpgradeStyle::BranchFree);
  ASSERT_GT(expected.size(), stream.size());
  for (const UpgradeStyle style : kStyles) {
    SCOPED_TRACE(StyleName(style));
    EXPECT_TRUE(ConvertWhole(stream, true, FastestMarkerSearch(), style) == expected);
    ByteVector pieced;
    EventStreamConverter many = MakeEventStreamConverter(true, FastestMarkerSearch(), style);
    for (std::size_t at = 0, piece = 5; at < stream.size(); at += piece, piece = piece * 7 % 100'003 + 1) {
      many.Convert(Bytes(stream).subspan(at, std::min(piece, stream.size() - at)), pieced);
    }
    many.Finish(pieced);
    EXPECT_TRUE(pieced == expected);
  }
}

// Streams that put the markers where the ways of finding them could differ:
// at every offset of a block of 64 bytes and of a slice of 64 KiB, inside
// events, in long runs and not at all.
std::vector<std::pair<std::string, ByteVector>> MarkerStreams() {
  std::vector<std::pair<std::string, ByteVector>> streams;
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    streams.emplace_back("generated" + std::to_string(seed),
                         samples::MakeEventStream(70'000 + seed * 37, seed));
  }
  ByteVector markers(3000, kEventMarker);
  streams.emplace_back("markers only", markers);
  ByteVector sparse = samples::MakeRecord(140'000, 5);
  for (Byte& b : sparse) b &= 0x7F;  // no marker
  for (std::size_t at = 1; at + kEventSize < sparse.size(); at += 4093) {
    const ByteVector e = Event(kEventMarker, 0x20, 15, 39, kEventMarker, 1, kEventMarker);
    std::copy(e.begin(), e.end(), sparse.begin() + static_cast<std::ptrdiff_t>(at));
  }
  streams.emplace_back("sparse", sparse);
  ByteVector everyOffset;
  for (std::size_t gap = 0; gap < 130; ++gap) {
    everyOffset.insert(everyOffset.end(), gap, 0x41);
    const ByteVector e = Event(1, 2, static_cast<Byte>(gap % 16), 39, kEventMarker, 5, 6);
    everyOffset.insert(everyOffset.end(), e.begin(), e.end());
  }
  everyOffset.push_back(kEventMarker);  // cut off
  streams.emplace_back("every offset", everyOffset);
  return streams;
}

// Each way of finding markers that this machine's processor has, against
// the portable one; a machine without it checks nothing and says so.
class MarkerSearches : public ::testing::TestWithParam<MarkerSearch> {};

TEST_P(MarkerSearches, GiveTheSameStreamAsThePortableOne) {
  const MarkerSearch search = GetParam();
  if (!IsAvailable(search)) GTEST_SKIP() << "this processor has no such instructions";
  for (const auto& [name, stream] : MarkerStreams()) {
    SCOPED_TRACE(name);
    const ByteVector portable = ConvertWhole(stream, true, MarkerSearch::Portable);
    EXPECT_TRUE(ConvertWhole(stream, true, search) == portable);
    // in pieces that end inside blocks and events
    ByteVector pieced;
    EventStreamConverter many = MakeEventStreamConverter(true, search);
    for (std::size_t at = 0, piece = 1; at < stream.size(); at += piece, piece = piece * 3 % 1000 + 1) {
      many.Convert(Bytes(stream).subspan(at, std::min(piece, stream.size() - at)), pieced);
    }
    many.Finish(pieced);
    EXPECT_TRUE(pieced == portable);
  }
}

INSTANTIATE_TEST_SUITE_P(EventStream, MarkerSearches,
                         ::testing::Values(MarkerSearch::Avx2, MarkerSearch::Avx512),
                         [](const ::testing::TestParamInfo<MarkerSearch>& info) {
                           return info.param == MarkerSearch::Avx2 ? std::string("Avx2")
                                                                   : std::string("Avx512");
                         });

}  // namespace
}  // namespace k2n
