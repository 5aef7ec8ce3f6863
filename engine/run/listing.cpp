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

std::vector<ListingEntry> ListFolder(const Folder& folder) {
  // Sorted as the view shows them, folders in brackets: "[b]" comes after
  // "a.tpg", and "[" sorts between the capital and the small letters.
  struct Sorted {
    std::string key;
    ListingEntry entry;
  };
  std::vector<Sorted> sorted;
  const auto add = [&](ListingEntry entry) {
    std::string key = entry.IsFile() ? entry.name : "[" + entry.name + "]";
    sorted.push_back({std::move(key), std::move(entry)});
  };
  if (!folder.IsMediumRoot()) add(ListingEntry::Parent());
  for (ListedName& listed : folder.List()) {
    if (listed.name.front() == '.') continue;  // hidden
    add({std::move(listed.name), listed.folder ? ListingEntry::Type::Folder : ListingEntry::Type::File});
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Sorted& a, const Sorted& b) { return ListingLess(a.key, b.key); });
  std::vector<ListingEntry> entries;
  entries.reserve(sorted.size());
  for (Sorted& each : sorted) entries.push_back(std::move(each.entry));
  return entries;
}

std::vector<ListingEntry> ListFolder(const fs::path& folder) {
  NativeFileSystem native;
  int error = 0;
  const Folder opened = Folder::TryOpen(native, folder, error);
  if (!opened.IsOpen()) throw FileError(FileErrorKind::List, folder, error);
  return ListFolder(opened);
}

}  // namespace k2n
