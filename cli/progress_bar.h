// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The progress bar of a long run, drawn on a terminal on one line that is
// rewritten in place. It fits the terminal's width, asked anew at each
// step so that it follows a resized window, and is written only when its
// text changes. It moves within a long file as well as from entry to entry,
// and a run of few entries that takes long gets it too. A ticker thread
// moves it while the run's thread writes its lines: every call takes turns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "run/file_progress.h"

namespace k2n::cli {

class ProgressBar {
 public:
  // Answers the terminal's width in columns; 0 when it is not known.
  using Width = std::function<int()>;

  // Folders of at least this many entries get a bar.
  static constexpr int kMinEntries = 50;

  ProgressBar(std::ostream& terminal, Width width);

  // A folder of `total` entries begins: the bar appears at 0 when the folder
  // is long enough.
  void Start(int total);
  // `done` entries of the folder have been examined.
  void Advance(int done);
  // How far the entry under way has come, if one is; `late`: the run has
  // gone on long enough to want a bar whatever its count of entries.
  void Tick(const std::optional<FileProgress>& underWay, bool late);
  // Writes other text to the terminal with the bar off its line, then draws
  // the bar again below that text.
  void StepAside(const std::function<void()>& write);
  // Takes the bar off its line, or draws it again.
  void Hide();
  void Show();
  // The folder is done: the bar is gone for good.
  void Finish();

  // The bar's text for `done` of `total` entries, and `within` (0 to 1) of
  // the next, in `columns` columns. It stays clear of the last column,
  // where a terminal would wrap the line.
  static std::string Text(int done, int total, int columns, double within = 0);

 private:
  void HideLocked();
  void Draw();

  std::ostream& terminal_;
  Width width_;
  std::mutex mutex_;  // the run's thread and the ticker take turns
  bool started_ = false;
  bool active_ = false;
  int total_ = 0;
  int done_ = 0;
  double within_ = 0;  // of the entry under way
  std::string drawn_;  // the text on the terminal's line; empty when none
};

// Moves a bar from a thread of its own while a run lasts: within the file
// under way, and onto the terminal once the run has lasted kLateAfter,
// however few its entries.
class ProgressTicker {
 public:
  using UnderWay = std::function<std::optional<FileProgress>()>;
  static constexpr std::chrono::milliseconds kLateAfter{1000};
  static constexpr std::chrono::milliseconds kInterval{100};

  ProgressTicker(ProgressBar& bar, UnderWay underWay);
  ~ProgressTicker();
  ProgressTicker(const ProgressTicker&) = delete;
  ProgressTicker& operator=(const ProgressTicker&) = delete;

 private:
  void Tick(ProgressBar& bar, const UnderWay& underWay);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace k2n::cli
