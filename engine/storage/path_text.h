// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The text of a path as the program shows and compares it: its bytes as
// given, UTF-8 on Windows (where paths are stored in UTF-16); and the path
// as std::filesystem's calls take it.
#pragma once

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include "storage/windows_file_system.h"
#endif

namespace k2n {

inline std::string PathText(const std::filesystem::path& path) {
#if defined(_WIN32)
  return PathUtf8(path);
#else
  return path.native();
#endif
}

// On Windows, the program's paths hold UTF-8 bytes (see
// windows_file_system.h), which std::filesystem would read as UTF-16.
inline std::filesystem::path SystemPathOf(const std::filesystem::path& path) {
#if defined(_WIN32)
  return std::filesystem::path(SystemPath(path));
#else
  return path;
#endif
}

}  // namespace k2n
