// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// k2n-convert: converts K-series preset and song files from the command
// line, for scripts and machines without a display.
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "convert_command.h"
#include "options.h"
#include "run/signal_stop.h"
#include "storage/file.h"
#include "storage/native_file_system.h"
#include "storage/stop_signals.h"

namespace {

// The columns of the terminal on standard error; 0 when it does not say.
int TerminalWidth() {
  winsize size{};
  return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool BarTerminal() {
  const char* term = std::getenv("TERM");
  return ::isatty(STDERR_FILENO) == 1 && (term == nullptr || std::string_view(term) != "dumb");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace k2n::cli;
  // Termination signals are taken on a thread of their own, started before
  // any other: the first stops the run going, which then reports what it
  // converted; a second, or one while no run is going, ends the program at
  // once. Either way no hidden file is left behind.
  k2n::SignalStop stop;
  const k2n::StopSignals stopSignals([&stop](int signal) { stop.Take(signal); });
  // A reader that goes away is a write error on standard output, which the
  // report checks, rather than a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  // As many files open as the system allows this process: the run sizes
  // what it holds open to the limit.
  k2n::RaiseOpenFileLimit();
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParsedCommand command = ParseArguments(args);
  return std::visit(
      [&stop](const auto& parsed) {
        using T = std::decay_t<decltype(parsed)>;
        if constexpr (std::is_same_v<T, ShowHelp>) {
          std::cout << HelpText() << std::flush;
          return std::cout ? kExitConverted : kExitError;
        } else if constexpr (std::is_same_v<T, ShowVersion>) {
          std::cout << VersionText() << std::flush;
          return std::cout ? kExitConverted : kExitError;
        } else if constexpr (std::is_same_v<T, UsageError>) {
          std::cerr << kProgramName << ": " << parsed.message << '\n'
                    << "Try '" << kProgramName << " --help' for more information.\n";
          return kExitError;
        } else {
          const bool bar = BarTerminal();
          return RunConvertCommand(parsed, Console{.out = std::cout,
                                                   .err = std::cerr,
                                                   .barTerminal = bar,
                                                   .width = TerminalWidth,
                                                   .outOnBarTerminal = bar && ::isatty(STDOUT_FILENO) == 1,
                                                   .stop = &stop});
        }
      },
      command);
}
