// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Storage media as every face handles them: the instruments keep their
// files in a folder named TAVORN, in any case, at the root of a medium; one
// that is missing is created as "Tavorn".
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace k2n {

// The name a missing instrument folder is created under.
inline constexpr std::string_view kNewInstrumentFolder = "Tavorn";

// What stands directly in a medium's root under the name TAVORN, found
// without regard to case, in listing order. A link to a folder counts as a
// folder; anything else of that name (a file, a device) is never the folder.
struct InstrumentEntries {
  std::vector<std::filesystem::path> folders;
  std::vector<std::filesystem::path> others;
};

// Raises FileError when `root` cannot be listed.
InstrumentEntries FindInstrumentEntries(const std::filesystem::path& root);

// The TAVORN folder directly in `root` (the first in listing order when
// several match); nullopt when there is none. Raises FileError when `root`
// cannot be listed.
std::optional<std::filesystem::path> FindInstrumentFolder(const std::filesystem::path& root);

// Where a medium's files are written to: its TAVORN folder under its real
// name, else root/Tavorn, which is created when `create` is set. Raises
// FileError (CreateFolder) when it cannot be created, and when a TAVORN
// that is not a folder stands in the way (ENOTDIR): the files never go
// anywhere else.
std::filesystem::path MediaDestFolder(const std::filesystem::path& root, bool create);

}  // namespace k2n
