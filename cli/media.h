// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Storage media as the converter handles them: the instruments keep their
// files in a folder named TAVORN at the root of a medium.
#pragma once

#include <filesystem>
#include <optional>

namespace k2n::cli {

// The TAVORN folder directly in `root`, found without regard to case (the
// first in listing order when several match); nullopt when there is none.
// Raises FileError when `root` cannot be listed.
std::optional<std::filesystem::path> FindInstrumentFolder(const std::filesystem::path& root);

// Where a medium's files are read from: its TAVORN folder, else its root.
std::filesystem::path MediaSourceFolder(const std::filesystem::path& root);

// Where a medium's files are written to: its TAVORN folder under its real
// name, else root/Tavorn, which is created when `create` is set. Raises
// FileError (CreateFolder) when it cannot be created.
std::filesystem::path MediaDestFolder(const std::filesystem::path& root, bool create);

}  // namespace k2n::cli
