// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Temporary folders and sample files for the tests of the run and of
// k2n-convert.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "run/conversion_engine.h"
#include "sample_files.h"
#include "temp_folder.h"

namespace k2n::test {

namespace fs = std::filesystem;
using samples::ByteVector;

using samples::TempFolder;

inline ByteVector Preset(Byte version, std::uint32_t seed) {
  return samples::MakePreset(version, seed);
}

inline ByteVector Song(Byte version, std::uint32_t seed) {
  constexpr std::size_t kStreamBytes = 2000;  // a few hundred events
  return samples::MakeSong(version, seed, kStreamBytes);
}

// What the engine makes of a complete source held in memory.
inline ByteVector Converted(FileKind kind, const ByteVector& source) {
  return ConvertFileBytes(kind, source).value();
}

// The names in a folder, hidden ones included.
inline std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace k2n::test
