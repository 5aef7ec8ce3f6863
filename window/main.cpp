// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "application.h"
#include "run/signal_stop.h"
#include "storage/file.h"
#include "storage/native_file_system.h"
#include "storage/stop_signals.h"

int main(int argc, char** argv) {
  // Termination signals are taken on a thread of their own, started before
  // any other: the first stops the run going, whose counts the window then
  // shows before it closes, or closes the window; a second ends the program
  // at once. Either way no hidden file is left behind.
  k2n::SignalStop stop;
  const k2n::StopSignals stopSignals([&stop](int signal) { stop.Take(signal); });
  // As many files open as the system allows this process: a run sizes what
  // it holds open to the limit.
  k2n::RaiseOpenFileLimit();
  return k2n::window::RunApplication(argc, argv, stop);
}
