// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The progress bar of a long run, drawn on a terminal on one line that is
// rewritten in place. It fits the terminal's width, asked anew at each
// step so that it follows a resized window, and is written only when its
// text changes.
#pragma once

#include <functional>
#include <ostream>
#include <string>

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
  // Takes the bar off its line before other text is written to the terminal;
  // Show() draws it again below that text.
  void Hide();
  void Show();
  // The folder is done: the bar is gone for good.
  void Finish();

  // The bar's text for `done` of `total` entries in `columns` columns. It
  // stays clear of the last column, where a terminal would wrap the line.
  static std::string Text(int done, int total, int columns);

 private:
  void Draw();

  std::ostream& terminal_;
  Width width_;
  bool active_ = false;
  int total_ = 0;
  int done_ = 0;
  std::string drawn_;  // the text on the terminal's line; empty when none
};

}  // namespace k2n::cli
