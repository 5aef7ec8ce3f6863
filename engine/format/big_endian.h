// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Big-endian access to byte buffers. Every multi-byte value inside the
// preset and song formats is stored high byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace k2n {

using Byte = std::uint8_t;
using Bytes = std::span<const Byte>;
using MutableBytes = std::span<Byte>;

inline std::uint16_t ReadBE16(Bytes bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

inline void WriteBE16(MutableBytes bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<Byte>(value >> 8);
  bytes[at + 1] = static_cast<Byte>(value & 0xFF);
}

}  // namespace k2n
