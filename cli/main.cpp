// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// k2n-convert: converts K-series preset and song files from the command
// line, for scripts and machines without a display.
#if defined(_WIN32)
#include <windows.h>
// shellapi.h needs what windows.h defines.
#include <shellapi.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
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
#if defined(_WIN32)
#include "storage/windows_file_system.h"
#endif

namespace {

#if defined(_WIN32)
// The console on standard error, or standard output; null when it is
// written to a file or pipe.
HANDLE ConsoleOf(DWORD stream) {
  const HANDLE handle = ::GetStdHandle(stream);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

int TerminalWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const HANDLE console = ConsoleOf(STD_ERROR_HANDLE);
  if (console == nullptr || !::GetConsoleScreenBufferInfo(console, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

// The progress bar moves with the terminal sequences that consoles take
// since Windows 10, once asked to.
bool BarTerminal() {
  const HANDLE console = ConsoleOf(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return console != nullptr && ::GetConsoleMode(console, &mode) &&
         ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool OutOnTerminal() {
  return ConsoleOf(STD_OUTPUT_HANDLE) != nullptr;
}

// The console shows the program's UTF-8 while it runs; the code page it
// had comes back at the end.
class Utf8Console {
 public:
  Utf8Console() : previous_(::GetConsoleOutputCP()) { ::SetConsoleOutputCP(CP_UTF8); }
  ~Utf8Console() {
    if (previous_ != 0) ::SetConsoleOutputCP(previous_);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT previous_;
};

// The arguments in UTF-8: those main is given are in the system's code
// page, which cannot hold every name.
std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(k2n::Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return args;
}
#else
// The columns of the terminal on standard error; 0 when it does not say.
int TerminalWidth() {
  winsize size{};
  return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool BarTerminal() {
  const char* term = std::getenv("TERM");
  return ::isatty(STDERR_FILENO) == 1 && (term == nullptr || std::string_view(term) != "dumb");
}

bool OutOnTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}
#endif

}  // namespace

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  using namespace k2n::cli;
  // Termination signals are taken on a thread of their own, started before
  // any other: the first stops the run going, which then reports what it
  // converted; a second, or one while no run is going, ends the program at
  // once. Either way no hidden file is left behind.
  k2n::SignalStop stop;
  const k2n::StopSignals stopSignals([&stop](int signal) { stop.Take(signal); });
#if defined(_WIN32)
  const Utf8Console utf8;
  const std::vector<std::string> given = Arguments();
  const std::vector<std::string_view> args(given.begin(), given.end());
#else
  // A reader that goes away is a write error on standard output, which the
  // report checks, rather than a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
  // As many files open as the system allows this process: the run sizes
  // what it holds open to the limit.
  k2n::RaiseOpenFileLimit();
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
                                                   .outOnBarTerminal = bar && OutOnTerminal(),
                                                   .stop = &stop});
        }
      },
      command);
}
