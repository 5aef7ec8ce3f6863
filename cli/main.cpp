// k2n-convert: converts K-series preset and song files from the command
// line, for scripts and machines without a display.
#include <unistd.h>

#include <iostream>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "convert_command.h"
#include "destination.h"
#include "options.h"

int main(int argc, char** argv) {
  using namespace k2n::cli;
  // A run ended by a signal leaves no hidden file behind.
  const k2n::SignalCleanup cleanup;
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParsedCommand command = ParseArguments(args);
  return std::visit(
      [](const auto& parsed) {
        using T = std::decay_t<decltype(parsed)>;
        if constexpr (std::is_same_v<T, ShowHelp>) {
          std::cout << HelpText();
          return kExitConverted;
        } else if constexpr (std::is_same_v<T, ShowVersion>) {
          std::cout << VersionText();
          return kExitConverted;
        } else if constexpr (std::is_same_v<T, UsageError>) {
          std::cerr << kProgramName << ": " << parsed.message << '\n'
                    << "Try '" << kProgramName << " --help' for more information.\n";
          return kExitError;
        } else {
          return RunConvertCommand(parsed, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
        }
      },
      command);
}
