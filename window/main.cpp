// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "application.h"
#include "storage/file.h"
#include "storage/native_file_system.h"
#include "storage/pending_file.h"

int main(int argc, char** argv) {
  // A run ended by a signal leaves no hidden file behind.
  const k2n::SignalCleanup cleanup;
  // As many files open as the system allows this process: a run sizes what
  // it holds open to the limit.
  k2n::RaiseOpenFileLimit();
  return k2n::window::RunApplication(argc, argv);
}
