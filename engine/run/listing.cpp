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

namespace {

// An entry as the view shows it, a folder's and the parent's name in
// brackets, read in place: a listing of many entries makes no second copy
// of their names to sort them.
class Shown {
 public:
  explicit Shown(const ListingEntry& entry) : name_(entry.name), bracketed_(!entry.IsFile()) {}
  std::size_t Size() const { return name_.size() + (bracketed_ ? 2 : 0); }
  char operator[](std::size_t i) const {
    if (!bracketed_) return name_[i];
    if (i == 0) return '[';
    if (i == name_.size() + 1) return ']';
    return name_[i - 1];
  }

 private:
  std::string_view name_;
  bool bracketed_;
};

// ListingLess of the shown forms.
bool ShownLess(const Shown& a, const Shown& b) {
  const std::size_t common = std::min(a.Size(), b.Size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(Fold(a[i]));
    const auto y = static_cast<unsigned char>(Fold(b[i]));
    if (x != y) return x < y;
  }
  if (a.Size() != b.Size()) return a.Size() < b.Size();
  for (std::size_t i = 0; i < common; ++i) {  // the same but for case: the bytes decide
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return false;
}

// Entries shown alike (a folder "b" and a file "[b]") come parent first,
// then folders, then files.
int TypeOrder(ListingEntry::Type type) {
  switch (type) {
    case ListingEntry::Type::Parent:
      return 0;
    case ListingEntry::Type::Folder:
      return 1;
    case ListingEntry::Type::File:
      break;
  }
  return 2;
}

}  // namespace

std::vector<ListingEntry> ListFolder(const Folder& folder) {
  // Sorted as the view shows them, folders in brackets: "[b]" comes after
  // "a.tpg", and "[" sorts between the capital and the small letters.
  Result<std::vector<ListedName>> listed = folder.List();
  if (!listed) throw FileError(FileErrorKind::List, folder.Path(), listed.Error());
  std::vector<ListedName>& names = *listed;
  std::vector<ListingEntry> entries;
  entries.reserve(names.size() + 1);  // no room to spare in a folder of many entries
  if (!folder.IsMediumRoot()) entries.push_back(ListingEntry::Parent());
  for (ListedName& listed : names) {
    if (listed.name.front() == '.') continue;  // hidden
    entries.push_back(
        {std::move(listed.name), listed.folder ? ListingEntry::Type::Folder : ListingEntry::Type::File});
  }
  std::sort(entries.begin(), entries.end(), [](const ListingEntry& a, const ListingEntry& b) {
    const Shown x(a);
    const Shown y(b);
    if (ShownLess(x, y)) return true;
    if (ShownLess(y, x)) return false;
    return TypeOrder(a.type) < TypeOrder(b.type);
  });
  return entries;
}

std::vector<ListingEntry> ListFolder(const fs::path& folder) {
  NativeFileSystem native;
  const Result<Folder> opened = Folder::Open(native, folder);
  if (!opened) throw FileError(FileErrorKind::List, folder, opened.Error());
  return ListFolder(*opened);
}

}  // namespace k2n
