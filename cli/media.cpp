// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "media.h"

#include <cerrno>
#include <string>
#include <string_view>

#include "run/listing.h"
#include "storage/file.h"
#include "storage/native_file_system.h"

namespace k2n::cli {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kInstrumentFolder = "TAVORN";
// The name a missing instrument folder is created under.
constexpr std::string_view kNewInstrumentFolder = "Tavorn";

// A listed subfolder is shown as "[name]".
std::optional<std::string_view> FolderName(std::string_view entry) {
  if (entry.size() < 2 || entry.front() != '[' || entry.back() != ']') return std::nullopt;
  return entry.substr(1, entry.size() - 2);
}

bool IsInstrumentName(std::string_view name) {
  return name.size() == kInstrumentFolder.size() && StartsWithNoCase(name, kInstrumentFolder);
}

}  // namespace

InstrumentEntries FindInstrumentEntries(const fs::path& root) {
  InstrumentEntries found;
  for (const std::string& entry : ListFolder(root)) {
    if (const auto folder = FolderName(entry)) {
      if (IsInstrumentName(*folder)) found.folders.push_back(root / std::string(*folder));
    } else if (IsInstrumentName(entry)) {
      found.others.push_back(root / entry);
    }
  }
  return found;
}

std::optional<fs::path> FindInstrumentFolder(const fs::path& root) {
  InstrumentEntries found = FindInstrumentEntries(root);
  if (found.folders.empty()) return std::nullopt;
  return std::move(found.folders.front());
}

fs::path MediaSourceFolder(const fs::path& root) {
  return FindInstrumentFolder(root).value_or(root);
}

fs::path MediaDestFolder(const fs::path& root, bool create) {
  const InstrumentEntries found = FindInstrumentEntries(root);
  if (!found.folders.empty()) return found.folders.front();
  if (!found.others.empty()) throw FileError(FileErrorKind::CreateFolder, found.others.front(), ENOTDIR);
  // Another run may create it at the same moment; that folder is as good.
  if (create) CreateFolderOnce(root, std::string(kNewInstrumentFolder));
  return root / std::string(kNewInstrumentFolder);
}

}  // namespace k2n::cli
