// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// What k2n-convert tells its user: a line per file on standard output,
// files that could not be converted and warnings on standard error, and the
// summary at the end, also after a run that an error ended. With --json
// standard output holds one JSON object per line instead (fields in
// k2n-convert(1)). Every name is shown through DisplayName or JsonString.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "progress_bar.h"
#include "run/conversion_engine.h"
#include "run/shown_names.h"

namespace k2n::cli {

enum class FileStatus { Converted, Skipped, Failed };

// What became of one preset or song file.
struct FileOutcome {
  FileStatus status = FileStatus::Converted;
  std::filesystem::path source;
  std::filesystem::path destination;
  FileKind kind = FileKind::Preset;
  std::optional<FileReport> converted;  // Converted: what was written
  // Failed: the fixed text, the file it names and, when known, why.
  std::string_view message;
  std::filesystem::path messageFile;
  std::string reason;
  // Converted: the source whose conversion, written earlier in this run,
  // this one replaced.
  std::optional<std::filesystem::path> replaces;
};

// What reading one written file back from its medium came to (--verify).
struct VerifyOutcome {
  std::filesystem::path destination;
  bool verified = true;
  // Not verified: where it differs when that is known, and otherwise why.
  std::optional<std::uint64_t> byte;
  std::string reason;
};

// What comparing one file of DEST came to (--check).
enum class CheckStatus { Identical, Different, Missing, Extra, Unreadable };

struct CheckOutcome {
  CheckStatus status = CheckStatus::Identical;
  std::filesystem::path source;  // none for an extra file
  std::filesystem::path destination;
  std::optional<std::uint64_t> byte;  // Different: the first that differs
  std::string reason;                 // Unreadable: why
};

struct CheckSummary {
  int identical = 0;
  int different = 0;
  int missing = 0;
  int extra = 0;
  int unreadable = 0;
  int failed = 0;                    // sources that cannot be converted
  std::optional<std::string> error;  // what ended the check early
  int exitStatus = 0;
};

struct RunSummary {
  int songs = 0;
  int presets = 0;
  int failed = 0;    // files not converted
  int skipped = 0;   // kept destinations (--keep-existing)
  int replaced = 0;  // destinations written twice in this run
  bool dryRun = false;
  // --verify: the files read back and found as written, and the others.
  bool verify = false;
  int verified = 0;
  int notVerified = 0;
  std::optional<std::string> error;  // what ended the run early
  // The termination signal that asked the command to stop (0 for none),
  // and whether that left files unconverted: a signal that comes as the
  // last run is ending leaves none.
  int signal = 0;
  bool stoppedEarly = false;
  int exitStatus = 0;
};

// Standard output could not be written (a full disk, a closed pipe).
class ReportWriteError : public std::runtime_error {
 public:
  explicit ReportWriteError(int systemError);
  int SystemError() const { return systemError_; }

 private:
  int systemError_;
};

struct ReportStyle {
  bool json = false;
  bool quiet = false;  // no lines for converted or skipped files
  // Lines name each source by its path, as files come from several folders.
  bool sourcePaths = false;
};

class ConsoleReport {
 public:
  // `bar`: the progress bar on `err`, or null. `outOnBarTerminal`: `out`
  // goes to the bar's terminal too, so the bar steps aside for its lines.
  ConsoleReport(std::ostream& out, std::ostream& err, ReportStyle style, ProgressBar* bar = nullptr,
                bool outOnBarTerminal = false);

  // Raise ReportWriteError when standard output fails.
  void File(const FileOutcome& outcome);
  void Summary(const RunSummary& summary);
  void Verified(const VerifyOutcome& outcome);
  void Checked(const CheckOutcome& outcome);
  void Summary(const CheckSummary& summary);

  // Standard output failed with `error`, during the run or (`runEnded`)
  // as the summary was written: says so on standard error, with whether
  // the run was stopped, and gives the counts there.
  void ReportLost(const ReportWriteError& error, const RunSummary& summary, bool runEnded);

  // Lines name each source by its path rather than its name alone.
  void NameSourcesByPath(bool byPath) { style_.sourcePaths = byPath; }

  // A message on standard error, after the program's name.
  void Error(std::string_view text);

 private:
  void Out(const std::string& line);
  void Err(const std::string& line);
  std::string HumanLine(const FileOutcome& outcome) const;

  std::ostream& out_;
  std::ostream& err_;
  ReportStyle style_;
  ProgressBar* bar_;
  bool outOnBarTerminal_;
};

}  // namespace k2n::cli
