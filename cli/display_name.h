// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Names as k2n-convert shows them. File names are bytes: they may hold
// newlines, terminal escape sequences or bytes that are not UTF-8, none of
// which may reach a terminal or a report line raw.
#pragma once

#include <string>
#include <string_view>

namespace k2n::cli {

// `name` itself when it is valid UTF-8 without control characters or
// characters that change the direction of the text (U+202E and the like);
// else quoted for a POSIX shell as `ls` quotes such names: printable runs in
// single quotes, everything else as $'\n' or $'\ooo' ('a'$'\n''b').
std::string DisplayName(std::string_view name);

// `text` as a JSON string, quotes included; control characters and those
// that change the direction of the text as \uXXXX. A byte that is not part of valid
// UTF-8 is written as the lone surrogate \udcXX (XX the byte), the form that
// Python's surrogateescape turns back into the same byte.
std::string JsonString(std::string_view text);

}  // namespace k2n::cli
