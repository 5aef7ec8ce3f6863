// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Names: which converter an entry of a listing goes to, and the name its
// converted file gets in the destination folder.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace k2n {

// The destination name of a source name: its first character and the one
// after its first "." become N (ab12.tpg gives Nb12.Npg). Raises
// std::invalid_argument for a name with no "." after its first character or
// with "." as its last.
std::string MakeDestinationName(std::string_view name);

// Raised by a conversion, and so by a run, for an entry from which no
// destination name can be made; carries the entry's path.
class DestinationNameError : public std::invalid_argument {
 public:
  explicit DestinationNameError(std::filesystem::path path);
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

enum class EntryKind { Other, Preset, Song };

// Which converter an entry of a listing goes to, by its last three
// characters ("tpg", "tmr", without regard to case).
EntryKind KindOfEntry(std::string_view name);

// Of an entry of a listing: a folder or the parent is never converted.
struct ListingEntry;
EntryKind KindOfEntry(const ListingEntry& entry);

// The length of the character at `at`: a whole UTF-8 sequence where one
// stands, else one byte, so that a name's first letter is replaced whole.
std::size_t CharacterLength(std::string_view text, std::size_t at);

}  // namespace k2n
