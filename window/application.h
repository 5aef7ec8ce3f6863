// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The program: answers --help and --version, or shows the main window in
// the user's language until it closes. Answers the exit status: 0, or
// 128 + the termination signal that closed the window.
#pragma once

#include "run/signal_stop.h"

namespace k2n::window {

int RunApplication(int& argc, char** argv, SignalStop& stop);

}  // namespace k2n::window
