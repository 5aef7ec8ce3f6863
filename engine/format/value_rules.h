// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Value upgrades from the older encodings to the version-4 ones. They are
// shared by the preset records and the legacy song events.
#pragma once

#include <array>
#include <cstdint>

#include "format/big_endian.h"

namespace k2n {

// `ifTrue` or `ifFalse`, chosen by arithmetic rather than by a branch.
constexpr unsigned Select(bool condition, unsigned ifTrue, unsigned ifFalse) {
  return ifFalse ^ ((ifFalse ^ ifTrue) & (0u - static_cast<unsigned>(condition)));
}

// A 16-bit code of the older encoding becomes a version-4 code (0..0x151F).
// Only whether `flag` is zero matters. Every result keeps the low nibble.
// Each case is computed and the right one selected at the end, without
// branches on the code: songs hold many codes, and no pattern among them.
constexpr std::uint16_t RemapCode(std::uint16_t flag, std::uint16_t code) {
  constexpr unsigned kAltBit = 0x0800;      // bit 11
  constexpr unsigned kHighNibble = 0xF000;  // bits 12..15
  const unsigned n = code & 0x000Fu;
  const unsigned group = (code >> 4) & 7u;  // bits 4..6
  // bit 11 set: 0x0130 + n, or 0x0230 + n when the flag is set
  const unsigned alt = 0x0130u + Select(flag != 0, 0x0100u, 0) + n;
  // any of bits 12..15 set: they move down to bits 8..11
  const unsigned high = 0x0020u + ((code >> 4) & 0x0F00u) + n;
  // else group 0 keeps the nibble alone; group 6 adds bits 7..10 to the 6 of
  // the high byte; the other groups ignore bits 7..10
  const unsigned extended = 0x0610u + ((code >> 7) & 0x0Fu) * 0x100u + n;
  const unsigned grouped = group * 0x100u + 0x10u + n;
  const unsigned low = Select(group == 0, n, Select(group == 6, extended, grouped));
  return static_cast<std::uint16_t>(
      Select((code & kAltBit) != 0, alt, Select((code & kHighNibble) != 0, high, low)));
}

// One byte becomes two: a low nibble of 8 selects the extended range 8..23
// from the high nibble, anything else splits into nibble and its low 3 bits.
constexpr std::array<Byte, 2> SplitNibble(Byte b) {
  const bool extended = (b & 0x0F) == 8;
  const unsigned n = (b >> 4) + 8u;
  return {static_cast<Byte>(Select(extended, n, b & 0x0Fu)),
          static_cast<Byte>(Select(extended, n, b & 0x07u))};
}

// Bytes s, h, l of the older encoding become a value 0..271: the low five
// bits of l within one of the groups of 24 chosen by bits 5..6 of l; group 3
// is an escape to group 8 (when s is 1) or to 3..10 chosen by h.
constexpr std::uint16_t GroupOf24(Byte s, Byte h, Byte l) {
  const unsigned group = (l >> 5) & 3u;
  const unsigned escaped = Select(s == 1, 8u, (h & 7u) + 3u);
  return static_cast<std::uint16_t>((l & 0x1Fu) + 24u * Select(group == 3, escaped, group));
}

// 9..255 move up by one (255 wraps to 0); 0..8 stay.
constexpr Byte IncrementAbove8(Byte x) {
  return x >= 9 ? static_cast<Byte>(x + 1) : x;
}

// 77..127 fold into the three values version 4 still knows.
constexpr Byte Clamp76(Byte x) {
  if (x >= 77 && x <= 112) return 76;
  if (x >= 113 && x <= 124) return 90;
  if (x >= 125 && x <= 127) return 102;
  return x;
}

// Odd values above 129 snap to the nearest value of the older steps.
constexpr Byte SnapOdd(Byte x) {
  if (x % 2 == 0 || x <= 129) return x;
  if (x <= 153) return 129;
  if (x <= 177) return 133;
  if (x <= 201) return 139;
  return 149;
}

// 14..127 stay; anything outside that range becomes the default 64.
constexpr Byte DefaultBelow14(Byte x) {
  constexpr Byte kDefault = 0x40;
  return (x >= 14 && x <= 127) ? x : kDefault;
}

}  // namespace k2n
