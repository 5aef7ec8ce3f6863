// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Any bytes as a file name: a destination name, or the invalid-argument
// error, never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "run/conversion_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  try {
    const std::string dest = k2n::MakeDestinationName(name);
    // Never longer; the first character is N, and so is one after a ".".
    if (dest.size() > name.size() || dest.front() != 'N') std::abort();
    const auto dot = dest.find('.', 1);
    if (dot == std::string::npos || dest.at(dot + 1) != 'N') std::abort();
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
