// Song event streams converted in memory: the upgrades of legacy events,
// the values two kinds carry to later events, events cut off by the end of
// the file, and streams fed in pieces.
#include "event_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats.h"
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

// Runs a complete song through ConvertFileBytes and keeps what follows the fixed offset, up to the
// end of the file. A failed conversion or a too short result gives an empty vector; no case
// expects an empty stream, so this shows up as a mismatch and not as a read out of range.
ByteVector ConvertedStream(Byte version, const ByteVector& events) {
  const auto dest = ConvertFileBytes(FileKind::Song, test::Song(version, events));
  if (!dest || dest->size() < kDestStream) return {};
  return ByteVector(dest->begin() + kDestStream, dest->end());
}

// One input and the stream expected from a legacy song. The name becomes part of the test's name,
// so it must be unique and hold only letters, digits and underscores.
struct StreamCase {
  const char* name;
  ByteVector in;
  ByteVector legacyOut;  // a version-3 song keeps `in`
};

std::vector<StreamCase> StreamCases() {
  // An event whose data word D is given as one number.
  const auto withData = [](Byte kind, Byte selector, std::uint16_t d) {
    // The high byte goes first: 0x0805 is stored as 0x08, 0x05. The fixed 0x10, 0x20 and 0x77
    // around the changing fields show that an upgrade leaves those bytes alone.
    return Event(0x10, 0x20, kind, selector, static_cast<Byte>(d >> 8), static_cast<Byte>(d & 0xFF), 0x77);
  };
  // The same event serves several cases because its result depends on what came before: 0x0135
  // with no carry or a cleared one, 0x0235 after a kind-0 event with a nonzero data word.
  const ByteVector remapped0805 = withData(1, 0, 0x0805);
  // Kind 5 reads a separate carry, set by kind 4 with selector 23: 0x077F becomes 0x00DF after the
  // value 1, but 0x010F after 2 or with no carry. Kind 15 with selector 39 turns one event into
  // two, so output can be longer than input. An event is eight bytes, marker included; one cut off
  // after six or seven stays as it is, even where its kind and selector would call for an upgrade.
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

class EventUpgrades : public ::testing::TestWithParam<StreamCase> {};

// The version is the character '2', not the number 2.
TEST_P(EventUpgrades, LegacySong) {
  EXPECT_EQ(ConvertedStream('2', GetParam().in), GetParam().legacyOut);
}

// Uses the same inputs, including those a legacy song would have upgraded, so an upgrade applied
// to the wrong version fails here.
TEST_P(EventUpgrades, Version3SongPassesUnchanged) {
  EXPECT_EQ(ConvertedStream('3', GetParam().in), GetParam().in);
}

INSTANTIATE_TEST_SUITE_P(EventStream, EventUpgrades, ::testing::ValuesIn(StreamCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The reference is the stream given in a single call; each piece size must then reproduce it byte
// for byte, with and without upgrades.
TEST(EventStream, PiecesOfAnySizeGiveTheSameStream) {
  // a cut-off event at the end as well
  ByteVector stream = samples::MakeEventStream(5000, 7);
  // Four bytes of an eight-byte event, so the stream ends with an event that no later piece
  // completes.
  stream.insert(stream.end(), {0xF6, 0x01, 0x02, 0x06});
  for (const bool legacy : {true, false}) {
    ByteVector whole;
    EventStreamConverter one(legacy);
    one.Convert(stream, whole);
    one.Finish(whole);
    // Sizes below, at and just above the eight bytes of an event move the cuts through every part
    // of it. An event that starts with a piece arrives as 3 + 3 + 2 bytes in pieces of 3, and as 7
    // + 1 in pieces of 7.
    for (const std::size_t piece : {1u, 2u, 3u, 7u, 8u, 9u, 13u, 4096u}) {
      ByteVector pieced;
      // A converter carries values from event to event, so each size needs a new one; otherwise
      // the end of one pass could change the start of the next.
      EventStreamConverter many(legacy);
      for (std::size_t at = 0; at < stream.size(); at += piece) {
        // The last piece is clipped to the bytes that are left, since subspan must not reach past
        // the end.
        many.Convert(Bytes(stream).subspan(at, std::min(piece, stream.size() - at)), pieced);
      }
      // Finish comes once, after the last piece, as it does for the reference; the outputs are
      // comparable only after it.
      many.Finish(pieced);
      EXPECT_EQ(pieced, whole) << (legacy ? "legacy" : "version 3") << ", pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace k2n
