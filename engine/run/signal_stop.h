// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// What a termination signal does to a program that converts. The first one
// asks the run going to stop (ConversionEngine::RequestStop); with no run
// going it ends the program at once, or asks the program to quit where it
// has a way to. A second one ends the program at once, after removing the
// hidden files of the run going. The exit status is 128 + the signal.
#pragma once

#include <functional>
#include <mutex>

#include "run/conversion_engine.h"

namespace k2n {

class SignalStop {
 public:
  SignalStop() = default;
  SignalStop(const SignalStop&) = delete;
  SignalStop& operator=(const SignalStop&) = delete;

  // Takes a signal, on the thread that waits for them.
  void Take(int signal) noexcept;
  // The first signal taken, 0 for none.
  int Signal() const;
  // The exit status of a program that a signal ended.
  static int ExitStatus(int signal) { return 128 + signal; }

  // While it lives, a first signal asks `engine`'s run to stop.
  class DuringRun {
   public:
    DuringRun(SignalStop& stop, ConversionEngine& engine);
    ~DuringRun();
    DuringRun(const DuringRun&) = delete;
    DuringRun& operator=(const DuringRun&) = delete;

   private:
    SignalStop& stop_;
  };

  // While it lives, a first signal is handed to `quit` (on the signal's
  // thread, after a run going was asked to stop) instead of ending a
  // program with no run going at once.
  class Quitting {
   public:
    Quitting(SignalStop& stop, std::function<void(int)> quit);
    ~Quitting();
    Quitting(const Quitting&) = delete;
    Quitting& operator=(const Quitting&) = delete;

   private:
    SignalStop& stop_;
  };

 private:
  mutable std::mutex mutex_;
  ConversionEngine* engine_ = nullptr;
  std::function<void(int)> quit_;
  int signal_ = 0;
};

}  // namespace k2n
