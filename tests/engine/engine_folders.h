// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// A source and a destination folder in a fresh temporary folder, and
// receivers that record what the engine reports, for tests that convert
// real files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "failing_file_system.h"
#include "run/conversion_engine.h"
#include "sample_files.h"
#include "temp_folder.h"

namespace k2n::test {

namespace fs = std::filesystem;
using samples::ByteVector;

using samples::TempFolder;

struct ShownMessage {
  std::string text;
  fs::path file;
  std::string reason;
  FileMessage value;  // as the faces get it
};

class RecordingMessages : public UserMessages {
 public:
  void ShowFileMessage(const k2n::FileMessage& message) override {
    shown.push_back({std::string(message.Text()), message.file, message.Reason(), message});
  }
  std::vector<ShownMessage> shown;
};

class RecordingProgress : public ConversionProgress {
 public:
  void OnRunStarted(int nEntries) override { started.push_back(nEntries); }
  void OnEntryStarting(int nIndex) override { entries.push_back(nIndex); }
  void OnRunFinished(std::string_view songs, std::string_view presets) override {
    finished.push_back({std::string(songs), std::string(presets)});
  }
  std::vector<int> started;
  std::vector<int> entries;
  std::vector<std::pair<std::string, std::string>> finished;
};

inline EngineOptions WithFaults(FailingFileSystem& faults) {
  EngineOptions options;
  options.fileSystem = &faults;
  return options;
}
// Options that stream every song in pieces, as only long songs are by default.
inline EngineOptions Streamed(EngineOptions options = {}) {
  options.wholeSongRead = 0;
  return options;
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
  void Convert(std::string_view name, EngineOptions options = {});
  // The counter of the kind of `name` after the last Convert().
  int Count() const { return count_; }

  TempFolder temp_;
  fs::path source_;
  fs::path dest_;
  RecordingMessages messages_;
  RecordingProgress progress_;

 private:
  int count_ = 0;
};

}  // namespace k2n::test
