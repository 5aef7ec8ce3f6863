// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "convert_command.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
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
#include "run/conversion_engine.h"
#include "run/listing.h"
#include "run/media.h"
#include "run/shown_names.h"
#include "run/verification.h"
#include "storage/native_file_system.h"
#include "storage/path_text.h"
#include "verify_command.h"

namespace k2n::cli {
namespace fs = std::filesystem;
namespace {

// One SOURCE, checked: a folder to convert as a run does, or a single file
// of `folder`.
struct Source {
  fs::path folder;
  std::string file;  // empty for a folder
  // It holds preset or song files (or is one), so that DEST is needed.
  bool anything = true;
};

// A check that failed: the message, and that the command ends with it.
struct Refusal {
  std::string message;
};

std::string Quoted(const fs::path& path) {
  const std::string shown = DisplayName(PathText(path));
  return shown != PathText(path) ? shown : "'" + shown + "'";
}

// Endings of the names of preset and song files and of their conversions.
constexpr std::array<std::string_view, 4> kFileEndings{".tpg", ".tmr", ".npg", ".nmr"};

std::string NotFound(const std::error_code& error) {
  return error ? error.message() : std::string("No such file or directory");
}

// The medium's TAVORN folder that `media` takes; a warning names the
// others when several folders of that name in different cases are there.
std::optional<fs::path> TakenInstrumentFolder(const InstrumentEntries& found, std::string_view role,
                                              const fs::path& root, ConsoleReport& report) {
  if (found.folders.empty()) return std::nullopt;
  if (found.folders.size() > 1) {
    std::string others;
    for (std::size_t i = 1; i < found.folders.size(); ++i) {
      others += (i > 1 ? ", " : "") + Quoted(found.folders[i]);
    }
    report.Error("warning: " + std::string(role) + " " + Quoted(root) +
                 " holds more than one TAVORN folder: " + Quoted(found.folders.front()) + " is taken, not " +
                 others);
  }
  return found.folders.front();
}

// Whether a listing holds an entry that a run converts.
bool HoldsConvertible(const std::vector<ListingEntry>& listing) {
  return std::any_of(listing.begin(), listing.end(),
                     [](const ListingEntry& entry) { return KindOfEntry(entry) != EntryKind::Other; });
}

// Whether a folder SOURCE holds anything to convert. Without --media, one
// that holds nothing to convert but a TAVORN folder is most likely a
// medium given without --media.
std::optional<Refusal> CheckSourceFolder(Source& source, bool media) {
  const fs::path& folder = source.folder;
  std::vector<ListingEntry> listing;
  try {
    listing = ListFolder(folder);
  } catch (const FileError&) {
    return std::nullopt;  // the run reports it, after the SOURCEs before it
  }
  source.anything = HoldsConvertible(listing);
  if (media || source.anything || FindInstrumentEntries(folder).folders.empty()) return std::nullopt;
  return Refusal{"SOURCE " + Quoted(folder) +
                 " holds no preset (*.tpg) or song (*.tmr) files, but a TAVORN folder: to convert "
                 "the files of a medium, give its root folder with --media (-m)"};
}

std::optional<Refusal> CheckSource(const fs::path& arg, bool media, std::vector<Source>& sources,
                                   ConsoleReport& report) {
  std::error_code error;
  const fs::file_status status = fs::status(SystemPathOf(arg), error);
  if (!fs::exists(status)) return Refusal{"cannot find SOURCE " + Quoted(arg) + ": " + NotFound(error)};
  if (fs::is_directory(status)) {
    Source source{arg, {}};
    if (media) {
      source.folder = TakenInstrumentFolder(FindInstrumentEntries(arg), "SOURCE", arg, report).value_or(arg);
    }
    if (auto refusal = CheckSourceFolder(source, media)) return refusal;
    sources.push_back(std::move(source));
    return std::nullopt;
  }
  if (media) return Refusal{"SOURCE " + Quoted(arg) + " is not the root folder of a medium"};
  const std::string name = PathText(arg.filename());
  if (!fs::is_regular_file(status) || KindOfEntry(name) == EntryKind::Other) {
    return Refusal{"SOURCE " + Quoted(arg) +
                   " is neither a folder nor a preset (*.tpg) or song (*.tmr) file"};
  }
  // A bare name is a file of the current folder.
  sources.push_back({arg.has_parent_path() ? arg.parent_path() : fs::path("."), name});
  return std::nullopt;
}

// Why a folder could not be created at `path`, as far as can be told
// without creating it: the nearest folder that exists above it must be one
// we may write in. No error when it could.
std::error_code WhyNotCreatable(const fs::path& path) {
  std::error_code error;
  fs::path existing = path;
  for (;;) {
    const fs::file_status status = fs::status(SystemPathOf(existing), error);
    if (fs::exists(status)) {
      if (existing == path) return {};  // created meanwhile
      if (!fs::is_directory(status)) return std::make_error_code(std::errc::not_a_directory);
#if !defined(_WIN32)  // Windows tells only by trying
      if (::access(existing.c_str(), W_OK | X_OK) != 0) return {errno, std::generic_category()};
#endif
      return {};
    }
    if (error && error != std::errc::no_such_file_or_directory) return error;
    const fs::path parent = existing.has_relative_path() ? existing.parent_path() : existing;
    existing = parent.empty() ? fs::path(".") : parent;
  }
}

// What a name that ends like a preset, song or converted file suggests:
// a file, as `cp` would write.
bool NamedLikeAFile(const fs::path& path) {
  const std::string name = PathText(path.filename());
  return std::any_of(kFileEndings.begin(), kFileEndings.end(),
                     [&](std::string_view ending) { return EndsWithNoCase(name, ending); });
}

// The folder to write into. It is created when `needed` (there is
// something to write), unless this is a dry run, which tells why it could
// not be as the real run would.
std::optional<Refusal> CheckDest(const ConvertOptions& options, bool needed, fs::path& folder,
                                 ConsoleReport& report) {
  const fs::path& dest = options.dest;
  std::error_code error;
  const fs::file_status status = fs::status(SystemPathOf(dest), error);
  if (fs::exists(status) && !fs::is_directory(status))
    return Refusal{"DEST " + Quoted(dest) + " is not a folder"};
  const bool create = needed && !options.dryRun && !options.check;
  if (options.media) {
    if (!fs::exists(status)) return Refusal{"cannot find DEST " + Quoted(dest) + ": " + NotFound(error)};
    const InstrumentEntries found = FindInstrumentEntries(dest);
    if (found.folders.empty() && !found.others.empty()) {
      return Refusal{"cannot write to DEST " + Quoted(dest) + ": " + Quoted(found.others.front()) +
                     " is not a folder"};
    }
    TakenInstrumentFolder(found, "DEST", dest, report);
    folder = MediaDestFolder(dest, create);
    return std::nullopt;
  }
  folder = dest;
  if (fs::exists(status)) return std::nullopt;
  if (NamedLikeAFile(dest)) {
    report.Error("warning: DEST " + Quoted(dest) + " is named like a file; " +
                 (options.dryRun ? "it would be created as a folder" : "it is created as a folder") +
                 " and the converted files are written into it");
  }
  error.clear();  // no such file, which is why it is created
  if (create) {
    fs::create_directories(SystemPathOf(dest), error);
  } else if (needed) {
    error = WhyNotCreatable(dest);  // a dry run
  }
  if (error) return Refusal{"cannot create DEST " + Quoted(dest) + ": " + error.message()};
  return std::nullopt;
}

// What ended a run, with every name shown safely.
std::string DescribeError(const std::exception& error) {
  if (const auto* gone = dynamic_cast<const DestinationGoneError*>(&error)) {
    return "the destination was unmounted during the run: " + Quoted(gone->Path());
  }
  if (const auto* file = dynamic_cast<const FileError*>(&error)) {
    std::string text = std::string(Describe(file->Kind())) + ": " + DisplayName(PathText(file->Path()));
    if (file->SystemError()) text += " (" + file->SystemError().message() + ")";
    return text;
  }
  if (const auto* name = dynamic_cast<const DestinationNameError*>(&error)) {
    return "no destination name can be made from " + Quoted(name->Path());
  }
  return error.what();
}

#if defined(_WIN32)
using Identity = std::pair<std::uint64_t, std::uint64_t>;

// The file a name stands for now, without following a final link.
std::optional<Identity> IdentityOf(const fs::path& path) {
  NativeFileSystem native;
  const Result<Folder> folder = Folder::Open(native, path.parent_path());
  if (!folder) return std::nullopt;
  const Result<NodeStatus> status = folder->StatusOf(PathText(path.filename()));
  if (!status || status->type == NodeType::Missing) return std::nullopt;
  return Identity{status->device, status->inode};
}

// What tells a folder from every other, however it is reached: its volume
// and file index, or where those cannot be had, its path.
std::string FolderKey(const fs::path& folder) {
  NativeFileSystem native;
  if (const Result<Folder> opened = Folder::Open(native, folder)) {
    if (const Result<NodeStatus> status = opened->Status()) {
      return std::to_string(status->device) + ":" + std::to_string(status->inode);
    }
  }
  return PathText(folder);
}
#else
using Identity = std::pair<dev_t, ino_t>;

// The file a name stands for now, without following a final link.
std::optional<Identity> IdentityOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return Identity{info.st_dev, info.st_ino};
}

// What tells a folder from every other, however it is reached (another
// spelling, a link, a bind mount): its device and inode, or where those
// cannot be had, its path.
std::string FolderKey(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  }
  std::error_code ignored;
  return fs::weakly_canonical(folder, ignored).native();
}
#endif

// ASCII letters of `name` in the other case.
std::string SwapCase(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name;
}

std::string FoldCase(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// Whether `folder` takes names that differ only in the case of their ASCII
// letters for one name (as FAT and exFAT do), told from a name in it whose
// other spelling is not listed: it can be looked up under that spelling or
// not. nullopt when the folder holds no such name or cannot be read. (The
// inode numbers that some drivers give cannot tell: they may differ for two
// spellings of one file.)
std::optional<bool> IgnoresCase(const fs::path& folder) {
  NativeFileSystem native;
  const Result<Folder> opened = Folder::Open(native, folder);
  if (!opened) return std::nullopt;
  Result<std::vector<ListedName>> listed = opened->List();
  if (!listed) return std::nullopt;
  std::set<std::string> names;
  for (ListedName& entry : *listed) names.insert(std::move(entry.name));
  for (const std::string& name : names) {
    const std::string other = SwapCase(name);
    if (other == name || names.contains(other)) continue;
    if (const Result<NodeStatus> status = opened->StatusOf(other)) return status->type != NodeType::Missing;
  }
  return std::nullopt;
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
        engine_(*this,
                EngineOptions{.dryRun = options.dryRun, .digests = options.verify ? &digests_ : nullptr}) {}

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
    folderKey_ = FolderKey(folder);
    try {
      ConversionEngine::Run run(engine_, *this);
      const bool whole = names.empty();
      std::vector<ListingEntry> chosen;
      for (const std::string& name : names) chosen.push_back({name, ListingEntry::Type::File});
      const std::vector<ListingEntry>& entries = whole ? run.Listing() : chosen;
      // The parent folder's entry is part of the listing, not of the folder.
      const auto parent = [](const ListingEntry& entry) { return entry.type == ListingEntry::Type::Parent; };
      int total = 0;
      for (const ListingEntry& entry : entries) total += parent(entry) ? 0 : 1;
      run.Plan(Planned(entries));
      std::optional<ProgressTicker> ticker;
      if (bar_ != nullptr) {
        bar_->Start(total);
        ticker.emplace(*bar_, [this] { return engine_.ProgressOfFileUnderWay(); });
      }
      int done = 0;
      for (const ListingEntry& entry : entries) {
        if (parent(entry)) continue;
        ConvertEntry(run, folder, entry);
        if (bar_ != nullptr) bar_->Advance(++done);
      }
      run.Finish();
      ticker.reset();
      if (bar_ != nullptr) bar_->Finish();
    } catch (...) {
      // The run has committed what it could: files it did not commit are
      // not reported, the others are.
      std::erase_if(pending_, [](const Pending& p) { return !p.resolved; });
      Flush();
      throw;
    }
  }

  // The engine's reports.
  void OnRunStarted(int /*entries*/) override {}
  void OnEntryStarting(int /*index*/) override {}
  void OnRunFinished(std::string_view, std::string_view) override {}

  void OnFileConverted(const FileReport& converted) override {
    const auto found = FindPending([&](const FileOutcome& o) { return o.source == converted.source; });
    if (found == pending_.end()) return;
    FileOutcome& outcome = found->outcome;
    found->resolved = true;
    outcome.status = FileStatus::Converted;
    outcome.converted = converted;
    // Committed now with the rest of its batch: an earlier file of this run
    // under another spelling of its name is this very file where the medium
    // ignores case.
    if (!outcome.replaces) outcome.replaces = EarlierSpelling(outcome.destination, found->order);
    ++(converted.kind == FileKind::Preset ? presets_ : songs_);
    if (outcome.replaces) ++replaced_;
    Remember(converted.destination, converted.source);
    if (converted.digest) {
      // A file this one replaced is read back no more: on a medium that
      // ignores case, also under another spelling of its name.
      if (outcome.replaces) {
        const std::string name = PathText(converted.destination.filename());
        const bool folded = DestIgnoresCase();
        std::erase_if(readBack_, [&](const WrittenFile& file) {
          return folded ? FoldCase(file.destName) == FoldCase(name) : file.destName == name;
        });
      }
      readBack_.push_back(WrittenFile::Of(converted));
    }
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
    outcome.message = message.Text();
    outcome.messageFile = file;
    outcome.reason = message.Reason();
    outcome.replaces.reset();
    // Nothing was written under its destination name after all.
    const auto named = writtenNames_.find(PathText(outcome.destination));
    if (named != writtenNames_.end() && named->second.source == outcome.source) writtenNames_.erase(named);
    ++failed_;
    Flush();
  }

  ConversionEngine& Engine() { return engine_; }
  // The files written, to be read back (--verify).
  const std::vector<WrittenFile>& ReadBack() const { return readBack_; }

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
    std::uint64_t order = 0;  // of the files handed to the engine
  };

  // A destination name written in this run: by which source, and when.
  struct Written {
    fs::path source;
    std::uint64_t order = 0;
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
  std::vector<std::string> Planned(const std::vector<ListingEntry>& entries) const {
    std::vector<std::string> plan;
    std::set<std::string> seen;
    for (const ListingEntry& entry : entries) {
      const std::string& name = entry.name;
      if (KindOfEntry(entry) == EntryKind::Other || seen_.contains({folderKey_, name}) ||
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

  // Whether --keep-existing leaves `destination` as it is: it existed when
  // the run started. A file that this run wrote there is replaced.
  bool Kept(const fs::path& destination) const {
    return options_.keepExisting && IdentityOf(destination).has_value() && !EarlierSource(destination);
  }

  void ConvertEntry(ConversionEngine::Run& run, const fs::path& folder, const ListingEntry& entry) {
    const EntryKind kind = KindOfEntry(entry);
    if (kind == EntryKind::Other) return;
    const std::string& name = entry.name;
    // A file met again, through a SOURCE given twice or a file that is also
    // in a SOURCE folder, is converted once.
    if (!seen_.insert({folderKey_, name}).second) return;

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
    const std::uint64_t order = ++handedOver_;
    writtenNames_[PathText(outcome.destination)] = {outcome.source, order};
    spellings_.emplace(FoldCase(PathText(outcome.destination)), PathText(outcome.destination));
    pending_.push_back({std::move(outcome), false, order});
    run.Convert(name);
  }

  // Destinations written in this run are known by their names and, once
  // committed, by the file they are (a folder that ignores case gives two
  // names one file).
  void Remember(const fs::path& destination, const fs::path& source) {
    if (options_.dryRun) return;
    if (const auto identity = IdentityOf(destination)) written_[*identity] = source;
  }

  // The source of a file that this run wrote at `destination` before.
  std::optional<fs::path> EarlierSource(const fs::path& destination) const {
    const auto named = writtenNames_.find(PathText(destination));
    if (named != writtenNames_.end()) return named->second.source;
    if (options_.dryRun) return std::nullopt;
    if (const auto identity = IdentityOf(destination)) {
      const auto found = written_.find(*identity);
      if (found != written_.end()) return found->second;
    }
    return EarlierSpelling(destination, handedOver_ + 1);
  }

  // The source of the latest file handed over before `order` whose
  // destination is `destination` spelt in another case, when the
  // destination folder takes the two spellings for one name.
  std::optional<fs::path> EarlierSpelling(const fs::path& destination, std::uint64_t order) const {
    const Written* latest = nullptr;
    const auto [first, last] = spellings_.equal_range(FoldCase(PathText(destination)));
    for (auto it = first; it != last; ++it) {
      if (it->second == PathText(destination)) continue;
      const auto named = writtenNames_.find(it->second);
      if (named == writtenNames_.end() || named->second.order >= order) continue;
      if (latest == nullptr || named->second.order > latest->order) latest = &named->second;
    }
    if (latest == nullptr || !DestIgnoresCase()) return std::nullopt;
    return latest->source;
  }

  bool DestIgnoresCase() const {
    if (!destIgnoresCase_) destIgnoresCase_ = IgnoresCase(engine_.DestPath());
    return destIgnoresCase_.value_or(false);
  }

  const ConvertOptions& options_;
  ConsoleReport& report_;
  ProgressBar* bar_;
  WrittenDigests digests_;
  ConversionEngine engine_;
  std::vector<WrittenFile> readBack_;
  // Files of the run not yet reported, in its order.
  std::deque<Pending> pending_;
  std::string folderKey_;  // of the folder being converted
  // The files handed to the engine, by their folder's key and their name.
  std::set<std::pair<std::string, std::string>> seen_;
  std::uint64_t handedOver_ = 0;
  std::map<Identity, fs::path> written_;
  std::map<std::string, Written> writtenNames_;
  // The destination names written, by their spelling in lower case.
  std::multimap<std::string, std::string> spellings_;
  // Whether the destination folder ignores case, once that can be told.
  mutable std::optional<bool> destIgnoresCase_;
  // Counted here from the files reported, so that a run that an error
  // ended does not count the file it ended on.
  int songs_ = 0;
  int presets_ = 0;
  int failed_ = 0;
  int skipped_ = 0;
  int replaced_ = 0;
};

int ExitStatus(const RunSummary& summary) {
  if (summary.signal != 0) return SignalStop::ExitStatus(summary.signal);
  if (summary.error) return kExitError;
  return summary.failed > 0 || summary.notVerified > 0 ? kExitSomeFailed : kExitConverted;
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
  bool anything = false;  // a SOURCE holds preset or song files: DEST is needed
  try {
    for (const fs::path& arg : options.sources) {
      if (auto refusal = CheckSource(arg, options.media, sources, report)) {
        report.Error(refusal->message);
        return kExitError;
      }
    }
    anything = std::any_of(sources.begin(), sources.end(), [](const Source& s) { return s.anything; });
    if (auto refusal = CheckDest(options, anything, destFolder, report)) {
      report.Error(refusal->message);
      return kExitError;
    }
  } catch (const std::exception& error) {  // a medium that cannot be listed or written
    report.Error(DescribeError(error));
    return kExitError;
  }
  // Files from several folders are named by their paths.
  std::set<fs::path> folders;
  for (const Source& source : sources) folders.insert(source.folder);
  report.NameSourcesByPath(folders.size() > 1);
  if (options.check) {
    std::vector<CheckedSource> checked;
    for (const Source& source : sources) checked.push_back({source.folder, source.file});
    try {
      return CheckDestination(checked, destFolder, report);
    } catch (const ReportWriteError& error) {
      report.Error(error.what());
      return kExitError;
    }
  }

  // With nothing to convert, DEST was not created, and there is no run
  // unless it is there already: a run into it still removes what runs
  // ended by force left behind.
  std::error_code noFolder;
  const bool runs = anything || fs::is_directory(SystemPathOf(destFolder), noFolder);
  Converter converter(options, report, bar ? &*bar : nullptr);
  try {
    if (runs) converter.SetDest(destFolder);
  } catch (const std::exception& error) {
    report.Error(DescribeError(error));
    return kExitError;
  }
  std::optional<std::string> ended;
  bool stopped = false;
  try {
    // A signal from here on stops the run going, or the next one.
    std::optional<SignalStop::DuringRun> signals;
    if (console.stop != nullptr) signals.emplace(*console.stop, converter.Engine());
    // Files given one by one share a run while they come from one folder.
    for (std::size_t i = 0; runs && i < sources.size();) {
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
    report.ReportLost(error, converter.Summary(), false);
    return kExitError;
  } catch (const RunStopped&) {
    // What was committed stays, and is what the summary counts.
    if (bar) bar->Finish();
    stopped = true;
  } catch (const std::exception& error) {
    // A file error or an entry without a destination name ends the run; the
    // files reported so far stay converted.
    if (bar) bar->Finish();
    ended = DescribeError(error);
  }
  RunSummary summary = converter.Summary();
  summary.error = ended;
  summary.stoppedEarly = stopped;
  if (console.stop != nullptr) summary.signal = console.stop->Signal();
  // What was written and committed is read back once it is all on the
  // medium; not after a signal, which asked the command to end.
  if (options.verify && runs && !stopped && summary.signal == 0) {
    try {
      VerifyWritten(converter.ReadBack(), destFolder, report, summary);
    } catch (const ReportWriteError& error) {
      report.ReportLost(error, summary, false);
      return kExitError;
    }
  } else if (options.verify) {
    summary.verify = true;
  }
  summary.exitStatus = ExitStatus(summary);
  try {
    report.Summary(summary);
  } catch (const ReportWriteError& error) {
    report.ReportLost(error, summary, true);
    return kExitError;
  }
  return summary.exitStatus;
}

}  // namespace k2n::cli
