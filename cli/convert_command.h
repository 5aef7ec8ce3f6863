// k2n-convert's work once its arguments are parsed: check the SOURCEs and
// DEST, convert, report, and answer the exit status.
#pragma once

#include <ostream>

#include "options.h"

namespace k2n::cli {

// `errIsTerminal`: standard error is a terminal, so long runs show a
// progress bar there.
int RunConvertCommand(const ConvertOptions& options, std::ostream& out, std::ostream& err,
                      bool errIsTerminal);

}  // namespace k2n::cli
