// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "run/signal_stop.h"

#include <cstdlib>
#include <utility>

namespace k2n {

void SignalStop::Take(int signal) noexcept {
  const std::lock_guard lock(mutex_);
  if (signal_ != 0) {
    // A second signal: the user will not wait for the run to stop.
    if (engine_ != nullptr) engine_->RemoveHiddenFilesNow();
    std::_Exit(ExitStatus(signal));
  }
  signal_ = signal;
  if (engine_ != nullptr) engine_->RequestStop();
  if (quit_) {
    quit_(signal);
  } else if (engine_ == nullptr) {
    std::_Exit(ExitStatus(signal));
  }
}

int SignalStop::Signal() const {
  const std::lock_guard lock(mutex_);
  return signal_;
}

SignalStop::DuringRun::DuringRun(SignalStop& stop, ConversionEngine& engine) : stop_(stop) {
  const std::lock_guard lock(stop.mutex_);
  stop.engine_ = &engine;
  // A signal taken just before still stops the run.
  if (stop.signal_ != 0) engine.RequestStop();
}

SignalStop::DuringRun::~DuringRun() {
  const std::lock_guard lock(stop_.mutex_);
  stop_.engine_ = nullptr;
}

SignalStop::Quitting::Quitting(SignalStop& stop, std::function<void(int)> quit) : stop_(stop) {
  const std::lock_guard lock(stop.mutex_);
  stop.quit_ = std::move(quit);
}

SignalStop::Quitting::~Quitting() {
  const std::lock_guard lock(stop_.mutex_);
  stop_.quit_ = nullptr;
}

}  // namespace k2n
