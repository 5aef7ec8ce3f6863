// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "run/naming.h"

#include "run/listing.h"
#include "storage/path_text.h"

namespace k2n {
namespace {

constexpr char kNewSeriesLetter = 'N';
constexpr std::string_view kPresetEnding = "tpg";
constexpr std::string_view kSongEnding = "tmr";

}  // namespace

// `at` must be below text.size(), since the lead byte is read unchecked. Bytes that cannot lead a
// sequence (0x80 to 0xC1, 0xF5 and up) count as one.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  // A sequence cut off by the end of the text counts as a single byte, which also keeps the loop
  // below in range.
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;  // not a continuation byte
  }
  return length;
}

std::string MakeDestinationName(std::string_view name) {
  const auto fail = [&] {
    return std::invalid_argument("no destination name can be made from \"" + std::string(name) + "\"");
  };
  if (name.empty()) throw fail();
  std::string dest(1, kNewSeriesLetter);
  dest += name.substr(CharacterLength(name, 0));
  // The search skips the new N, so a "." that led the source name is already gone: ".tpg" becomes
  // "Ntpg" and is refused.
  const auto dot = dest.find('.', 1);
  if (dot == std::string::npos || dot + 1 == dest.size()) throw fail();
  // The check above guarantees a byte after the dot. "été.tpg" ends as "Nté.Npg".
  dest.replace(dot + 1, CharacterLength(dest, dot + 1), 1, kNewSeriesLetter);
  return dest;
}

// The base is initialized before path_, so the message reads `path` before it is moved from.
DestinationNameError::DestinationNameError(std::filesystem::path path)
    : std::invalid_argument("no destination name can be made from \"" + PathText(path) + "\""),
      path_(std::move(path)) {}

EntryKind KindOfEntry(std::string_view name) {
  // No dot is required: a file named just "tpg" is a Preset, though MakeDestinationName raises for
  // it.
  if (EndsWithNoCase(name, kPresetEnding)) return EntryKind::Preset;
  if (EndsWithNoCase(name, kSongEnding)) return EntryKind::Song;
  return EntryKind::Other;
}

EntryKind KindOfEntry(const ListingEntry& entry) {
  return entry.IsFile() ? KindOfEntry(entry.name) : EntryKind::Other;
}

}  // namespace k2n
