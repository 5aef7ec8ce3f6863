// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "run/conversion_engine.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "run/file_conversion.h"
#include "run/listing.h"
#include "run/pipeline.h"
#include "run/stop_flag.h"
#include "run/tuning.h"
#include "storage/batch.h"
#include "storage/native_file_system.h"
#include "storage/releaser.h"

namespace k2n {
namespace fs = std::filesystem;

namespace {

#ifdef K2N_NO_THREADS
constexpr bool kThreads = false;  // every file is converted on the calling thread
#else
constexpr bool kThreads = true;
#endif
// The most replaced files waiting to be closed behind the run.
constexpr std::size_t kMostReleased = 128;
// Handles a run holds besides its pending files and the replaced files
// being freed: the standard streams, both folders and a listing, the
// sources being read on two threads, a replaced file across its rename,
// a file named like a source being looked at, and what the front end and
// its libraries hold.
constexpr std::size_t kHandlesAside = 24;

// What each of the batch, the files converted ahead and the replaced files
// being freed may hold of the process's open-file limit.
std::size_t HandleShare() {
  const std::size_t limit = OpenFileLimit();
  return limit > kHandlesAside ? (limit - kHandlesAside) / 3 : 0;
}

Tuning FitToOpenFiles(Tuning tuning, const EngineOptions& options) {
  if (options.oneByOne) {
    tuning.batchFiles = 1;
    tuning.filesAhead = 0;
  }
  const std::size_t share = HandleShare();
  tuning.batchFiles = std::clamp<std::size_t>(tuning.batchFiles, 1, std::max<std::size_t>(share, 1));
  tuning.filesAhead = std::min(tuning.filesAhead, share);
  if (!kThreads) tuning.filesAhead = 0;
  return tuning;
}

// What a conversion that failed lacked, if it may be tried once more after
// what the run holds is let go: space (that of replaced files being freed
// and of files converted ahead) or file handles (those of the batch too).
enum class Shortage { None, Space, Handles };

Shortage ShortageOf(const std::exception_ptr& error) {
  if (!error) return Shortage::None;
  try {
    std::rethrow_exception(error);
  } catch (const FileError& e) {
    if (e.Kind() == FileErrorKind::DiskFull) return Shortage::Space;
    if (OutOfHandles(e.SystemError())) return Shortage::Handles;
    return Shortage::None;
  } catch (...) {
    return Shortage::None;
  }
}

bool Stopped(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ConversionStopped&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Points the engine's progress receiver at `progress` for a while.
class ProgressScope {
 public:
  ProgressScope(ConversionProgress*& current, ConversionProgress& progress)
      : current_(current), outer_(std::exchange(current, &progress)) {}
  ~ProgressScope() { current_ = outer_; }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  ConversionProgress*& current_;
  ConversionProgress* outer_;
};

}  // namespace

DestinationGoneError::DestinationGoneError(fs::path path)
    : FileError(FileErrorKind::Sync, std::move(path), std::make_error_code(std::errc::no_such_device)) {}

RunStopped::RunStopped() : std::runtime_error("the run was stopped") {}

// The state of the engine: its settings, the folders and batch of the run
// under way, and its counts.
class ConversionEngine::Impl : private BatchEvents {
 public:
  Impl(UserMessages& messages, EngineOptions options, const Tuning& tuning)
      : messages_(messages),
        options_(options),
        tuning_(FitToOpenFiles(tuning, options)),
        fileSystem_(options.fileSystem != nullptr ? *options.fileSystem : native_),
        releaser_(fileSystem_.ManyThreads(),
                  std::min(kMostReleased, std::max<std::size_t>(HandleShare(), 1))) {
    settings_.dryRun = options.dryRun;
    settings_.wholeSongRead = tuning_.wholeSongRead;
    settings_.stop = &stop_;
    settings_.hiddenFiles = &hiddenFiles_;
    settings_.digests = options.digests;
  }
  ~Impl() override { CloseFolders(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Outside a run, one file is converted with folders opened for it alone
  // and committed at once.
  class FolderScope {
   public:
    explicit FolderScope(Impl& impl) : impl_(impl), own_(!impl.folders_) {
      if (own_) impl.OpenFolders();
    }
    ~FolderScope() {
      if (own_) impl_.CloseFolders();
    }
    FolderScope(const FolderScope&) = delete;
    FolderScope& operator=(const FolderScope&) = delete;
    void Commit() {
      if (own_) impl_.CommitBatch();
    }

   private:
    Impl& impl_;
    bool own_;
  };

  const RunFolders& OpenFolders() {
    CloseFolders();
    folders_ = std::make_unique<RunFolders>();
    RunFolders& folders = *folders_;
    if (Result<Folder> source = Folder::Open(fileSystem_, settings_.sourcePath)) {
      folders.source = std::move(*source);
    } else {
      folders.sourceError = source.Error();
    }
    if (heldDest_ != nullptr) {
      folders.dest = heldDest_;
    } else if (Result<Folder> dest = Folder::Open(fileSystem_, settings_.destPath)) {
      folders.dest = std::make_shared<const Folder>(std::move(*dest));
    } else {
      folders.dest = std::make_shared<const Folder>();
      folders.destError = dest.Error();
    }
    folders.holdReplaced = !folders.dest->IsOpen() || !folders.dest->KeepsReplacedWhileOpen();
    converter_.emplace(settings_, folders);
    return folders;
  }

  void CloseFolders() noexcept {
    // Work ahead, then the batch: before the folder their files are in.
    pipeline_.reset();
    batch_.clear();
    reports_.clear();
    batchBytes_ = 0;
    // Replaced files are freed by the time the run is over.
    releaser_.Drain();
    converter_.reset();
    folders_.reset();
  }

  // Raises DestinationGoneError when the destination path no longer names
  // the folder the run writes into.
  void CheckDestinationInPlace() const {
    if (settings_.dryRun || !folders_ || !folders_->dest->IsOpen()) return;
    const Folder& dest = *folders_->dest;
    const Result<NodeStatus> written = dest.Status();
    if (!written) throw FileError(FileErrorKind::Open, settings_.destPath, written.Error());
    const Result<Folder> named = Folder::Open(fileSystem_, settings_.destPath);
    const Result<NodeStatus> now = named ? named->Status() : named.Error();
    const bool gone = now ? !now->SameFile(*written)
                          : now.Error() == std::errc::no_such_file_or_directory ||
                                now.Error() == std::errc::not_a_directory;
    if (gone) throw DestinationGoneError(settings_.destPath);
    if (!now) throw FileError(FileErrorKind::Open, settings_.destPath, now.Error());
  }

  void StartPipeline(std::span<const std::string> names) {
    pipeline_.reset();
    if (tuning_.filesAhead > 0) {
      pipeline_ = std::make_unique<Pipeline>(*converter_, underWay_, names,
                                             PipelineSize{tuning_.workers, tuning_.filesAhead});
    }
  }

  EntryKind ConvertEntry(std::string_view name, ConversionProgress& progress) {
    if (stop_.Requested()) throw RunStopped();
    const EntryKind kind = KindOfEntry(name);
    const ProgressScope scope(progress_, progress);
    // The count is raised before the conversion, which takes it back when
    // the file cannot be converted.
    if (kind == EntryKind::Preset) {
      ++presetsConverted_;
      ConvertFile(FileKind::Preset, name);
    } else if (kind == EntryKind::Song) {
      ++songsConverted_;
      ConvertFile(FileKind::Song, name);
    }
    return kind;
  }

  void ConvertFile(FileKind kind, std::string_view name) {
    FolderScope scope(*this);
    Outcome outcome = Take(kind, name);
    if (const Shortage shortage = ShortageOf(outcome.error); shortage != Shortage::None) {
      // The space or handles of replaced files still being released, or of
      // files converted ahead, may be what was missing: once they are free,
      // the file is converted once more, here (both arise before the file
      // joins the batch). Whether it is depends on whether files were
      // replaced or converted ahead at all, not on how far the threads came.
      // Handles held by the batch are let go as it is committed: after that
      // the file is always tried once more.
      const bool ahead = pipeline_ != nullptr;
      if (ahead) pipeline_->Rewind();
      bool again = releaser_.Drain() || ahead;
      if (shortage == Shortage::Handles) {
        CommitBatch();
        again = true;
      }
      if (again) outcome = ConvertAwaited(kind, name);
    }
    Apply(std::move(outcome));
    scope.Commit();
  }

  // Counts, reports and batches what a conversion came to, in run order.
  void Apply(Outcome outcome) {
    if (outcome.error) {
      if (Stopped(outcome.error)) {
        Uncount(outcome.kind);
        throw RunStopped();
      }
      std::rethrow_exception(outcome.error);
    }
    if (!outcome.converted) return Fail(outcome.kind, outcome.message);
    Converted& converted = *outcome.converted;
    if (settings_.dryRun) {
      if (progress_ != nullptr) progress_->OnFileConverted(converted.report);
      return;
    }
    batchBytes_ += converted.report.bytesWritten;
    batch_.push_back(std::move(converted.pending));
    reports_.push_back(std::move(converted.report));
    if (batch_.size() >= tuning_.batchFiles || batchBytes_ >= kBatchBytes) CommitBatch();
  }

  // Commits the converted files waiting in the batch, in their order.
  void CommitBatch() {
    if (batch_.empty()) return;
    committing_ = std::exchange(reports_, {});
    batchBytes_ = 0;
    const BatchTarget target{*folders_->dest, folders_->holdReplaced, workspace_.names, releaser_};
    k2n::CommitBatch(target, std::exchange(batch_, {}), *this);
  }

  // Commits what can be committed when an error is ending the run.
  void CommitBeforeError() noexcept {
    // The error already travelling is the one to report; one from this
    // commit would be its consequence on the same medium, and the files it
    // concerns have given their counts back.
    try {
      CommitBatch();
    } catch (const std::exception&) {
      batch_.clear();
      reports_.clear();
    }
  }

  // Discards the batch of a run that was stopped: its files give their
  // counts back, and their hidden files go with them.
  void DiscardBatch() noexcept {
    for (const FileReport& report : reports_) Uncount(report.kind);
    batch_.clear();
    reports_.clear();
    batchBytes_ = 0;
  }

  void Uncount(FileKind kind) {
    if (kind == FileKind::Preset) {
      --presetsConverted_;
    } else {
      --songsConverted_;
    }
  }

  void Fail(FileKind kind, const FileMessage& message) {
    Uncount(kind);
    messages_.ShowFileMessage(message);
  }

  UserMessages& messages_;
  // The named hidden files of the conversions under way: before the pending
  // files that register in it.
  HiddenFiles hiddenFiles_;
  EngineOptions options_;
  Tuning tuning_;
  NativeFileSystem native_;
  FileSystem& fileSystem_;
  ConversionProgress* progress_ = nullptr;  // during ConvertEntry and a run's commits
  ConversionSettings settings_;
  StopFlag stop_;
  // The destination held open across runs, if one is.
  std::shared_ptr<const Folder> heldDest_;
  int songsConverted_ = 0;
  int presetsConverted_ = 0;

 private:
  // The outcome of a file the run waits for: converted ahead, or here.
  Outcome Take(FileKind kind, std::string_view name) {
    if (pipeline_) {
      if (std::optional<Outcome> outcome = pipeline_->Take(name)) return std::move(*outcome);
    }
    return ConvertAwaited(kind, name);
  }

  // Converts on the calling thread a file that the run waits for.
  Outcome ConvertAwaited(FileKind kind, std::string_view name) {
    underWay_.Await(&ownProgress_);
    workspace_.progress = &ownProgress_;
    Outcome outcome = converter_->Convert(workspace_, kind, name);
    underWay_.Await(nullptr);
    return outcome;
  }

  void Refused(std::size_t index, const std::error_code& error) override {
    const FileReport& report = committing_[index];
    Fail(report.kind, MessageOfFailedFile(report.kind, FileProblem::NameRefused, report.destination, error));
  }
  void Lost(std::size_t index) override { Uncount(committing_[index].kind); }
  void Committed(std::size_t index) override {
    if (progress_ != nullptr) progress_->OnFileConverted(committing_[index]);
  }

  // The folders of the run, or of the one file converted outside a run,
  // and the converter that reads and writes through them.
  std::unique_ptr<RunFolders> folders_;
  std::optional<FileConverter> converter_;
  // The batch waiting for its names, and the reports of its files; those
  // of the batch being committed.
  std::vector<BatchFile> batch_;
  std::vector<FileReport> reports_;
  std::vector<FileReport> committing_;
  std::uint64_t batchBytes_ = 0;
  // The calling thread's buffers and names.
  Workspace workspace_;

 public:
  // The file the run waits for, and the slot of one the calling thread
  // converts outside the work ahead.
  FileUnderWay underWay_;

 private:
  ProgressSlot ownProgress_;
  // The conversions ahead of the run, while a run has them.
  std::unique_ptr<Pipeline> pipeline_;
  // Closes the replaced files of the run; before the folders, which its
  // files do not need, and after the file system, which they do.
  Releaser releaser_;

  friend class ConversionEngine;
};

ConversionEngine::ConversionEngine(UserMessages& messages, EngineOptions options)
    : ConversionEngine(messages, options, Tuning{}) {}

ConversionEngine::ConversionEngine(UserMessages& messages, EngineOptions options, const Tuning& tuning)
    : impl_(std::make_unique<Impl>(messages, options, tuning)) {}

ConversionEngine::~ConversionEngine() = default;

void ConversionEngine::SetSourcePath(fs::path folder) {
  impl_->settings_.sourcePath = std::move(folder);
}

void ConversionEngine::SetDestPath(fs::path folder) {
  impl_->heldDest_.reset();
  impl_->settings_.destPath = std::move(folder);
}

const fs::path& ConversionEngine::SourcePath() const {
  return impl_->settings_.sourcePath;
}

const fs::path& ConversionEngine::DestPath() const {
  return impl_->settings_.destPath;
}

void ConversionEngine::HoldDestination() {
  Result<Folder> dest = Folder::Open(impl_->fileSystem_, impl_->settings_.destPath);
  if (!dest) throw FileError(FileErrorKind::Open, impl_->settings_.destPath, dest.Error());
  impl_->heldDest_ = std::make_shared<const Folder>(std::move(*dest));
}

void ConversionEngine::ReleaseDestination() {
  impl_->heldDest_.reset();
}

void ConversionEngine::RequestStop() noexcept {
  impl_->stop_.Request();
}

void ConversionEngine::RemoveHiddenFilesNow() noexcept {
  impl_->hiddenFiles_.RemoveNow();
}

std::optional<FileProgress> ConversionEngine::ProgressOfFileUnderWay() const {
  return impl_->underWay_.Progress();
}

int ConversionEngine::SongsConverted() const {
  return impl_->songsConverted_;
}

int ConversionEngine::PresetsConverted() const {
  return impl_->presetsConverted_;
}

void ConversionEngine::ResetCounters() {
  impl_->songsConverted_ = 0;
  impl_->presetsConverted_ = 0;
}

void ConversionEngine::RunConversion(ConversionProgress& progress) {
  Run run(*this, progress);
  const std::size_t entries = run.Listing().size();
  for (std::size_t i = 0; i < entries; ++i) {
    progress.OnEntryStarting(static_cast<int>(i));
    run.Convert(run.Listing()[i]);
  }
  run.Finish();
}

EntryKind ConversionEngine::ConvertEntry(std::string_view name, ConversionProgress& progress) {
  return impl_->ConvertEntry(name, progress);
}

ConversionEngine::Run::Run(ConversionEngine& engine, ConversionProgress& progress)
    : engine_(engine), progress_(progress), outerProgress_(engine.impl_->progress_) {
  Impl& impl = *engine.impl_;
  const RunFolders& folders = impl.OpenFolders();
  try {
    if (folders.sourceError)
      throw FileError(FileErrorKind::List, impl.settings_.sourcePath, folders.sourceError);
    // A destination that cannot be opened fails every file alike: it ends
    // the run at once (a dry run writes nothing and needs none).
    if (!impl.settings_.dryRun && !folders.dest->IsOpen()) {
      throw FileError(FileErrorKind::Open, impl.settings_.destPath, folders.destError);
    }
    listing_ = ListFolder(folders.source);
    if (!impl.settings_.dryRun) RemoveStaleTemporaries(*folders.dest);
  } catch (...) {
    impl.CloseFolders();
    impl.stop_.Clear();
    throw;
  }
  impl.progress_ = &progress;
  progress.OnRunStarted(static_cast<int>(listing_.size()));
}

ConversionEngine::Run::~Run() {
  Impl& impl = *engine_.impl_;
  impl.pipeline_.reset();  // what was converted ahead of an error is discarded
  if (impl.stop_.Requested()) {
    impl.DiscardBatch();
  } else if (!finished_) {
    impl.CommitBeforeError();
  }
  impl.CloseFolders();
  impl.progress_ = outerProgress_;
  impl.stop_.Clear();
}

void ConversionEngine::Run::Plan(std::span<const std::string> names) {
  planned_ = true;
  engine_.impl_->StartPipeline(names);
}

void ConversionEngine::Run::PlanUnplanned() {
  if (planned_) return;
  // Only what is converted: a folder of many other files makes no copy of
  // their names.
  std::vector<std::string> files;
  for (const ListingEntry& entry : listing_) {
    if (KindOfEntry(entry) != EntryKind::Other) files.push_back(entry.name);
  }
  Plan(files);
}

EntryKind ConversionEngine::Run::Convert(std::string_view name) {
  PlanUnplanned();
  return engine_.ConvertEntry(name, progress_);
}

EntryKind ConversionEngine::Run::Convert(const ListingEntry& entry) {
  PlanUnplanned();
  return entry.IsFile() ? engine_.ConvertEntry(entry.name, progress_) : EntryKind::Other;
}

void ConversionEngine::Run::Finish() {
  Impl& impl = *engine_.impl_;
  impl.pipeline_.reset();  // work ahead on entries not asked for
  if (impl.stop_.Requested()) throw RunStopped();
  impl.CommitBatch();
  impl.releaser_.Drain();
  impl.CheckDestinationInPlace();
  if (impl.stop_.Requested()) throw RunStopped();
  finished_ = true;
  progress_.OnRunFinished(std::to_string(impl.songsConverted_), std::to_string(impl.presetsConverted_));
}

}  // namespace k2n
