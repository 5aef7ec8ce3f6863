// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Folder listings as the converter and its window show them: files by their
// own names, subfolders as "[name]", the parent folder as "[..]" unless the
// folder is the root of its medium; sorted ascending without regard to case
// (ASCII letters only, so the order is the same on every machine). Hidden
// names (starting with ".") are left out.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file.h"

namespace k2n {

// Raises FileError (List) when the folder cannot be read.
std::vector<std::string> ListFolder(const Folder& folder);
std::vector<std::string> ListFolder(const std::filesystem::path& folder);

// The order of listings: ASCII letters compared without case, ties broken
// by the bytes themselves.
bool ListingLess(std::string_view a, std::string_view b);

// True when `name` ends in `suffix`, ASCII letters compared without case.
bool EndsWithNoCase(std::string_view name, std::string_view suffix);
// True when `text` starts with `prefix`, ASCII letters compared without case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// True when `folder` is the root of the medium it is on (a mount point).
bool IsMediumRoot(const std::filesystem::path& folder);

}  // namespace k2n
