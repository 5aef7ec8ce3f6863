// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Reading converted files back from their medium: the files a run wrote
// (--verify), or what DEST holds against the conversions of the SOURCEs
// (--check).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "console_report.h"
#include "run/verification.h"

namespace k2n::cli {

// Reads back every file a run wrote into `destFolder` (their reports carry
// the digests of what was written), reports each, and counts them into
// `summary`. A name written twice counts once, as last written.
void VerifyWritten(const std::vector<WrittenFile>& written, const std::filesystem::path& destFolder,
                   ConsoleReport& report, RunSummary& summary);

// A SOURCE to check: a folder (every preset and song file of it) or one
// file of a folder.
struct CheckedSource {
  std::filesystem::path folder;
  std::string file;  // empty for a folder
};

// Converts every file of `sources` in memory and compares it with its
// destination in `destFolder`, read from the medium; reports each file and
// the files of the folder that no source explains, then the summary.
// Answers the exit status.
int CheckDestination(const std::vector<CheckedSource>& sources, const std::filesystem::path& destFolder,
                     ConsoleReport& report);

}  // namespace k2n::cli
