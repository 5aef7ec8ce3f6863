// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Records what a run tells its progress receiver and its user.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "run/conversion_engine.h"

namespace k2n::testing {

struct Recorder : ConversionProgress, UserMessages {
  void OnRunStarted(int nEntries) override { entries = nEntries; }
  void OnEntryStarting(int nIndex) override {
    lastEntry = nIndex;
    if (onEntry) onEntry(nIndex);
  }
  void OnRunFinished(std::string_view, std::string_view) override { finished = true; }
  void OnFileConverted(const FileReport& report) override { converted.push_back(report); }
  void ShowFileMessage(const FileMessage& message) override {
    messages.emplace_back(std::string(message.Text()), message.file);
    reasons.push_back(message.Reason());
    values.push_back(message);
  }

  std::function<void(int)> onEntry;  // called before each entry
  int entries = -1;
  int lastEntry = -1;
  bool finished = false;
  std::vector<FileReport> converted;
  std::vector<std::pair<std::string, std::filesystem::path>> messages;
  std::vector<std::string> reasons;  // of each message
  std::vector<FileMessage> values;   // each message as the faces get it
};

}  // namespace k2n::testing
