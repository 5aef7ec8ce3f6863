// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The console's events on Windows, taken as termination signals are on
// other systems (see stop_signals.h).
#include <windows.h>

#include <atomic>
#include <chrono>

#include "storage/stop_signals.h"

namespace k2n {
namespace {

// Windows calls a handler without a context of its own: the one
// StopSignals of the process is found here.
std::atomic<StopSignals*> taker{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  StopSignals* self = taker.load();
  return self != nullptr && self->TakeEvent(event) ? TRUE : FALSE;
}

// How long a closing console waits for the run to stop; Windows ends the
// process itself after five seconds.
constexpr auto kCloseWait = std::chrono::milliseconds(4000);

}  // namespace

StopSignals::StopSignals(std::function<void(int)> take) : take_(std::move(take)) {
  taker.store(this);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
  ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  std::unique_lock lock(mutex_);
  ending_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return taking_ == 0; });
  taker.store(nullptr);
}

bool StopSignals::TakeEvent(unsigned long event) {
  int signal = 0;
  switch (event) {
    case CTRL_C_EVENT:
      signal = SIGINT;
      break;
    case CTRL_BREAK_EVENT:
      signal = SIGBREAK;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      signal = SIGTERM;
      break;
    default:
      return false;
  }
  std::unique_lock lock(mutex_);
  if (ending_) return true;
  ++taking_;
  take_(signal);
  // The process ends when this returns: the run is given its moments to
  // stop and report, and is ended at once, its hidden files removed, if
  // it takes longer.
  if (signal == SIGTERM && !changed_.wait_for(lock, kCloseWait, [this] { return ending_; })) take_(signal);
  --taking_;
  changed_.notify_all();
  return true;
}

}  // namespace k2n
