// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "verify_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <set>

#include "options.h"
#include "run/listing.h"
#include "run/naming.h"
#include "run/shown_names.h"
#include "run/verification.h"
#include "storage/native_file_system.h"
#include "storage/path_text.h"

namespace k2n::cli {
namespace fs = std::filesystem;
namespace {

// Compares converted files with what the destination folder really holds and reports a result for
// each. One entry point takes the list of files a run wrote; the other works out from the sources
// which names should exist, converts each again and compares. Both reduce repeated destination
// names to the last one before reading, and share the warning about cached reads and the wording
// of errors. Results go to the console report while counters build up in a summary, which the
// second entry point also turns into the exit status.
std::string Reason(const std::error_code& error) {
  return error.message();
}

// Said once, when the first file is read through a cache that cannot be
// passed: what is compared is then what the system holds.
class CacheWarning {
 public:
  CacheWarning(ConsoleReport& report, const fs::path& folder) : report_(report), folder_(folder) {}
  void Note(bool cached) {
    if (!cached || said_) return;
    said_ = true;
    report_.Error("warning: the files in " + DisplayName(PathText(folder_)) +
                  " cannot be read past the system's cache on this medium; they are compared as the system "
                  "holds them");
  }

 private:
  ConsoleReport& report_;
  // Held by reference, so the folder path must outlive this object; both users pass their own
  // parameter.
  const fs::path& folder_;
  bool said_ = false;
};

// Turns an exception into one line for the summary. The two known types are rebuilt from their
// parts so that paths go through DisplayName; anything else falls back to what().
std::string DescribeError(const std::exception& error) {
  if (const auto* file = dynamic_cast<const FileError*>(&error)) {
    std::string text = std::string(Describe(file->Kind())) + ": " + DisplayName(PathText(file->Path()));
    if (file->SystemError()) text += " (" + Reason(file->SystemError()) + ")";
    return text;
  }
  if (const auto* name = dynamic_cast<const DestinationNameError*>(&error)) {
    return "no destination name can be made from " + DisplayName(PathText(name->Path()));
  }
  return error.what();
}

// One file expected in DEST: the source it is converted from.
struct Expected {
  fs::path folder;
  std::string name;
  std::string destName;
};

}  // namespace

void VerifyWritten(const std::vector<WrittenFile>& written, const fs::path& destFolder, ConsoleReport& report,
                   RunSummary& summary) {
  summary.verify = true;
  if (written.empty()) return;
  // The last write of each destination is what it holds.
  std::set<std::string_view> later;
  std::vector<const WrittenFile*> files;
  // Walking backwards makes the first sighting of a name its latest write. For writes A, B, A this
  // keeps the second A, then B, and the reversal below gives B, A. The set holds views into
  // `written`, which stays unchanged meanwhile.
  for (auto it = written.rbegin(); it != written.rend(); ++it) {
    if (later.insert(it->destName).second) files.push_back(&*it);
  }
  std::reverse(files.begin(), files.end());  // in the order they were written
  NativeFileSystem native;
  std::vector<FileCheck> checks;
  std::error_code openError;
  try {
    checks = VerifyAll(native, destFolder, files);
  } catch (const FileError& e) {
    // Leaves `checks` empty, which the loop below takes as the sign that nothing could be
    // compared: every file is then reported with this one reason.
    openError = e.SystemError();
  }
  CacheWarning warning(report, destFolder);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const WrittenFile& file = *files[i];
    VerifyOutcome outcome;
    outcome.destination = destFolder / file.destName;
    if (checks.empty()) {
      outcome.verified = false;
      outcome.reason = Reason(openError);
    } else {
      // Relies on VerifyAll answering one check per file, in the order of `files`.
      const FileCheck& check = checks[i];
      warning.Note(check.cached);
      switch (check.agreement) {
        case Agreement::Identical:
          break;
        case Agreement::Different:
          outcome.verified = false;
          outcome.byte = check.differsAt;
          // The text stands in only when no position of the first difference is known.
          if (!check.differsAt) outcome.reason = "read back differs from what was written";
          break;
        case Agreement::Missing:
          outcome.verified = false;
          outcome.reason = Reason(std::make_error_code(std::errc::no_such_file_or_directory));
          break;
        case Agreement::Unreadable:
        case Agreement::NotConverted:
          outcome.verified = false;
          outcome.reason = Reason(check.error);
          break;
      }
    }
    ++(outcome.verified ? summary.verified : summary.notVerified);
    report.Verified(outcome);
  }
}

int CheckDestination(const std::vector<CheckedSource>& sources, const fs::path& destFolder,
                     ConsoleReport& report) {
  CheckSummary summary;
  NativeFileSystem native;
  try {
    // What DEST should hold: a name converted twice holds its last source.
    std::vector<Expected> expected;
    std::map<std::string, std::size_t> byDestName;
    std::set<std::pair<fs::path, std::string>> seen;
    // Adds one source file to the expectations. Names of other kinds drop out before the path is
    // resolved, and a file reached through two spellings of its folder counts once.
    const auto expect = [&](const fs::path& folder, const std::string& name) {
      if (KindOfEntry(name) == EntryKind::Other ||
          !seen.insert({fs::weakly_canonical(SystemPathOf(folder)), name}).second)
        return;
      std::string destName;
      try {
        destName = MakeDestinationName(name);
      } catch (const std::invalid_argument&) {
        // Raised again with the full path so that the summary can name the file. It ends the whole
        // check before any file is compared, since the list is completed first.
        throw DestinationNameError(folder / name);
      }
      if (const auto found = byDestName.find(destName); found != byDestName.end()) {
        // The entry is blanked, not erased, because `byDestName` holds indexes into the vector.
        // ASONG.TMR then BSONG.TMR both give NSONG.NMR: entry 0 is blanked and the name now points
        // to entry 1.
        expected[found->second].destName.clear();  // replaced by this one
      }
      // Taken before the push_back, when the size is still the index the new entry will get.
      byDestName[destName] = expected.size();
      expected.push_back({folder, name, destName});
    };
    for (const CheckedSource& source : sources) {
      if (!source.file.empty()) {
        expect(source.folder, source.file);
        continue;
      }
      for (const ListingEntry& entry : ListFolder(source.folder)) {
        if (entry.IsFile()) expect(source.folder, entry.name);
      }
    }

    std::optional<Verifier> verifier;
    std::error_code noFolder;
    // The error_code overload does not throw, so a missing destination or one that is no folder
    // just leaves `verifier` empty, and each expected file is reported as missing.
    if (fs::is_directory(SystemPathOf(destFolder), noFolder)) verifier.emplace(native, destFolder);
    CacheWarning warning(report, destFolder);
    std::set<std::string> names;
    for (const Expected& file : expected) {
      if (file.destName.empty()) continue;
      // Recorded before the check, so that a destination whose source fails to convert is not
      // listed as extra later.
      names.insert(file.destName);
      CheckOutcome outcome;
      outcome.source = file.folder / file.name;
      outcome.destination = destFolder / file.destName;
      if (!verifier) {
        outcome.status = CheckStatus::Missing;
      } else {
        const FileCheck check = verifier->Check(file.folder, file.name);
        warning.Note(check.cached);
        // A source that cannot be converted is reported as a failed conversion, not as a
        // comparison. The `continue` keeps it out of the status counters below, so it is counted
        // once. `message` must be set for this agreement.
        if (check.agreement == Agreement::NotConverted) {
          ++summary.failed;
          const FileMessage& message = *check.message;
          FileOutcome failed;
          failed.status = FileStatus::Failed;
          failed.kind = message.kind;
          failed.source = outcome.source;
          failed.destination = outcome.destination;
          failed.message = message.Text();
          failed.messageFile = message.file;
          failed.reason = message.Reason();
          report.File(failed);
          continue;
        }
        switch (check.agreement) {
          case Agreement::Identical:
            outcome.status = CheckStatus::Identical;
            break;
          case Agreement::Different:
            outcome.status = CheckStatus::Different;
            outcome.byte = check.differsAt;
            break;
          case Agreement::Missing:
            outcome.status = CheckStatus::Missing;
            break;
          case Agreement::Unreadable:
          case Agreement::NotConverted:
            outcome.status = CheckStatus::Unreadable;
            outcome.reason = Reason(check.error);
            break;
        }
      }
      switch (outcome.status) {
        case CheckStatus::Identical:
          ++summary.identical;
          break;
        case CheckStatus::Different:
          ++summary.different;
          break;
        case CheckStatus::Missing:
          ++summary.missing;
          break;
        // Not reached from this loop, which sets no such status; extras are counted after it.
        case CheckStatus::Extra:
          ++summary.extra;
          break;
        case CheckStatus::Unreadable:
          ++summary.unreadable;
          break;
      }
      report.Checked(outcome);
    }
    if (verifier) {
      // Runs after the loop because it needs the full set of expected names.
      for (const std::string& name : verifier->Others(names)) {
        ++summary.extra;
        report.Checked(CheckOutcome{CheckStatus::Extra, {}, destFolder / name, std::nullopt, {}});
      }
    }
  } catch (const ReportWriteError&) {
    // Must stand before the general handler: a report that cannot be written is passed to the
    // caller, and no summary is attempted.
    throw;
  } catch (const std::exception& error) {
    // Files already reported keep their counts, and the summary still follows with the error
    // added.
    summary.error = DescribeError(error);
  }
  // Extra files are left out on purpose: three identical and one extra still give kExitConverted,
  // while one missing gives kExitSomeFailed. An error outranks both.
  const bool allIdentical =
      summary.different == 0 && summary.missing == 0 && summary.unreadable == 0 && summary.failed == 0;
  summary.exitStatus = summary.error ? kExitError : allIdentical ? kExitConverted : kExitSomeFailed;
  report.Summary(summary);
  return summary.exitStatus;
}

}  // namespace k2n::cli
