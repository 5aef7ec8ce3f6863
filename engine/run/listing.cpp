// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "run/listing.h"

#include <algorithm>

#include "storage/native_file_system.h"

namespace k2n {
namespace fs = std::filesystem;
namespace {

constexpr char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Fold(x) == Fold(y); });
}

}  // namespace

bool ListingLess(std::string_view a, std::string_view b) {
  const auto folded =
      std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(Fold(x)) < static_cast<unsigned char>(Fold(y));
      });
  if (folded) return true;
  if (EqualNoCase(a, b)) return a < b;
  return false;
}

bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && EqualNoCase(name.substr(name.size() - suffix.size()), suffix);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsMediumRoot(const fs::path& folder) {
  NativeFileSystem native;
  int error = 0;
  const Folder opened = Folder::TryOpen(native, folder, error);
  return !opened.IsOpen() || opened.IsMediumRoot();
}

std::vector<std::string> ListFolder(const Folder& folder) {
  std::vector<std::string> entries;
  if (!folder.IsMediumRoot()) entries.emplace_back("[..]");
  for (ListedName& entry : folder.List()) {
    if (entry.name.front() == '.') continue;  // hidden
    entries.push_back(entry.folder ? "[" + entry.name + "]" : std::move(entry.name));
  }
  std::sort(entries.begin(), entries.end(),
            [](const std::string& a, const std::string& b) { return ListingLess(a, b); });
  return entries;
}

std::vector<std::string> ListFolder(const fs::path& folder) {
  NativeFileSystem native;
  int error = 0;
  const Folder opened = Folder::TryOpen(native, folder, error);
  if (!opened.IsOpen()) throw FileError(FileErrorKind::List, folder, error);
  return ListFolder(opened);
}

}  // namespace k2n
