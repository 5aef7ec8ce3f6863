// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "convert_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "console_report.h"
#include "conversion_engine.h"
#include "display_name.h"
#include "listing.h"
#include "media.h"

namespace k2n::cli {
namespace fs = std::filesystem;
namespace {

// One SOURCE, checked: a folder to convert as a run does, or a single file
// of `folder`.
struct Source {
  fs::path folder;
  std::string file;  // empty for a folder
};

// A check that failed: the message, and that the command ends with it.
struct Refusal {
  std::string message;
};

std::string Quoted(const fs::path& path) {
  const std::string shown = DisplayName(path.native());
  return shown != path.native() ? shown : "'" + shown + "'";
}

std::string NotFound(const std::error_code& error) {
  return error ? error.message() : std::string("No such file or directory");
}

std::optional<Refusal> CheckSource(const fs::path& arg, bool media, std::vector<Source>& sources) {
  std::error_code error;
  const fs::file_status status = fs::status(arg, error);
  if (!fs::exists(status)) return Refusal{"cannot find SOURCE " + Quoted(arg) + ": " + NotFound(error)};
  if (fs::is_directory(status)) {
    sources.push_back({media ? MediaSourceFolder(arg) : arg, {}});
    return std::nullopt;
  }
  if (media) return Refusal{"SOURCE " + Quoted(arg) + " is not the root folder of a medium"};
  const std::string name = arg.filename().string();
  if (!fs::is_regular_file(status) || KindOfEntry(name) == EntryKind::Other) {
    return Refusal{"SOURCE " + Quoted(arg) +
                   " is neither a folder nor a preset (*.tpg) or song (*.tmr) file"};
  }
  sources.push_back({arg.parent_path(), name});
  return std::nullopt;
}

// The folder to write into; created unless this is a dry run.
std::optional<Refusal> CheckDest(const ConvertOptions& options, fs::path& folder) {
  const fs::path& dest = options.dest;
  std::error_code error;
  const fs::file_status status = fs::status(dest, error);
  if (fs::exists(status) && !fs::is_directory(status))
    return Refusal{"DEST " + Quoted(dest) + " is not a folder"};
  if (options.media) {
    if (!fs::exists(status)) return Refusal{"cannot find DEST " + Quoted(dest) + ": " + NotFound(error)};
    folder = MediaDestFolder(dest, !options.dryRun);
    return std::nullopt;
  }
  folder = dest;
  if (!fs::exists(status) && !options.dryRun) {
    fs::create_directories(dest, error);
    if (error) return Refusal{"cannot create DEST " + Quoted(dest) + ": " + error.message()};
  }
  return std::nullopt;
}

// What ended a run, with every name shown safely.
std::string DescribeError(const std::exception& error) {
  if (const auto* gone = dynamic_cast<const DestinationGoneError*>(&error)) {
    return "the destination was unmounted during the run: " + Quoted(gone->Path());
  }
  if (const auto* file = dynamic_cast<const FileError*>(&error)) {
    std::string text = std::string(Describe(file->Kind())) + ": " + DisplayName(file->Path().native());
    if (file->SystemError() != 0) text += std::string(" (") + std::strerror(file->SystemError()) + ")";
    return text;
  }
  if (const auto* name = dynamic_cast<const DestinationNameError*>(&error)) {
    return "no destination name can be made from " + Quoted(name->Path());
  }
  return error.what();
}

using Identity = std::pair<dev_t, ino_t>;

// The file a name stands for now, without following a final link.
std::optional<Identity> IdentityOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return Identity{info.st_dev, info.st_ino};
}

// Drives the engine's runs, one per folder, choosing their entries, and
// turns what they report into the console report. Within a run converted
// files are reported once their batch is on the medium, after later entries
// have started, so each file's outcome waits among the pending ones until
// the engine reports it.
class Converter final : public ConversionProgress, public UserMessages {
 public:
  Converter(const ConvertOptions& options, ConsoleReport& report, ProgressBar* bar)
      : options_(options),
        report_(report),
        bar_(bar),
        engine_(*this, EngineOptions{.dryRun = options.dryRun}) {}

  // Every SOURCE's files go into the folder opened here, once: a medium
  // that goes away meanwhile fails the run instead of letting the next
  // SOURCE write below its mount point. A dry run writes nothing and
  // opens the folder only to look into it.
  void SetDest(const fs::path& folder) {
    engine_.SetDestPath(folder);
    if (!options_.dryRun) engine_.HoldDestination();
  }

  // Converts every entry of `folder`, or only `names` when there are any.
  void ConvertFolder(const fs::path& folder, std::span<const std::string> names = {}) {
    engine_.SetSourcePath(folder);
    std::error_code ignored;
    canonicalFolder_ = fs::weakly_canonical(folder, ignored);
    try {
      ConversionEngine::Run run(engine_, *this);
      // The parent folder's entry is part of the listing, not of the folder.
      constexpr std::string_view kParentEntry = "[..]";
      const bool whole = names.empty();
      const std::vector<std::string> chosen(names.begin(), names.end());
      const std::vector<std::string>& entries = whole ? run.Listing() : chosen;
      int total = 0;
      for (const std::string& entry : entries) total += entry == kParentEntry ? 0 : 1;
      run.Plan(Planned(entries));
      if (bar_ != nullptr && whole) bar_->Start(total);
      int done = 0;
      for (const std::string& entry : entries) {
        if (entry == kParentEntry) continue;
        ConvertEntry(run, folder, entry);
        if (bar_ != nullptr && whole) bar_->Advance(++done);
      }
      run.Finish();
      if (bar_ != nullptr && whole) bar_->Finish();
    } catch (...) {
      // The run has committed what it could: files it did not commit are
      // not reported, the others are.
      std::erase_if(pending_, [](const Pending& p) { return !p.resolved; });
      Flush();
      throw;
    }
  }

  // The engine's reports.
  void OnRunStarted(int /*nEntries*/) override {}
  void OnEntryStarting(int /*nIndex*/) override {}
  void OnRunFinished(std::string_view, std::string_view) override {}

  void OnFileConverted(const FileReport& converted) override {
    const auto found = FindPending([&](const FileOutcome& o) { return o.source == converted.source; });
    if (found == pending_.end()) return;
    FileOutcome& outcome = found->outcome;
    found->resolved = true;
    outcome.status = FileStatus::Converted;
    outcome.converted = converted;
    ++(converted.kind == FileKind::Preset ? presets_ : songs_);
    if (outcome.replaces) ++replaced_;
    Remember(converted.destination, converted.source);
    Flush();
  }

  // A message concerns the entry under way, or, when a name is refused as
  // its batch is committed, an earlier one by its destination.
  void ShowFileMessage(const FileMessage& message) override {
    const fs::path& file = message.file;
    auto found = pending_.end();
    if (!pending_.empty() && !pending_.back().resolved &&
        (pending_.back().outcome.source == file || pending_.back().outcome.destination == file)) {
      found = std::prev(pending_.end());
    } else {
      found = FindPending([&](const FileOutcome& o) { return o.destination == file; });
    }
    if (found == pending_.end()) {
      // Not one of the run's files as far as this report knows: still shown.
      found = pending_.insert(pending_.end(), Pending{});
      found->outcome.source = file;
      found->outcome.destination = file;
    }
    FileOutcome& outcome = found->outcome;
    found->resolved = true;
    outcome.status = FileStatus::Failed;
    outcome.message = message.text;
    outcome.messageFile = file;
    outcome.reason = message.Reason();
    outcome.replaces.reset();
    // Nothing was written under its destination name after all.
    const auto named = writtenNames_.find(outcome.destination.native());
    if (named != writtenNames_.end() && named->second == outcome.source) writtenNames_.erase(named);
    ++failed_;
    Flush();
  }

  RunSummary Summary() const {
    RunSummary summary;
    summary.songs = songs_;
    summary.presets = presets_;
    summary.failed = failed_;
    summary.skipped = skipped_;
    summary.replaced = replaced_;
    summary.dryRun = options_.dryRun;
    return summary;
  }

 private:
  // A file's outcome, reported once it and every file before it are
  // settled, so that the report keeps the run's order.
  struct Pending {
    FileOutcome outcome;
    bool resolved = false;
  };

  template <typename Match>
  std::deque<Pending>::iterator FindPending(Match match) {
    return std::find_if(pending_.begin(), pending_.end(),
                        [&](const Pending& p) { return !p.resolved && match(p.outcome); });
  }

  void Flush() {
    while (!pending_.empty() && pending_.front().resolved) {
      const FileOutcome outcome = std::move(pending_.front().outcome);
      pending_.pop_front();
      report_.File(outcome);
    }
  }

  // The entries that ConvertEntry will hand to the run, as far as can be
  // told beforehand: the engine converts them ahead of their turn.
  std::vector<std::string> Planned(const std::vector<std::string>& entries) const {
    std::vector<std::string> plan;
    std::set<std::string> seen;
    for (const std::string& name : entries) {
      if (KindOfEntry(name) == EntryKind::Other || seen_.contains((canonicalFolder_ / name).native()) ||
          !seen.insert(name).second) {
        continue;
      }
      try {
        if (Kept(engine_.DestPath() / MakeDestinationName(name))) continue;
      } catch (const std::invalid_argument&) {
        // Planned all the same: the run ends there.
      }
      plan.push_back(name);
    }
    return plan;
  }

  // Whether --keep-existing leaves `destination` as it is.
  bool Kept(const fs::path& destination) const {
    return options_.keepExisting && IdentityOf(destination).has_value();
  }

  void ConvertEntry(ConversionEngine::Run& run, const fs::path& folder, const std::string& name) {
    const EntryKind kind = KindOfEntry(name);
    if (kind == EntryKind::Other) return;
    // A file met again, through a SOURCE given twice or a file that is also
    // in a SOURCE folder, is converted once.
    if (!seen_.insert((canonicalFolder_ / name).native()).second) return;

    FileOutcome outcome;
    outcome.kind = kind == EntryKind::Preset ? FileKind::Preset : FileKind::Song;
    outcome.source = folder / name;
    std::string destName;
    try {
      destName = MakeDestinationName(name);
    } catch (const std::invalid_argument&) {
      throw DestinationNameError(outcome.source);
    }
    outcome.destination = engine_.DestPath() / destName;
    if (Kept(outcome.destination)) {
      outcome.status = FileStatus::Skipped;
      ++skipped_;
      pending_.push_back({std::move(outcome), true});
      Flush();
      return;
    }
    outcome.replaces = EarlierSource(outcome.destination);
    writtenNames_[outcome.destination.native()] = outcome.source;
    pending_.push_back({std::move(outcome), false});
    run.Convert(name);
  }

  // Destinations written in this run are known by their names and, once
  // committed, by the file they are (a folder that ignores case gives two
  // names one file).
  void Remember(const fs::path& destination, const fs::path& source) {
    if (options_.dryRun) return;
    if (const auto identity = IdentityOf(destination)) written_[*identity] = source;
  }

  std::optional<fs::path> EarlierSource(const fs::path& destination) const {
    const auto named = writtenNames_.find(destination.native());
    if (named != writtenNames_.end()) return named->second;
    if (options_.dryRun) return std::nullopt;
    if (const auto identity = IdentityOf(destination)) {
      const auto found = written_.find(*identity);
      if (found != written_.end()) return found->second;
    }
    return std::nullopt;
  }

  const ConvertOptions& options_;
  ConsoleReport& report_;
  ProgressBar* bar_;
  ConversionEngine engine_;
  // Files of the run not yet reported, in its order.
  std::deque<Pending> pending_;
  fs::path canonicalFolder_;  // of the folder being converted
  std::set<std::string> seen_;
  std::map<Identity, fs::path> written_;
  std::map<std::string, fs::path> writtenNames_;
  // Counted here from the files reported, so that a run that an error
  // ended does not count the file it ended on.
  int songs_ = 0;
  int presets_ = 0;
  int failed_ = 0;
  int skipped_ = 0;
  int replaced_ = 0;
};

int ExitStatus(const RunSummary& summary) {
  if (summary.error) return kExitError;
  return summary.failed > 0 ? kExitSomeFailed : kExitConverted;
}

}  // namespace

int RunConvertCommand(const ConvertOptions& options, Console console) {
  const bool barShown = console.barTerminal && !options.quiet;
  std::optional<ProgressBar> bar;
  if (barShown) bar.emplace(console.err, console.width);
  ConsoleReport report(console.out, console.err, ReportStyle{.json = options.json, .quiet = options.quiet},
                       bar ? &*bar : nullptr, console.outOnBarTerminal);

  // Every argument is checked before anything is converted.
  std::vector<Source> sources;
  fs::path destFolder;
  try {
    for (const fs::path& arg : options.sources) {
      if (auto refusal = CheckSource(arg, options.media, sources)) {
        report.Error(refusal->message);
        return kExitError;
      }
    }
    if (auto refusal = CheckDest(options, destFolder)) {
      report.Error(refusal->message);
      return kExitError;
    }
  } catch (const std::exception& error) {  // a medium that cannot be listed or written
    report.Error(DescribeError(error));
    return kExitError;
  }

  Converter converter(options, report, bar ? &*bar : nullptr);
  try {
    converter.SetDest(destFolder);
  } catch (const std::exception& error) {
    report.Error(DescribeError(error));
    return kExitError;
  }
  std::optional<std::string> ended;
  try {
    // Files given one by one share a run while they come from one folder.
    for (std::size_t i = 0; i < sources.size();) {
      if (sources[i].file.empty()) {
        converter.ConvertFolder(sources[i++].folder);
        continue;
      }
      std::vector<std::string> names;
      const fs::path& folder = sources[i].folder;
      for (; i < sources.size() && !sources[i].file.empty() && sources[i].folder == folder; ++i) {
        names.push_back(sources[i].file);
      }
      converter.ConvertFolder(folder, names);
    }
  } catch (const ReportWriteError& error) {
    if (bar) bar->Finish();
    report.Error(error.what());
    return kExitError;
  } catch (const std::exception& error) {
    // A file error or an entry without a destination name ends the run; the
    // files reported so far stay converted.
    if (bar) bar->Finish();
    ended = DescribeError(error);
  }
  RunSummary summary = converter.Summary();
  summary.error = ended;
  summary.exitStatus = ExitStatus(summary);
  try {
    report.Summary(summary);
  } catch (const ReportWriteError& error) {
    report.Error(error.what());
    return kExitError;
  }
  return summary.exitStatus;
}

}  // namespace k2n::cli
