// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// What the Windows build needs beyond NativeFileSystem (whose Windows
// implementation is windows_file_system.cpp): text between UTF-8, which the
// program keeps, and the UTF-16 of Windows' calls; Windows' error codes as
// reasons; and the removable drives.
//
// The program's paths hold UTF-8 text. A path made from a narrow string
// holds its bytes one to a wide character (the C library's "C" locale
// widens them so), and such paths are narrowed back the same way, never
// read as UTF-16, until they reach a call of Windows: SystemPath decodes
// them there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace k2n {

// UTF-16 from UTF-8, and back; invalid sequences become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The UTF-8 text of a path made from narrow strings (see above); a path
// Windows gave in UTF-16 is encoded in UTF-8.
std::string PathUtf8(const std::filesystem::path& path);
// The path as Windows' calls take it.
std::wstring SystemPath(const std::filesystem::path& path);
// A path of the program's kind for a path that Windows gave.
std::filesystem::path ProgramPath(std::wstring_view systemPath);

// The reason for a Windows error code: an error number in the generic
// category for the codes whose meaning the program tests (no such file,
// file exists, disk full, too many files, locked...), so that they compare
// equal to std::errc values as on other systems; else Windows' own
// reason, which still compares equal to the nearest std::errc value.
std::error_code WindowsError(unsigned long code);

// Why Windows refuses a file name: characters it cannot store in a name
// (< > : " / \ | ? * and control characters), a trailing dot or space, or a
// device name (CON, NUL, COM1...), with or without an ending. Empty when
// it takes the name.
std::error_code RefusedName(std::string_view name);

// The drive letters of removable media ("E:"), in order.
std::vector<std::string> RemovableDrives();

}  // namespace k2n
