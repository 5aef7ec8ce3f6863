// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// How far the file a run waits for has come. The thread converting a file
// counts the source bytes it has read into the file's slot; the run points
// at the slot of the file it waits for; any other thread (a face's timer)
// may ask, so that a bar moves within a long song.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace k2n {

// Source bytes read of a file's length.
struct FileProgress {
  std::uint64_t done = 0;
  std::uint64_t size = 0;
};

// Where one converting thread counts what it has read of its file.
class ProgressSlot {
 public:
  void Start(std::uint64_t size) {
    size_.store(size, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
  }
  void Add(std::uint64_t bytes) { done_.fetch_add(bytes, std::memory_order_relaxed); }
  FileProgress Read() const {
    return {done_.load(std::memory_order_relaxed), size_.load(std::memory_order_relaxed)};
  }

 private:
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> size_{0};
};

// The slot of the file the run waits for, if any. The run clears it before
// the slot goes away, so a reader never sees a slot that is gone.
class FileUnderWay {
 public:
  void Await(const ProgressSlot* slot) {
    const std::lock_guard lock(mutex_);
    awaited_ = slot;
  }
  std::optional<FileProgress> Progress() const {
    const std::lock_guard lock(mutex_);
    if (awaited_ == nullptr) return std::nullopt;
    return awaited_->Read();
  }

 private:
  mutable std::mutex mutex_;
  const ProgressSlot* awaited_ = nullptr;
};

}  // namespace k2n
