// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Records everything a run tells its progress receiver and its user: each
// kind of notification on its own, and all of them in order as short lines
// ("started 3", "entry 0", "file a.tpg", "message <text>: <name> (<reason>)",
// "finished <songs> <presets>").
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/messages.h"
#include "run/progress.h"

namespace k2n::test {

// A message as a face shows it.
struct ShownMessage {
  std::string text;
  std::filesystem::path file;
  std::string reason;
  bool operator==(const ShownMessage&) const = default;
};

inline void PrintTo(const ShownMessage& message, std::ostream* out) {
  *out << message.text << ": " << message.file << " (" << message.reason << ")";
}

struct Recorder : ConversionProgress, UserMessages {
  void OnRunStarted(int entries) override {
    started.push_back(entries);
    Add("started " + std::to_string(entries));
  }
  void OnEntryStarting(int index) override {
    lastEntry = index;
    entered.push_back(index);
    Add("entry " + std::to_string(index));
    if (onEntry) onEntry(index);
  }
  void OnRunFinished(std::string_view songs, std::string_view presets) override {
    finished = true;
    counts.emplace_back(std::string(songs), std::string(presets));
    Add("finished " + std::string(songs) + " " + std::string(presets));
  }
  void OnFileConverted(const FileReport& report) override {
    converted.push_back(report);
    Add("file " + report.source.filename().string());
  }
  void ShowFileMessage(const FileMessage& message) override {
    messages.push_back({std::string(message.Text()), message.file, message.Reason()});
    values.push_back(message);
    Add("message " + std::string(message.Text()) + ": " + message.file.filename().string() + " (" +
        message.Reason() + ")");
  }
  void Add(std::string line) { lines.push_back(std::move(line)); }

  std::function<void(int)> onEntry;  // called at the start of each entry
  std::vector<std::string> lines;
  std::vector<int> started;  // the entries each run announced
  std::vector<int> entered;  // the index of each entry started
  int lastEntry = -1;
  bool finished = false;
  std::vector<std::pair<std::string, std::string>> counts;  // songs, presets of each finished run
  std::vector<FileReport> converted;
  std::vector<ShownMessage> messages;
  std::vector<FileMessage> values;  // the same messages as the faces get them
};

// A report in full, for comparing runs.
inline std::string Describe(const FileReport& r) {
  return r.source.filename().string() + " -> " + r.destination.filename().string() + " version " +
         std::to_string(r.versionCharacter) + (r.legacy ? " legacy " : " ") + std::to_string(r.bytesWritten) +
         (r.dryRun ? " dry" : "");
}

}  // namespace k2n::test
