// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The program: answers --help and --version, or shows the main window in
// the user's language until it closes.
#pragma once

namespace k2n::window {

int RunApplication(int& argc, char** argv);

}  // namespace k2n::window
