// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// What a run tells the faces as it goes: the notifications of a run and the
// report of each file converted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "format/formats.h"
#include "run/digest.h"

namespace k2n {

// What was made of one converted file.
struct FileReport {
  std::filesystem::path source;
  std::filesystem::path destination;
  FileKind kind = FileKind::Preset;
  Byte versionCharacter = 0;  // header byte 29 of the source
  bool legacy = false;
  std::uint64_t bytesWritten = 0;  // the destination's length
  bool dryRun = false;             // nothing was written
  // Of the bytes written, when the run was asked to digest them.
  std::optional<Digest> digest;
};

// Receives the notifications of a run.
class ConversionProgress {
 public:
  virtual ~ConversionProgress() = default;
  virtual void OnRunStarted(int entries) = 0;
  virtual void OnEntryStarting(int index) = 0;
  virtual void OnRunFinished(std::string_view songCountText, std::string_view presetCountText) = 0;
  // After every file converted; nothing by default.
  virtual void OnFileConverted(const FileReport& /*report*/) {}
};

}  // namespace k2n
