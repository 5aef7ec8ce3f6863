// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "progress_bar.h"

#include <algorithm>

namespace k2n::cli {
namespace {

constexpr std::string_view kEraseLine = "\r\033[K";  // back to the line's start, erase it
constexpr std::string_view kEraseRest = "\033[K";    // erase to the end of the line
constexpr int kDefaultColumns = 80;                  // a terminal that does not say its width
constexpr int kPercent = 100;
constexpr int kMinCells = 4;               // fewer cells than this are no bar: the figures stand alone
constexpr std::size_t kPercentPlaces = 3;  // "100"
constexpr int kBracketsAndSpace = 3;       // "[", "] "

}  // namespace

ProgressBar::ProgressBar(std::ostream& terminal, Width width)
    : terminal_(terminal), width_(std::move(width)) {}

std::string ProgressBar::Text(int done, int total, int columns) {
  if (columns <= 0) columns = kDefaultColumns;
  const auto room = static_cast<std::size_t>(columns - 1);
  const long long percent = total > 0 ? static_cast<long long>(done) * kPercent / total : kPercent;
  // The percentage takes three places, so that the bar keeps its length.
  std::string figures = std::to_string(percent);
  figures.insert(0, std::string(figures.size() < kPercentPlaces ? kPercentPlaces - figures.size() : 0, ' '));
  figures += "% of " + std::to_string(total) + " entries";
  const int cells = columns - 1 - static_cast<int>(figures.size()) - kBracketsAndSpace;
  if (cells < kMinCells) return figures.substr(0, room);
  const long long filled = total > 0 ? static_cast<long long>(done) * cells / total : cells;
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(cells - filled), '.') + "] " + figures;
}

void ProgressBar::Start(int total) {
  active_ = total >= kMinEntries;
  total_ = total;
  done_ = 0;
  if (active_) Draw();
}

void ProgressBar::Advance(int done) {
  done_ = std::min(done, total_);
  if (active_) Draw();
}

void ProgressBar::Hide() {
  if (drawn_.empty()) return;
  terminal_ << kEraseLine << std::flush;
  drawn_.clear();
}

void ProgressBar::Show() {
  if (active_) Draw();
}

void ProgressBar::Finish() {
  Hide();
  active_ = false;
}

void ProgressBar::Draw() {
  const std::string text = Text(done_, total_, width_());
  if (text == drawn_) return;
  terminal_ << '\r' << text << kEraseRest << std::flush;
  drawn_ = text;
}

}  // namespace k2n::cli
