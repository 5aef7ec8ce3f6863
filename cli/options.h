// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The command line of k2n-convert: [OPTIONS] SOURCE... DEST.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace k2n::cli {

// Exit statuses of k2n-convert.
inline constexpr int kExitConverted = 0;   // every file was converted (or kept, --keep-existing)
inline constexpr int kExitSomeFailed = 1;  // at least one file could not be converted
inline constexpr int kExitError = 2;       // a usage error, or a run that an error ended

inline constexpr std::string_view kProgramName = "k2n-convert";

struct ConvertOptions {
  bool media = false;         // SOURCE and DEST are roots of storage media
  bool dryRun = false;        // convert in memory, write nothing
  bool quiet = false;         // only failures, warnings and the summary
  bool keepExisting = false;  // an existing destination file is kept
  bool json = false;          // JSON Lines on standard output
  bool verify = false;        // read every file written back from the medium
  bool check = false;         // write nothing: compare DEST with the conversions
  std::vector<std::filesystem::path> sources;
  std::filesystem::path dest;
};

struct ShowHelp {};
struct ShowVersion {};
struct UsageError {
  std::string message;
};

using ParsedCommand = std::variant<ConvertOptions, ShowHelp, ShowVersion, UsageError>;

// Parses the arguments after the program name. Options may stand anywhere
// before "--"; short options may be bundled ("-mn").
ParsedCommand ParseArguments(std::span<const std::string_view> args);

std::string HelpText();
std::string VersionText();

}  // namespace k2n::cli
