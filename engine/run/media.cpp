// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "run/media.h"

#include <string>

#include "run/listing.h"
#include "storage/file.h"
#include "storage/native_file_system.h"

namespace k2n {
namespace fs = std::filesystem;
namespace {

// Looks directly under a medium's root for entries with the instrument's name in any ASCII case,
// and settles which folder a run writes to: one that exists, or else a path for a new one.
constexpr std::string_view kInstrumentFolder = "TAVORN";

bool IsInstrumentName(std::string_view name) {
  // With the sizes equal, the prefix test covers the whole name: "tavorn" matches, "TAVORN2" does
  // not.
  return name.size() == kInstrumentFolder.size() && StartsWithNoCase(name, kInstrumentFolder);
}

}  // namespace

InstrumentEntries FindInstrumentEntries(const fs::path& root) {
  InstrumentEntries found;
  for (const ListingEntry& entry : ListFolder(root)) {
    if (entry.type == ListingEntry::Type::Parent || !IsInstrumentName(entry.name)) continue;
    (entry.type == ListingEntry::Type::Folder ? found.folders : found.others).push_back(root / entry.name);
  }
  return found;
}

std::optional<fs::path> FindInstrumentFolder(const fs::path& root) {
  InstrumentEntries found = FindInstrumentEntries(root);
  if (found.folders.empty()) return std::nullopt;
  // Where case tells names apart there may be several; the listing's order puts "TAVORN" before
  // "Tavorn", so the choice is repeatable.
  return std::move(found.folders.front());
}

fs::path MediaDestFolder(const fs::path& root, bool create) {
  const InstrumentEntries found = FindInstrumentEntries(root);
  if (!found.folders.empty()) return found.folders.front();
  // Reached only without a matching folder; raised even when `create` is false.
  if (!found.others.empty())
    throw FileError(FileErrorKind::CreateFolder, found.others.front(),
                    std::make_error_code(std::errc::not_a_directory));
  // Another run may create it at the same moment; that folder is as good.
  if (create) CreateFolderOnce(root, std::string(kNewInstrumentFolder));
  // Without `create`, nothing may exist at this path yet.
  return root / std::string(kNewInstrumentFolder);
}

}  // namespace k2n
