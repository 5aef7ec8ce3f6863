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

std::string ProgressBar::Text(int done, int total, int columns, double within) {
  if (columns <= 0) columns = kDefaultColumns;
  const auto room = static_cast<std::size_t>(columns - 1);
  // Entries done and the part of the next, never past the whole.
  const double reached =
      total > 0 ? std::min(done + std::clamp(within, 0.0, 1.0), double(total)) / total : 1.0;
  const auto percent = static_cast<long long>(reached * kPercent);
  // The percentage takes three places, so that the bar keeps its length.
  std::string figures = std::to_string(percent);
  figures.insert(0, std::string(figures.size() < kPercentPlaces ? kPercentPlaces - figures.size() : 0, ' '));
  figures += "% of " + std::to_string(total) + " entries";
  const int cells = columns - 1 - static_cast<int>(figures.size()) - kBracketsAndSpace;
  if (cells < kMinCells) return figures.substr(0, room);
  const auto filled = static_cast<long long>(reached * cells);
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(cells - filled), '.') + "] " + figures;
}

void ProgressBar::Start(int total) {
  const std::lock_guard lock(mutex_);
  started_ = true;
  active_ = total >= kMinEntries;
  total_ = total;
  done_ = 0;
  within_ = 0;
  if (active_) Draw();
}

void ProgressBar::Advance(int done) {
  const std::lock_guard lock(mutex_);
  done_ = std::min(done, total_);
  within_ = 0;
  if (active_) Draw();
}

void ProgressBar::Tick(const std::optional<FileProgress>& underWay, bool late) {
  const std::lock_guard lock(mutex_);
  if (!started_) return;
  within_ = underWay && underWay->size > 0 ? double(underWay->done) / double(underWay->size) : 0;
  if (late) active_ = true;
  if (active_) Draw();
}

void ProgressBar::StepAside(const std::function<void()>& write) {
  const std::lock_guard lock(mutex_);
  HideLocked();
  write();
  if (active_) Draw();
}

void ProgressBar::Hide() {
  const std::lock_guard lock(mutex_);
  HideLocked();
}

void ProgressBar::HideLocked() {
  if (drawn_.empty()) return;
  terminal_ << kEraseLine << std::flush;
  drawn_.clear();
}

void ProgressBar::Show() {
  const std::lock_guard lock(mutex_);
  if (active_) Draw();
}

void ProgressBar::Finish() {
  const std::lock_guard lock(mutex_);
  HideLocked();
  started_ = false;
  active_ = false;
}

void ProgressBar::Draw() {
  const std::string text = Text(done_, total_, width_(), within_);
  if (text == drawn_) return;
  terminal_ << '\r' << text << kEraseRest << std::flush;
  drawn_ = text;
}

ProgressTicker::ProgressTicker(ProgressBar& bar, UnderWay underWay)
    : thread_([this, &bar, underWay = std::move(underWay)] { Tick(bar, underWay); }) {}

ProgressTicker::~ProgressTicker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ProgressTicker::Tick(ProgressBar& bar, const UnderWay& underWay) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  // Wakes early only when the run is over.
  while (!wake_.wait_for(lock, kInterval, [this] { return stopping_; })) {
    bar.Tick(underWay(), std::chrono::steady_clock::now() - start >= kLateAfter);
  }
}

}  // namespace k2n::cli
