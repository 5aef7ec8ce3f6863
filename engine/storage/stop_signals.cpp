// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "storage/stop_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace k2n {
namespace {

constexpr std::array<int, 4> kStopSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t StopSet() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal : kStopSignals) ::sigaddset(&set, signal);
  return set;
}

// Blocks the signals before the thread starts, which then inherits them.
sigset_t Block(const sigset_t& signals) {
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &signals, &previous);
  return previous;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> take)
    : take_(std::move(take)), signals_(StopSet()), previous_(Block(signals_)), thread_([this] { Wait(); }) {}

StopSignals::~StopSignals() {
  // The thread is woken by a signal sent to it alone, which it tells from
  // one sent to the process by who sent it.
  ending_.store(true);
  ::pthread_kill(thread_.native_handle(), kStopSignals.front());
  thread_.join();
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void StopSignals::Wait() const {
  const pid_t self = ::getpid();
  for (;;) {
    siginfo_t info{};
    const int signal = ::sigwaitinfo(&signals_, &info);
    if (signal < 0) continue;  // interrupted (EINTR): waits on
    if (ending_.load() && info.si_pid == self && info.si_code <= 0) return;
    take_(signal);
  }
}

}  // namespace k2n
