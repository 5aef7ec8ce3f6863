// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Names and converted files as the faces show them. File names are bytes:
// they may hold newlines, terminal escape sequences or bytes that are not
// UTF-8, none of which may reach a terminal, a report line or a view raw.
#pragma once

#include <string>
#include <string_view>

#include "run/progress.h"

namespace k2n {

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

// "preset" or "song".
std::string_view KindName(FileKind kind);
// The version character of a source as shown: itself where printable, else
// in hexadecimal ("0x01").
std::string SourceVersionText(Byte version);
// The version a file was converted as: "2" or "3".
std::string ReadAsText(const FileReport& report);

// The line that reports one converted file, without its newline:
// "AB12.TPG -> NB12.NPG: preset, version 3, 35344 bytes". `sourcePath`
// shows the source's whole path rather than its name alone.
std::string DescribeConversion(const FileReport& report, bool sourcePath = false);

}  // namespace k2n
