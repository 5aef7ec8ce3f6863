// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// k2n-convert's work once its arguments are parsed: check the SOURCEs and
// DEST, convert, report, and answer the exit status.
#pragma once

#include <ostream>

#include "options.h"
#include "progress_bar.h"
#include "run/signal_stop.h"

namespace k2n::cli {

// Where the report goes and what the terminal allows.
struct Console {
  std::ostream& out;
  std::ostream& err;
  // Standard error is a terminal that can show a progress bar (and TERM is
  // not "dumb"); `width` answers its columns.
  bool barTerminal = false;
  ProgressBar::Width width;
  // Standard output goes to that same terminal.
  bool outOnBarTerminal = false;
  // Where termination signals find the runs, if they are taken.
  SignalStop* stop = nullptr;
};

int RunConvertCommand(const ConvertOptions& options, Console console);

}  // namespace k2n::cli
