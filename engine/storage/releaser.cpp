// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "storage/releaser.h"

#include <algorithm>
#include <utility>

namespace k2n {

#ifdef K2N_NO_THREADS

Releaser::Releaser(bool /*threaded*/, std::size_t /*mostHeld*/) {}

Releaser::~Releaser() = default;

void Releaser::Release(File file) {
  // Closed here, quietly: the file was only read and holds nothing to lose.
  file = File();
  handedOver_ = true;
}

bool Releaser::Drain() {
  return std::exchange(handedOver_, false);
}

#else

namespace {
// Several threads, so that several waits for the medium overlap (waiting
// takes no processor time); eight freed 2,000 replaced files about 10%
// sooner than three on a medium mounted with discard.
constexpr std::size_t kThreads = 8;
}  // namespace

Releaser::Releaser(bool threaded, std::size_t mostHeld)
    : threaded_(threaded), mostHeld_(std::max<std::size_t>(mostHeld, 1)) {}

Releaser::~Releaser() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void Releaser::Release(File file) {
  std::unique_lock lock(mutex_);
  handedOver_ = true;
  if (!threaded_) {
    // Closed here, quietly: the file was only read and holds nothing to lose.
    file = File();
    return;
  }
  if (threads_.empty()) {
    for (std::size_t i = 0; i < kThreads; ++i) threads_.emplace_back([this] { Work(); });
  }
  changed_.wait(lock, [&] { return waiting_.size() + closing_ < mostHeld_; });
  waiting_.push_back(std::move(file));
  lock.unlock();
  changed_.notify_all();
}

bool Releaser::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.empty() && closing_ == 0; });
  return std::exchange(handedOver_, false);
}

void Releaser::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // stopping, with nothing left
    File file = std::move(waiting_.front());
    waiting_.pop_front();
    ++closing_;
    lock.unlock();
    // Closed quietly: the file was only read and holds nothing to lose.
    file = File();
    lock.lock();
    --closing_;
    changed_.notify_all();
  }
}

#endif

}  // namespace k2n
