// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Folder listings as the converter and its faces show them: files,
// subfolders and the parent folder (unless the folder is the root of its
// medium), each a name and what it is. The order is that of the window's
// view, where folders are shown as "[name]" and the parent as "[..]":
// ascending without regard to case (ASCII letters only, so the order is the
// same on every machine). Hidden names (starting with ".") are left out.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file.h"

namespace k2n {

// One entry of a listing: its name as it stands in the folder (".." for the
// parent) and what it is. A link to a folder is a folder.
struct ListingEntry {
  enum class Type { File, Folder, Parent };

  std::string name;
  Type type = Type::File;

  static ListingEntry Parent() { return {"..", Type::Parent}; }
  bool IsFile() const { return type == Type::File; }
  friend bool operator==(const ListingEntry&, const ListingEntry&) = default;
};

// Raises FileError (List) when the folder cannot be read.
std::vector<ListingEntry> ListFolder(const Folder& folder);
std::vector<ListingEntry> ListFolder(const std::filesystem::path& folder);

// The order of listings: ASCII letters compared without case, ties broken
// by the bytes themselves.
bool ListingLess(std::string_view a, std::string_view b);

// True when `name` ends in `suffix`, ASCII letters compared without case.
bool EndsWithNoCase(std::string_view name, std::string_view suffix);
// True when `text` starts with `prefix`, ASCII letters compared without case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace k2n
