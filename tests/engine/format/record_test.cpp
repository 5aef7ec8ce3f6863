// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Preset records: every field of the version-4 record from version-3 and
// legacy records, the fields that legacy records fetch ahead, the mode word
// chosen by legacy byte 111, and the two packed codes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "format/record_map.h"
#include "format/record_map_rows.h"
#include "reference.h"
#include "sample_files.h"

namespace k2n {
namespace {

using ref::ByteVector;

const char* VersionName(bool legacy) {
  return legacy ? "legacy record" : "version-3 record";
}

ByteVector Convert(const ByteVector& source, bool legacy) {
  ByteVector dest(ref::kV4Record, 0xEE);  // anything the conversion leaves out shows
  ConvertRecord(source, legacy, dest);
  return dest;
}

// Lists the destination bytes that differ, for a readable failure.
void ExpectSameRecord(const ByteVector& actual, const ByteVector& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  int shown = 0;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i] && shown++ < 20) {
      ADD_FAILURE() << "destination byte " << i << ": " << int{actual[i]} << ", expected "
                    << int{expected[i]};
    }
  }
}

TEST(RecordMap, ZeroRecords) {
  struct Case {
    bool legacy;
    std::map<std::size_t, Byte> nonZero;  // every other destination byte is 0
  };
  const std::array<Case, 2> cases{{
      {false,
       {{19, 0x1D},
        {21, 0x1D},
        {23, 0x1D},
        {25, 0x1D},
        {149, 0x40},
        {191, 0x40},
        {198, 0x02},
        {199, 0x3B},
        {200, 0x01},
        {201, 0xF7}}},
      {true,
       {{19, 0x1D},
        {21, 0x1D},
        {23, 0x1D},
        {25, 0x1D},
        {38, 0x0A},
        {39, 0x14},
        {179, 0x40},
        {181, 0x40},
        {183, 0x40},
        {187, 0x40},
        {189, 0x40},
        {191, 0x40},
        {198, 0x02},
        {199, 0x3B},
        {200, 0x01},
        {201, 0xF7}}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(VersionName(c.legacy));
    ByteVector expected(ref::kV4Record, 0);
    for (const auto& [at, value] : c.nonZero) expected[at] = value;
    ExpectSameRecord(Convert(ByteVector(ref::SourceRecord(c.legacy), 0), c.legacy), expected);
  }
}

TEST(RecordMap, CountBelowOneConvertsNothing) {
  const ByteVector source(ref::kV3Record, 0x11);
  for (const int count : {0, -1}) {
    ByteVector dest(ref::kV4Record, 0xEE);
    ConvertRecords(source, false, count, dest);
    EXPECT_EQ(dest, ByteVector(ref::kV4Record, 0xEE)) << "count " << count;
  }
}

// Fillings of a source record. The low and the high byte of each offset
// together tell every source byte apart, so a field taken from the wrong
// place fails with one filling or the other; the seeded ones give the value
// rules varied input.
enum class Fill { LowByteOfOffset, HighByteOfOffset, Seed1, Seed2, Seed3 };

ByteVector FilledRecord(bool legacy, Fill fill) {
  const std::size_t size = ref::SourceRecord(legacy);
  ByteVector record(size);
  switch (fill) {
    case Fill::LowByteOfOffset:
      for (std::size_t i = 0; i < size; ++i) record[i] = static_cast<Byte>(i & 0xFF);
      break;
    case Fill::HighByteOfOffset: {
      constexpr Byte kNotZero = 0x50;  // keeps copied bytes apart from constant zeros
      for (std::size_t i = 0; i < size; ++i) record[i] = static_cast<Byte>(kNotZero + (i >> 8));
      break;
    }
    case Fill::Seed1:
    case Fill::Seed2:
    case Fill::Seed3:
      record = samples::MakeRecord(size, static_cast<std::uint32_t>(fill));
      break;
  }
  // The packed codes are checked on their own below.
  for (const std::size_t at : {ref::FirstCodeAt(legacy), ref::SecondCodeAt(legacy)}) {
    record[at] = 0;
    record[at + 1] = 0;
  }
  return record;
}

class EveryField : public ::testing::TestWithParam<std::tuple<bool, Fill>> {};

TEST_P(EveryField, LandsWhereTheRecordMapSays) {
  const auto [legacy, fill] = GetParam();
  const ByteVector source = FilledRecord(legacy, fill);
  ExpectSameRecord(Convert(source, legacy), ref::ReferenceRecord(source, legacy));
}

INSTANTIATE_TEST_SUITE_P(RecordMap, EveryField,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(Fill::LowByteOfOffset, Fill::HighByteOfOffset,
                                                              Fill::Seed1, Fill::Seed2, Fill::Seed3)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Legacy" : "Version3") + "Fill" +
                                  std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

TEST(RecordMap, LegacyFieldsFetchedAhead) {
  // Legacy 278..279 go to 132..133, 595 to 185 and 594 through
  // DefaultBelow14 to 191, although they stand after the fields around them.
  struct Case {
    Byte at594;
    Byte dest191;
  };
  constexpr std::array kCases{Case{13, 0x40}, Case{14, 14}, Case{127, 127}, Case{128, 0x40}};
  for (const Case& c : kCases) {
    ByteVector source(ref::kLegacyRecord, 0);
    source[278] = 0x12;
    source[279] = 0x34;
    source[594] = c.at594;
    source[595] = 0xAB;
    const ByteVector dest = Convert(source, true);
    SCOPED_TRACE("legacy byte 594 = " + std::to_string(c.at594));
    EXPECT_EQ(dest[132], 0x12);
    EXPECT_EQ(dest[133], 0x34);
    EXPECT_EQ(dest[185], 0xAB);
    EXPECT_EQ(dest[191], c.dest191);
    // the sequential copy around them does not take them again
    EXPECT_EQ(dest[315], 0);
    EXPECT_EQ(dest[316], 0);
    EXPECT_EQ(dest[623], 0);
  }
}

TEST(RecordMap, LegacyByte111ChoosesTheModeWord) {
  // Low nibbles of legacy byte 111 that make 112..113 and 136..137 00 0D.
  constexpr std::array<bool, 16> kFixed{false, false, true,  false, true,  true,  true,  true,
                                        true,  false, false, false, false, false, false, false};
  for (int nibble = 0; nibble < 16; ++nibble) {
    for (const int high : {0x00, 0xA0}) {
      ByteVector source(ref::kLegacyRecord, 0);
      source[111] = static_cast<Byte>(high | nibble);
      source[112] = 0x11;
      source[113] = 0x22;
      source[114] = 0x5A;
      source[115] = 0xC3;
      const ByteVector dest = Convert(source, true);
      SCOPED_TRACE("legacy byte 111 = " + std::to_string(high | nibble));
      const std::array<Byte, 2> mode = kFixed[static_cast<std::size_t>(nibble)]
                                           ? std::array<Byte, 2>{0x00, 0x0D}
                                           : std::array<Byte, 2>{0x5A, 0xC3};
      EXPECT_EQ((std::array{dest[112], dest[113]}), mode);
      EXPECT_EQ((std::array{dest[136], dest[137]}), mode);
      // 112..113 are taken twice, whatever the nibble
      EXPECT_EQ((std::array{dest[110], dest[111]}), (std::array<Byte, 2>{0x11, 0x22}));
      EXPECT_EQ((std::array{dest[134], dest[135]}), (std::array<Byte, 2>{0x11, 0x22}));
    }
  }
}

// The packed codes: what each writes at 486 or 516 and how it patches
// destination 422..429, which the copy has filled with 11 22 33 44 AA BB CC DD.
struct PackedCase {
  bool legacy;
  std::uint16_t first;
  std::uint16_t second;
  std::array<Byte, 8> dest422;
  std::uint16_t at486;
  std::uint16_t at516;
};

constexpr std::array<Byte, 8> kCopied{0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD};

constexpr std::array kPackedCases{
    // H 5, L 30, kind 3: the four bytes of 426 move to 422, then entry 5 to 424
    PackedCase{false, 0x15E3, 0x0000, {0xAA, 0xBB, 0x00, 0x28, 0xAA, 0xBB, 0xCC, 0xDD}, 0x0201, 0x0000},
    // H 0, L 31, kind 1 as second code: shifted result, no patch
    PackedCase{false, 0x0000, 0x01F1, kCopied, 0x0000, 0x0100},
    // H 0, L 31 as first code: moves the four bytes, shifted result
    PackedCase{false, 0x01F1, 0x0000, {0xAA, 0xBB, 0xCC, 0xDD, 0xAA, 0xBB, 0xCC, 0xDD}, 0x0100, 0x0000},
    // H 28, L 29, kind 5: swapped, then shifted; nothing patched
    PackedCase{false, 0x71D5, 0x0000, kCopied, 0x0400, 0x0000},
    // H 1, L 1, kind 0: patches, but gives 00 00
    PackedCase{false, 0x0410, 0x0000, {0x00, 0x01, 0x00, 0x01, 0xAA, 0xBB, 0xCC, 0xDD}, 0x0000, 0x0000},
    PackedCase{false, 0x0000, 0x0410, {0x11, 0x22, 0x33, 0x44, 0x00, 0x01, 0x00, 0x01}, 0x0000, 0x0000},
    // kinds 6 and 7 patch too and give 00 00
    PackedCase{false, 0x0416, 0x0417, {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01}, 0x0000, 0x0000},
    // H 23, L 1, kind 2 as second code
    PackedCase{false, 0x0000, 0x5C12, {0x11, 0x22, 0x33, 0x44, 0x00, 0x01, 0x01, 0x03}, 0x0000, 0x0202},
    // the first code moves the source's bytes, never the second code's entries
    PackedCase{false, 0x15E3, 0x0410, {0xAA, 0xBB, 0x00, 0x28, 0x00, 0x01, 0x00, 0x01}, 0x0201, 0x0000},
    // a second code with L 30 moves nothing
    PackedCase{false, 0x0000, 0x15E3, {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0x00, 0x28}, 0x0000, 0x0201},
    // indexes 24 and 63 select nothing
    PackedCase{false, 0x6181, 0xFFF1, kCopied, 0x0101, 0x0101},
    // kind 3 with H 30 is swapped; kind 3 with H 2 is not
    PackedCase{false, 0x7813, 0x0833, {0x00, 0x01, 0x33, 0x44, 0x01, 0x3B, 0x00, 0x78}, 0x0102, 0x0201},
    // kinds 4 and 5 with both indexes
    PackedCase{false, 0x0834, 0x0835, {0x01, 0x3B, 0x00, 0x78, 0x01, 0x3B, 0x00, 0x78}, 0x0404, 0x0401},
    // L 29 shifts; L 31 with H not 0 does not
    PackedCase{false, 0x01D2, 0x05F1, {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0x00, 0x01}, 0x0200, 0x0101},
    // only the high or only the low index
    PackedCase{false, 0x05F1, 0x5C02, {0xAA, 0xBB, 0x00, 0x01, 0xAA, 0xBB, 0x01, 0x03}, 0x0101, 0x0200},
    PackedCase{false, 0x0C03, 0x0015, {0x11, 0x22, 0x01, 0x3B, 0x00, 0x01, 0xCC, 0xDD}, 0x0300, 0x0005},
    // legacy records: the same patches from their own offsets
    PackedCase{true, 0x15E3, 0x5C12, {0xAA, 0xBB, 0x00, 0x28, 0x00, 0x01, 0x01, 0x03}, 0x0201, 0x0202},
    PackedCase{true, 0x71F3, 0x0000, {0xAA, 0xBB, 0xCC, 0xDD, 0xAA, 0xBB, 0xCC, 0xDD}, 0x0102, 0x0000},
};

TEST(RecordMap, PackedCodes) {
  for (const PackedCase& c : kPackedCases) {
    SCOPED_TRACE(::testing::Message()
                 << VersionName(c.legacy) << std::hex << ", codes " << c.first << " and " << c.second);
    ByteVector source(ref::SourceRecord(c.legacy), 0);
    // the source bytes that the copy puts at 422..429
    const std::size_t copiedFrom = c.legacy ? 388 : 408;
    std::copy(kCopied.begin(), kCopied.end(), source.begin() + static_cast<std::ptrdiff_t>(copiedFrom));
    WriteBE16(source, ref::FirstCodeAt(c.legacy), c.first);
    WriteBE16(source, ref::SecondCodeAt(c.legacy), c.second);
    const ByteVector dest = Convert(source, c.legacy);
    std::array<Byte, 8> patched{};
    std::copy_n(dest.begin() + 422, patched.size(), patched.begin());
    EXPECT_EQ(patched, c.dest422);
    EXPECT_EQ(ReadBE16(dest, 486), c.at486);
    EXPECT_EQ(ReadBE16(dest, 516), c.at516);
  }
}

// The compiled record map against the map read row by row, on records of
// random bytes with every value of a packed code in both places.
TEST(RecordMap, CompiledMapMatchesTheRowByRowReading) {
  constexpr std::uint32_t kCodes = 0x10000;
  constexpr std::uint32_t kRecords = 97;  // records of random bytes, taken in turn
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(VersionName(legacy));
    std::vector<ByteVector> records;
    for (std::uint32_t seed = 0; seed < kRecords; ++seed) {
      records.push_back(samples::MakeRecord(ref::SourceRecord(legacy), seed));
    }
    for (std::uint32_t code = 0; code < kCodes; ++code) {
      ByteVector source = records[code % kRecords];
      WriteBE16(source, ref::FirstCodeAt(legacy), static_cast<std::uint16_t>(code));
      WriteBE16(source, ref::SecondCodeAt(legacy),
                static_cast<std::uint16_t>(code * 40503u));  // another order
      ByteVector rowByRow(ref::kV4Record, 0xEE);
      ConvertRecordRowByRow(source, legacy, rowByRow);
      const ByteVector compiled = Convert(source, legacy);
      if (compiled != rowByRow) {
        ExpectSameRecord(compiled, rowByRow);
        FAIL() << "codes " << std::hex << ReadBE16(source, ref::FirstCodeAt(legacy)) << " and "
               << ReadBE16(source, ref::SecondCodeAt(legacy));
      }
    }
  }
}

}  // namespace
}  // namespace k2n
