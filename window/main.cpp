// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "application.h"
#include "destination.h"
#include "file_layer.h"

int main(int argc, char** argv) {
  // A run ended by a signal leaves no hidden file behind.
  const k2n::SignalCleanup cleanup;
  // As many files open as the system allows this process: a run sizes what
  // it holds open to the limit.
  k2n::RaiseOpenFileLimit();
  return k2n::window::RunApplication(argc, argv);
}
