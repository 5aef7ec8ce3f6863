// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The termination signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) taken as
// requests rather than as the end of the process: they are blocked in every
// thread and waited for on one thread of their own, which hands each to a
// function of the program's. Nothing runs inside a signal handler.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#if defined(_WIN32)
#include <condition_variable>
#include <mutex>
#else
#include <thread>
#endif

namespace k2n {

class StopSignals {
 public:
  // Blocks the termination signals in the calling thread, and so in every
  // thread started after this, and starts the thread that calls `take` with
  // each signal that comes, one at a time, in the order they are taken.
  // Made first in main, before any other thread starts: a thread started
  // before would end the process at a signal by the default action.
  explicit StopSignals(std::function<void(int)> take);
  // Stops the waiting thread and gives the calling thread its signal mask
  // back; a signal that comes after that ends the process by its default
  // action.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
#if defined(_WIN32)
 public:
  // Takes a console event; whether it was one of ours.
  bool TakeEvent(unsigned long event);

 private:
  std::function<void(int)> take_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int taking_ = 0;  // events being taken
  bool ending_ = false;
#else
  void Wait() const;

  std::function<void(int)> take_;
  sigset_t signals_{};
  sigset_t previous_{};
  std::atomic<bool> ending_{false};
  std::thread thread_;  // last: starts once the rest is ready
#endif
};

}  // namespace k2n
