// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Folder listings: entries as names and what they are, in the view's order.
#include "run/listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "run/conversion_engine.h"
#include "sample_files.h"
#include "temp_folder.h"

namespace k2n {
namespace {

namespace fs = std::filesystem;
using Type = ListingEntry::Type;

// Brackets belong to the view, never to a name: a file named "[b]" is a file,
// and a folder named like a preset is a folder, which no run converts.
TEST(Listing, EntriesAreNamesAndTypesInTheOrderOfTheView) {
  const samples::TempFolder temp;
  const fs::path folder = temp / "folder";
  fs::create_directories(folder / "B");
  fs::create_directory(folder / "d.tpg");
  fs::create_directory_symlink("B", folder / "L");
  for (const char* file : {"[b]", "a.tpg", "c.TMR", "[..]", ".hidden"})
    samples::WriteFile(folder / file, {'x'});

  const std::vector<ListingEntry> expected{
      {"..", Type::Parent},    {"[..]", Type::File}, {"B", Type::Folder},   {"[b]", Type::File},
      {"d.tpg", Type::Folder}, {"L", Type::Folder},  {"a.tpg", Type::File}, {"c.TMR", Type::File},
  };
  EXPECT_EQ(ListFolder(folder), expected);

  struct Case {
    ListingEntry entry;
    EntryKind kind;
  };
  const std::vector<Case> kinds{
      {{"a.tpg", Type::File}, EntryKind::Preset},
      {{"d.tpg", Type::Folder}, EntryKind::Other},
      {{"c.TMR", Type::File}, EntryKind::Song},
      {{"x.tmr", Type::Parent}, EntryKind::Other},
  };
  for (const Case& c : kinds) EXPECT_EQ(KindOfEntry(c.entry), c.kind) << c.entry.name;
}

}  // namespace
}  // namespace k2n
