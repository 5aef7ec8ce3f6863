// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// A source and a destination folder in a fresh temporary folder, and a
// recorder of what the engine reports, for tests that convert real files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "failing_file_system.h"
#include "recorder.h"
#include "run/conversion_engine.h"
#include "run/tuning.h"
#include "sample_files.h"
#include "temp_folder.h"

namespace k2n::test {

namespace fs = std::filesystem;
using samples::ByteVector;

using samples::TempFolder;

inline EngineOptions WithFaults(FailingFileSystem& faults) {
  EngineOptions options;
  options.fileSystem = &faults;
  return options;
}
// Sizes that stream every song in pieces, as only long songs are by default.
inline Tuning Streamed() {
  Tuning tuning;
  tuning.wholeSongRead = 0;
  return tuning;
}
inline EngineOptions DryRun() {
  EngineOptions options;
  options.dryRun = true;
  return options;
}

// The hidden files that destinations are written to before they are renamed.
std::vector<fs::path> TemporariesIn(const fs::path& folder);

// A fixture with the folders "source" and "destination" and an engine that
// converts from the one into the other.
class EngineFolders : public ::testing::Test {
 protected:
  EngineFolders();

  // Writes a file into the source folder.
  void PutSource(const std::string& name, const ByteVector& bytes) const;
  ByteVector ReadDest(const std::string& name) const { return samples::ReadFile(dest_ / name); }

  // Counts and converts one entry as a run does; errors pass to the caller.
  void Convert(std::string_view name, EngineOptions options = {}, const Tuning& tuning = {});
  // The counter of the kind of `name` after the last Convert().
  int Count() const { return count_; }

  TempFolder temp_;
  fs::path source_;
  fs::path dest_;
  Recorder recorder_;

 private:
  int count_ = 0;
};

}  // namespace k2n::test
