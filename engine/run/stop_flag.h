// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// A request to stop, set from any thread (a signal's thread, a window's
// button) and looked at by the threads doing the work between two pieces of
// it. (The standard library of the page's build has no std::stop_token.)
#pragma once

#include <atomic>

namespace k2n {

class StopFlag {
 public:
  void Request() noexcept { requested_.store(true, std::memory_order_relaxed); }
  void Clear() noexcept { requested_.store(false, std::memory_order_relaxed); }
  bool Requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> requested_{false};
};

}  // namespace k2n
