// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Any bytes as a song file: converted in memory, or refused as incomplete.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "format/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto result = k2n::ConvertFileBytes(k2n::FileKind::Song, std::span(data, size));
  if (!result) return 0;
  if (result->size() < k2n::kDestEventStart) std::abort();
  if ((*result)[k2n::kVersionAt] != k2n::kVersion4) std::abort();
  return 0;
}
