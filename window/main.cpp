// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "application.h"
#include "destination.h"

int main(int argc, char** argv) {
  // A run ended by a signal leaves no hidden file behind.
  const k2n::SignalCleanup cleanup;
  return k2n::window::RunApplication(argc, argv);
}
