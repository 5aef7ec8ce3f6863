// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The value upgrades from the older encodings, checked at their thresholds
// and on the worked values of the file formats.
#include "format/value_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace k2n {
namespace {

// The test narrows in to Byte before the call, so a row has to keep it within 0..255. The rule
// text is there to name the failed rule in the output.
struct ByteCase {
  const char* rule;
  Byte (*apply)(Byte);
  int in;
  int out;
};

// Each rule just below, at and just above every edge of its ranges.
constexpr std::array kByteCases{
    ByteCase{"IncrementAbove8", IncrementAbove8, 0, 0},
    ByteCase{"IncrementAbove8", IncrementAbove8, 8, 8},
    ByteCase{"IncrementAbove8", IncrementAbove8, 9, 10},
    ByteCase{"IncrementAbove8", IncrementAbove8, 254, 255},
    ByteCase{"IncrementAbove8", IncrementAbove8, 255, 0},
    ByteCase{"Clamp76", Clamp76, 0, 0},
    ByteCase{"Clamp76", Clamp76, 76, 76},
    ByteCase{"Clamp76", Clamp76, 77, 76},
    ByteCase{"Clamp76", Clamp76, 112, 76},
    ByteCase{"Clamp76", Clamp76, 113, 90},
    ByteCase{"Clamp76", Clamp76, 124, 90},
    ByteCase{"Clamp76", Clamp76, 125, 102},
    ByteCase{"Clamp76", Clamp76, 127, 102},
    ByteCase{"Clamp76", Clamp76, 128, 128},
    ByteCase{"Clamp76", Clamp76, 255, 255},
    ByteCase{"SnapOdd", SnapOdd, 1, 1},
    ByteCase{"SnapOdd", SnapOdd, 129, 129},
    ByteCase{"SnapOdd", SnapOdd, 130, 130},
    ByteCase{"SnapOdd", SnapOdd, 131, 129},
    ByteCase{"SnapOdd", SnapOdd, 153, 129},
    ByteCase{"SnapOdd", SnapOdd, 154, 154},
    ByteCase{"SnapOdd", SnapOdd, 155, 133},
    ByteCase{"SnapOdd", SnapOdd, 177, 133},
    ByteCase{"SnapOdd", SnapOdd, 179, 139},
    ByteCase{"SnapOdd", SnapOdd, 201, 139},
    ByteCase{"SnapOdd", SnapOdd, 202, 202},
    ByteCase{"SnapOdd", SnapOdd, 203, 149},
    ByteCase{"SnapOdd", SnapOdd, 254, 254},
    ByteCase{"SnapOdd", SnapOdd, 255, 149},
    ByteCase{"DefaultBelow14", DefaultBelow14, 0, 0x40},
    ByteCase{"DefaultBelow14", DefaultBelow14, 13, 0x40},
    ByteCase{"DefaultBelow14", DefaultBelow14, 14, 14},
    ByteCase{"DefaultBelow14", DefaultBelow14, 127, 127},
    ByteCase{"DefaultBelow14", DefaultBelow14, 128, 0x40},
    ByteCase{"DefaultBelow14", DefaultBelow14, 255, 0x40},
};

TEST(ValueRules, ByteRulesAtTheirThresholds) {
  for (const ByteCase& c : kByteCases) {
    EXPECT_EQ(c.apply(static_cast<Byte>(c.in)), c.out) << c.rule << "(" << c.in << ")";
  }
}

constexpr int kAnyFlag = -1;  // the row holds whatever the flag is

// A flag of 0 stands for the zero flag, and a nonzero one other than kAnyFlag for all nonzero
// flags. The field is an int so that -1 cannot collide with a 16-bit flag.
struct RemapCase {
  int flag;
  std::uint16_t code;
  std::uint16_t result;
};

// 0x0001 has an empty high byte and 0x1234 a clear bit 0, so a rule that tested just one of these
// parts would fail.
constexpr std::array<std::uint16_t, 4> kFlags{0x0000, 0x0001, 0x1234, 0xFFFF};

// Code 0x0805 has two rows because its result depends on the flag.
constexpr std::array kRemapCases{
    RemapCase{0, 0x0805, 0x0135},        RemapCase{0x1234, 0x0805, 0x0235},
    RemapCase{kAnyFlag, 0x3007, 0x0327}, RemapCase{kAnyFlag, 0xF00A, 0x0F2A},
    RemapCase{kAnyFlag, 0x0003, 0x0003}, RemapCase{kAnyFlag, 0x0780, 0x0000},
    RemapCase{kAnyFlag, 0x0024, 0x0214}, RemapCase{kAnyFlag, 0x0059, 0x0519},
    RemapCase{kAnyFlag, 0x0065, 0x0615}, RemapCase{kAnyFlag, 0x01E5, 0x0915},
    RemapCase{kAnyFlag, 0x0795, 0x0115},
};

TEST(ValueRules, RemapCodeTable) {
  for (const RemapCase& c : kRemapCases) {
    for (const std::uint16_t flag : kFlags) {
      // Compares whether the flags are nonzero, not their values: the 0x1234 row runs with 0x0001,
      // 0x1234 and 0xFFFF, the 0 row with 0x0000 alone.
      if (c.flag != kAnyFlag && (c.flag != 0) != (flag != 0)) continue;
      EXPECT_EQ(RemapCode(flag, c.code), c.result) << std::hex << "flag " << flag << " code " << c.code;
    }
  }
}

TEST(ValueRules, RemapCodeKeepsTheLowNibbleAndStaysInRange) {
  constexpr unsigned kLargest = 0x151F;
  // The counter is wider than a code, since a 16-bit one would wrap from 0xFFFF to 0 and the loop
  // would not end.
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    for (const std::uint16_t flag : {std::uint16_t{0}, std::uint16_t{1}}) {
      const std::uint16_t r = RemapCode(flag, static_cast<std::uint16_t>(code));
      ASSERT_EQ(r & 0x0F, code & 0x0F) << std::hex << "code " << code;
      ASSERT_LE(r, kLargest) << std::hex << "code " << code;
    }
  }
}

TEST(ValueRules, SplitNibble) {
  struct Case {
    Byte in;
    std::array<Byte, 2> out;
  };
  // Where the low nibble is 8, both bytes are 8 plus the high nibble: 0x38 gives 8 + 3 = 0x0B. In
  // the other rows the first byte is the low nibble and the second its low three bits: 0x2E gives
  // 0E 06.
  constexpr std::array kCases{
      Case{0x38, {0x0B, 0x0B}}, Case{0xF8, {0x17, 0x17}}, Case{0x2E, {0x0E, 0x06}},
      Case{0x08, {0x08, 0x08}}, Case{0x0F, {0x0F, 0x07}}, Case{0x97, {0x07, 0x07}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(SplitNibble(c.in), c.out) << std::hex << int{c.in};
  }
}

TEST(ValueRules, GroupOf24) {
  struct Case {
    Byte s, h, l;
    std::uint16_t out;
  };
  // The results are group * 24 plus the low five bits of l, with the group in bits 5..6 of l. For
  // 0x45 that is 2 * 24 + 5 = 53 = 0x35; with the group replaced by 10, 0x7F gives 240 + 31 = 271
  // = 0x10F.
  constexpr std::array kCases{
      Case{0x00, 0x00, 0x45, 0x0035},  // group 2
      Case{0x00, 0x07, 0x7F, 0x010F},  // group 3 escapes to (7 & 7) + 3 = 10
      Case{0x01, 0x07, 0x7F, 0x00DF},  // group 3 escapes to 8 when s is 1
      Case{0x01, 0x07, 0x5F, 0x004F},  // s only counts in group 3
      Case{0x02, 0x08, 0x60, 0x0048},  // h & 7 is 0: group 3
      Case{0x00, 0x00, 0x9F, 0x001F},  // bit 7 of l does not count
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(GroupOf24(c.s, c.h, c.l), c.out) << std::hex << int{c.s} << " " << int{c.h} << " " << int{c.l};
  }
}

}  // namespace
}  // namespace k2n
