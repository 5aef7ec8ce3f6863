// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The conversion engine: converts the preset (*.tpg) and song (*.tmr) files
// of a source folder into version-4 files in a destination folder. It knows
// nothing of windows or terminals; it reports through ConversionProgress and
// UserMessages, which its front ends implement.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "format/formats.h"
#include "run/file_progress.h"
#include "run/messages.h"
#include "run/progress.h"
#include "storage/file.h"
#include "storage/native_file_system.h"
#include "storage/pending_file.h"
#include "storage/releaser.h"

namespace k2n {

// The destination name of a source name: its first character and the one
// after its first "." become N (ab12.tpg gives Nb12.Npg). Raises
// std::invalid_argument for a name with no "." after its first character or
// with "." as its last.
std::string MakeDestinationName(std::string_view name);

// Raised by a conversion, and so by a run, for an entry from which no
// destination name can be made; carries the entry's path.
class DestinationNameError : public std::invalid_argument {
 public:
  explicit DestinationNameError(std::filesystem::path path);
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Raised by a run whose destination path no longer names the folder it
// wrote into: the medium was unmounted (or the folder moved) during the
// run, and what it wrote there is out of reach. A FileError of the medium
// (Sync, "No such device") for faces that know no more.
class DestinationGoneError : public FileError {
 public:
  explicit DestinationGoneError(std::filesystem::path path);
};

// Raised by a run that was asked to stop (RequestStop): the files it had
// committed stay, are counted and were reported; the rest was discarded.
class RunStopped : public std::runtime_error {
 public:
  RunStopped();
};

enum class EntryKind { Other, Preset, Song };

// Which converter an entry of a listing goes to, by its last three
// characters ("tpg", "tmr", without regard to case).
EntryKind KindOfEntry(std::string_view name);

// Converted files are committed in batches of at most this many files or
// bytes: write-out starts as each is written, one barrier per batch puts
// their data on the medium, then they get their names in the run's order,
// and a second barrier puts the names there. Where the process may hold few
// files open, batches, files converted ahead and replaced files being freed
// are made smaller, each to a third of what the limit leaves.
inline constexpr std::size_t kBatchFiles = 256;
inline constexpr std::uint64_t kBatchBytes = 64ULL << 20;

// A song up to this length is read in one read, converted in memory and
// written in one write; a longer one streams in pieces, so that memory stays
// bounded however long it is.
inline constexpr std::uint64_t kWholeSongRead = 1ULL << 20;

// While the run commits and reports files in its order, a second thread
// converts the entries after them, and so does the calling thread while it
// waits for that thread: at most this many files ahead (a batch's worth, so
// that converting goes on through a batch's syncs), and no new one once the
// files converted ahead hold this many bytes.
inline constexpr std::size_t kFilesAhead = 256;
inline constexpr std::uint64_t kBytesAhead = 64ULL << 20;

struct EngineOptions {
  bool dryRun = false;  // convert in memory, write nothing
  // The machine's own when none is given. Files are converted ahead on a
  // thread of the engine's: one given here must take calls from two threads
  // unless filesAhead is 0. (The files it replaces are closed at once, not
  // on the threads that free the machine's own.)
  FileSystem* fileSystem = nullptr;
  // The most files a batch holds: 1 commits every file as soon as it is
  // converted (where a sync costs little and files are to appear one by one).
  std::size_t batchFiles = kBatchFiles;
  // The longest song read whole (0 streams every song in pieces).
  std::uint64_t wholeSongRead = kWholeSongRead;
  // The most files converted ahead on a second thread (0: every file is
  // converted on the calling thread, as in a build without threads). What a
  // run reports, writes and counts is the same either way.
  std::size_t filesAhead = kFilesAhead;
  // false leaves out every write-out and sync, to measure the engine alone:
  // what a run writes is then not known to be on the medium when it ends.
  // For benchmarks only.
  bool durable = true;
};

class ConversionEngine {
 public:
  explicit ConversionEngine(UserMessages& messages, EngineOptions options = {});
  ~ConversionEngine();
  ConversionEngine(const ConversionEngine&) = delete;
  ConversionEngine& operator=(const ConversionEngine&) = delete;

  void SetSourcePath(std::filesystem::path folder) { sourcePath_ = std::move(folder); }
  // A new destination path lets go of a destination held.
  void SetDestPath(std::filesystem::path folder) {
    heldDest_.reset();
    destPath_ = std::move(folder);
  }
  const std::filesystem::path& SourcePath() const { return sourcePath_; }
  const std::filesystem::path& DestPath() const { return destPath_; }

  // Opens the destination folder now and keeps it open: every run and
  // conversion until SetDestPath or ReleaseDestination writes through this
  // one handle, so that a medium that goes away between them fails them
  // rather than letting them write into whatever its path names then.
  // Raises FileError (Open) when the folder cannot be opened.
  void HoldDestination();
  void ReleaseDestination() { heldDest_.reset(); }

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
  void RunConversion(ConversionProgress& progress);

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

    const std::vector<std::string>& Listing() const { return listing_; }
    // The entries the caller means to convert, in order (by default the
    // whole listing): they are converted ahead while earlier ones are
    // committed. Work ahead on an entry that the caller passes over is
    // discarded; an entry outside the plan is converted when asked for.
    void Plan(std::span<const std::string> names);
    EntryKind Convert(std::string_view name);
    void Finish();

   private:
    ConversionEngine& engine_;
    ConversionProgress& progress_;
    ConversionProgress* outerProgress_;
    std::vector<std::string> listing_;
    bool planned_ = false;
    bool finished_ = false;
  };

  // Asks the run going now, or else the next one, to stop, from any thread:
  // before its next entry, or a long song between two of its pieces. The
  // file under way and those converted ahead are discarded, those converted
  // before it are committed and reported, and the run raises RunStopped
  // instead of giving OnRunFinished; the counts then say what is on the
  // medium.
  void RequestStop() noexcept { stopRequested_.store(true); }
  // Removes the named hidden files of the conversions under way, from any
  // thread, for a process that ends right after without finishing them.
  void RemoveHiddenFilesNow() noexcept { hiddenFiles_.RemoveNow(); }

  // Counts and converts one entry of the source folder as a run does;
  // answers which converter it went to. Outside a run the file is committed
  // before this returns.
  EntryKind ConvertEntry(std::string_view name, ConversionProgress& progress);

  // Convert one file of the source folder. A file that cannot be converted
  // is reported to UserMessages and its count taken back.
  void ConvertPresetFile(std::string_view name);
  void ConvertSongFile(std::string_view name);

  // Of the file the run waits for now, the source bytes read so far and its
  // length: a face's timer may ask from any thread, so that its bar moves
  // within a long file. Nothing while no file is under way.
  std::optional<FileProgress> ProgressOfFileUnderWay() const { return underWay_.Progress(); }

  int SongsConverted() const { return songsConverted_; }
  int PresetsConverted() const { return presetsConverted_; }
  const std::string& SongCountText() const { return songCountText_; }
  const std::string& PresetCountText() const { return presetCountText_; }
  // The start state: both counters 0.
  void ResetCounters();
  // Whether the file converted last had the older layout.
  bool LegacySource() const { return legacySource_; }

 private:
  struct Anchors;
  struct Converted;
  struct Workspace;
  struct Outcome;
  class AnchorScope;
  class Ahead;

  Anchors& OpenAnchors();
  void CloseAnchors() noexcept;
  void ConvertFile(FileKind kind, std::string_view name);
  // Converts one file into a pending one, on any thread: reads nothing of
  // the engine but its settings and folders, and changes nothing of it.
  Outcome ConvertAnchored(Workspace& workspace, FileKind kind, std::string_view name) const noexcept;
  Outcome ConvertOrRaise(Workspace& workspace, FileKind kind, std::string_view name) const;
  // Converts on the calling thread a file that the run waits for.
  Outcome ConvertAwaited(Workspace& workspace, FileKind kind, std::string_view name) const noexcept;
  // Counts, reports and batches what a conversion came to, in run order.
  void Apply(Outcome outcome);
  // Raises DestinationGoneError when the destination path no longer names
  // the folder the run writes into.
  void CheckDestinationInPlace() const;
  void Fail(FileKind kind, const FileMessage& message);
  void Uncount(FileKind kind);
  // Commits the converted files waiting in the batch, in their order.
  void CommitBatch();
  // Commits what can be committed when an error is ending the run.
  void CommitBeforeError() noexcept;
  // Ends the run that was asked to stop: discards the work ahead, commits
  // the batch and raises RunStopped.
  [[noreturn]] void StopRun();

  UserMessages& messages_;
  EngineOptions options_;
  std::atomic<bool> stopRequested_{false};
  // The named hidden files of the conversions under way: before the files
  // that register in it.
  mutable HiddenFiles hiddenFiles_;
  NativeFileSystem native_;
  FileSystem& fileSystem_;
  ConversionProgress* progress_ = nullptr;  // during ConvertEntry and a run's commits

  std::filesystem::path sourcePath_;
  std::filesystem::path destPath_;
  // The destination held open across runs, if one is.
  std::shared_ptr<const Folder> heldDest_;
  bool legacySource_ = false;
  int songsConverted_ = 0;
  int presetsConverted_ = 0;
  // The folders of the run, or of the one file converted outside a run.
  std::unique_ptr<Anchors> anchors_;
  std::vector<Converted> batch_;
  std::uint64_t batchBytes_ = 0;
  // The calling thread's buffers and names.
  std::unique_ptr<Workspace> workspace_;
  // The file the run waits for, and the slot of one the calling thread
  // converts outside the work ahead.
  mutable FileUnderWay underWay_;
  mutable ProgressSlot ownProgress_;
  // The conversions ahead of the run, while a run has them.
  std::unique_ptr<Ahead> ahead_;
  // Closes the replaced files of the run; before the folders, which its
  // files do not need, and after the file system, which they do.
  Releaser releaser_;

  std::string songCountText_ = "0";
  std::string presetCountText_ = "0";
};

}  // namespace k2n
