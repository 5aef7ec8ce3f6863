// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The conversion engine: converts the preset (*.tpg) and song (*.tmr) files
// of a source folder into version-4 files in a destination folder. It knows
// nothing of windows or terminals; it reports through ConversionProgress and
// UserMessages, which its front ends implement.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "run/file_progress.h"
#include "run/listing.h"
#include "run/messages.h"
#include "run/naming.h"
#include "run/progress.h"
#include "storage/file_system.h"

namespace k2n {

// Raised by a run whose destination path no longer names the folder it
// wrote into: the medium was unmounted (or the folder moved) during the
// run, and what it wrote there is out of reach. A FileError of the medium
// (Sync, "No such device") for faces that know no more.
class DestinationGoneError : public FileError {
 public:
  explicit DestinationGoneError(std::filesystem::path path);
};

// Raised by a run that was asked to stop (ConversionEngine::RequestStop)
// instead of OnRunFinished. What it had committed stays on the medium and
// counted; nothing else of it is left there.
class RunStopped : public std::runtime_error {
 public:
  RunStopped();
};

struct EngineOptions {
  bool dryRun = false;  // convert in memory, write nothing
  // The machine's own when none is given. Files are converted ahead on a
  // thread of the engine's: one given here must take calls from two
  // threads. (The files it replaces are closed at once unless it says that
  // it takes calls from many threads, as the machine's own does.)
  FileSystem* fileSystem = nullptr;
  // Commits every file as soon as it is converted, and converts none ahead
  // (where a sync costs little and files are to appear one by one).
  bool oneByOne = false;
  // Digests every file written, for reading it back after the run
  // (FileReport::digest); nothing is digested when none is given.
  const DigestMaker* digests = nullptr;
};

// The sizes a run works with; tests set them (run/tuning.h).
struct Tuning;

class ConversionEngine {
 public:
  explicit ConversionEngine(UserMessages& messages, EngineOptions options = {});
  ConversionEngine(UserMessages& messages, EngineOptions options, const Tuning& tuning);
  ~ConversionEngine();
  ConversionEngine(const ConversionEngine&) = delete;
  ConversionEngine& operator=(const ConversionEngine&) = delete;

  void SetSourcePath(std::filesystem::path folder);
  // A new destination path lets go of a destination held.
  void SetDestPath(std::filesystem::path folder);
  const std::filesystem::path& SourcePath() const;
  const std::filesystem::path& DestPath() const;

  // Opens the destination folder now and keeps it open: every run and
  // conversion until SetDestPath or ReleaseDestination writes through this
  // one handle, so that a medium that goes away between them fails them
  // rather than letting them write into whatever its path names then.
  // Raises FileError (Open) when the folder cannot be opened.
  void HoldDestination();
  void ReleaseDestination();

  // Opens the source and destination folders once, removes the hidden files
  // that runs ended by force left in the destination, lists the source and
  // converts every preset and song file of it into the destination folder,
  // in the listing's order. OnRunFinished comes only once everything written
  // is on the medium, and the destination path still names the folder
  // written into (else DestinationGoneError).
  //
  // A file error or an entry without a destination name ends the run: it is
  // raised to the caller and OnRunFinished is not given. So does a
  // destination that cannot be written at all: a folder that cannot be
  // opened, a read-only medium, a folder in which we may not create files
  // (FileError Write, naming the folder); and running out of file handles.
  // Every file before it is committed, none after it; the entry being
  // converted keeps its count, files that were converted but could not be
  // committed give theirs back.
  //
  // A stop requested during the run ends it with RunStopped: files not yet
  // committed are discarded (the entry being converted included) and give
  // their counts back.
  void RunConversion(ConversionProgress& progress);

  // Asks the run under way to stop, from any thread (a signal's thread, a
  // window's button, a progress notification): a long song stops between
  // two pieces, and the run raises RunStopped from RunConversion, or from
  // Run::Convert or Run::Finish. A stop asked for while no run is under way
  // stops the next run at its first entry. Every run clears it as it ends.
  void RequestStop() noexcept;
  // Removes the named hidden files of the conversions under way, from any
  // thread, for a process that ends right after without finishing them (a
  // second signal); no hidden file is made after it.
  void RemoveHiddenFilesNow() noexcept;

  // A run that its caller steps through, for faces that choose the entries
  // or act between them. Made, it has opened both folders, removed the
  // leftovers, listed the source and given OnRunStarted; Convert counts and
  // converts one entry of the source folder into the run's batch (without
  // OnEntryStarting, which stays the caller's); Finish commits what waits
  // and gives OnRunFinished. Destroyed unfinished, as when an error ends the
  // run, it commits what it can, as RunConversion does, and closes the
  // folders. One run at a time, and no other conversion meanwhile.
  class Run {
   public:
    Run(ConversionEngine& engine, ConversionProgress& progress);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    const std::vector<ListingEntry>& Listing() const { return listing_; }
    // The entries the caller means to convert, in order (by default the
    // whole listing): they are converted ahead while earlier ones are
    // committed. Work ahead on an entry that the caller passes over is
    // discarded; an entry outside the plan is converted when asked for.
    void Plan(std::span<const std::string> names);
    EntryKind Convert(std::string_view name);
    // An entry of the listing: a folder or the parent converts nothing.
    EntryKind Convert(const ListingEntry& entry);
    // Plans the listing's files, unless the caller planned.
    void PlanUnplanned();
    void Finish();

   private:
    ConversionEngine& engine_;
    ConversionProgress& progress_;
    ConversionProgress* outerProgress_;
    std::vector<ListingEntry> listing_;
    bool planned_ = false;
    bool finished_ = false;
  };

  // Counts and converts one entry of the source folder as a run does;
  // answers which converter it went to. Outside a run the file is committed
  // before this returns.
  EntryKind ConvertEntry(std::string_view name, ConversionProgress& progress);

  // Of the file the run waits for now, the source bytes read so far and its
  // length: a face's timer may ask from any thread, so that its bar moves
  // within a long file. Nothing while no file is under way.
  std::optional<FileProgress> ProgressOfFileUnderWay() const;

  int SongsConverted() const;
  int PresetsConverted() const;
  // The start state: both counters 0.
  void ResetCounters();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace k2n
