// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "run/conversion_engine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "format/event_stream.h"
#include "run/listing.h"

namespace k2n {
namespace fs = std::filesystem;

namespace {

constexpr char kNewSeriesLetter = 'N';
constexpr std::string_view kPresetEnding = "tpg";
constexpr std::string_view kSongEnding = "tmr";
#ifdef K2N_NO_THREADS
constexpr bool kThreads = false;  // every file is converted on the calling thread
#else
constexpr bool kThreads = true;
#endif
// Pieces in which a song's event stream is read and converted.
constexpr std::size_t kStreamPiece = 256 * 1024;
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

EngineOptions FitToOpenFiles(EngineOptions options) {
  const std::size_t share = HandleShare();
  options.batchFiles = std::clamp<std::size_t>(options.batchFiles, 1, std::max<std::size_t>(share, 1));
  options.filesAhead = std::min(options.filesAhead, share);
  return options;
}

struct Texts {
  std::string_view noSource;
  std::string_view noDest;
  std::string_view incomplete;
};

constexpr Texts TextsFor(FileKind kind) {
  return kind == FileKind::Preset ? Texts{text::kNoSourcePreset, text::kNoDestPreset, text::kIncompletePreset}
                                  : Texts{text::kNoSourceSong, text::kNoDestSong, text::kIncompleteSong};
}

// Errors with which a file system refuses a name itself: characters it
// cannot store, a name too long, or bytes that are no valid encoding. Some
// FAT drivers answer "no such file" for a name they cannot store.
bool NameRefused(int error) {
  return error == EINVAL || error == ENAMETOOLONG || error == EILSEQ || error == ENOENT;
}

std::error_code SystemError(int error) {
  return error == 0 ? std::error_code() : std::error_code(error, std::generic_category());
}

// Why a destination is not to be replaced.
struct Refusal {
  int error = 0;
  std::string_view rule;
};

// Errors with which a destination folder refuses every file: a read-only
// medium, or a folder in which we may not create files.
bool FolderUnwritable(int error) {
  return error == EROFS || error == EACCES || error == EPERM;
}

// A destination that is not to be replaced: a folder, a device or the like,
// or a file we may not write.
std::optional<Refusal> DestinationRefused(const NodeStatus& existing) {
  switch (existing.type) {
    case NodeType::Missing:
    case NodeType::Link:  // the link itself is replaced; its target is never written
      return std::nullopt;
    case NodeType::Folder:
      return Refusal{EISDIR, {}};
    case NodeType::Other:
      return Refusal{0, text::kNotRegularFile};
    case NodeType::File:
      break;
  }
  if (existing.writable) return std::nullopt;
  return Refusal{0, text::kReadOnlyFile};
}

// Where converted bytes go: the destination file, or nowhere on a dry run.
class Output {
 public:
  explicit Output(File* file) : file_(file) {}
  void Write(Bytes bytes) {
    if (bytes.empty()) return;
    written_ += bytes.size();
    if (file_ != nullptr) file_->Write(bytes);
  }
  void CopyRestFrom(File& source, const std::function<void(std::uint64_t)>& copied) {
    written_ += source.CopyRestTo(*file_, copied);
  }
  std::uint64_t Written() const { return written_; }

 private:
  File* file_;
  std::uint64_t written_ = 0;
};

}  // namespace

// The length of the character at `at`: a whole UTF-8 sequence where one
// stands, else one byte, so that a name's first letter is replaced whole.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;  // not a continuation byte
  }
  return length;
}

std::string FileMessage::Reason() const {
  if (error) return error.message();
  return std::string(rule);
}

std::string MakeDestinationName(std::string_view name) {
  const auto fail = [&] {
    return std::invalid_argument("no destination name can be made from \"" + std::string(name) + "\"");
  };
  if (name.empty()) throw fail();
  std::string dest(1, kNewSeriesLetter);
  dest += name.substr(CharacterLength(name, 0));
  const auto dot = dest.find('.', 1);
  if (dot == std::string::npos || dot + 1 == dest.size()) throw fail();
  dest.replace(dot + 1, CharacterLength(dest, dot + 1), 1, kNewSeriesLetter);
  return dest;
}

DestinationGoneError::DestinationGoneError(fs::path path)
    : FileError(FileErrorKind::Sync, std::move(path), ENODEV) {}

RunStopped::RunStopped() : std::runtime_error("the run was stopped") {}

DestinationNameError::DestinationNameError(fs::path path)
    : std::invalid_argument("no destination name can be made from \"" + path.string() + "\""),
      path_(std::move(path)) {}

EntryKind KindOfEntry(std::string_view name) {
  if (EndsWithNoCase(name, kPresetEnding)) return EntryKind::Preset;
  if (EndsWithNoCase(name, kSongEnding)) return EntryKind::Song;
  return EntryKind::Other;
}

namespace {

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

// The folders of a run, opened once: every name is resolved through them.
struct ConversionEngine::Anchors {
  Folder source;
  std::shared_ptr<const Folder> dest;  // held across runs, or opened for this one
  int sourceError = 0;                 // why the folder could not be opened, if it could not
  int destError = 0;
  // Whether a replaced file may be held open across its rename: not where
  // the medium would then keep a hidden copy of it until it is closed.
  bool holdReplaced = true;
  // Whether the destination has unnamed files; cleared by whichever thread
  // finds out that it has not.
  mutable std::atomic<bool> unnamed{true};
};

// A converted file waiting in the batch for its name.
struct ConversionEngine::Converted {
  PendingFile file;
  FileReport report;
  bool replaces = false;  // a file of its name was there when it was converted
};

// The buffers and name generator of one converting thread, kept from file
// to file: the start of a source, the converted bytes waiting to be
// written, and a piece of a song's stream.
struct ConversionEngine::Workspace {
  std::vector<Byte> sourceHead;
  std::vector<Byte> converted;
  std::vector<Byte> piece;
  TemporaryNames names;
  // Set when what this thread converts will be discarded: a long song
  // stops between two pieces.
  const std::atomic<bool>* abandoned = nullptr;
  // Where the file being converted counts the source bytes read.
  ProgressSlot* progress = nullptr;

  bool Abandoned() const { return abandoned != nullptr && abandoned->load(std::memory_order_relaxed); }
};

// What converting one file came to. It is counted, reported and batched on
// the calling thread, in the run's order, whichever thread converted it.
struct ConversionEngine::Outcome {
  FileKind kind = FileKind::Preset;
  bool legacy = false;
  std::optional<Converted> converted;  // converted (and pending, unless a dry run),
  FileMessage message;                 // or not, for this reason,
  std::exception_ptr error;            // or the run ends here,
  bool stopped = false;                // or it was asked to stop meanwhile

  std::uint64_t Written() const { return converted ? converted->report.bytesWritten : 0; }
};

namespace {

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

// Whether `a` and `b` are the same name but for the case of ASCII letters.
bool SameNameButCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Whether the existing file at a destination name that marks a source may
// be replaced: only an earlier conversion's output, which says version 4,
// and never the source being read. On media that ignore case, the source
// may stand at the destination name under another case, and some (FUSE)
// give it another inode number under each: a file of the source's length
// that starts as the source does, at a name that differs from the source's
// only in case, is taken for the source too.
std::optional<Refusal> SourceLikeRefused(const Folder& dest, const std::string& destName,
                                         std::string_view sourceName, const NodeStatus& source,
                                         Bytes sourceHead) {
  int error = 0;
  File file = dest.OpenRead(destName, error);
  if (!file.IsOpen()) {
    if (error == ENOENT) return std::nullopt;  // gone, or a link to nothing: no source to lose
    if (OutOfHandles(error)) throw FileError(FileErrorKind::Open, dest.PathOf(destName), error);
    return Refusal{0, text::kNamedLikeSource};  // not a file we can read and judge
  }
  const NodeStatus existing = file.Status();
  std::array<Byte, kHeaderSize> head{};
  const std::size_t got = file.Read(head);
  const std::size_t compared = std::min(got, sourceHead.size());
  const bool startsAsSource =
      existing.size == source.size && std::equal(head.begin(), head.begin() + compared, sourceHead.begin());
  if (existing.SameFile(source) || (SameNameButCase(destName, sourceName) && startsAsSource)) {
    return Refusal{0, text::kIsTheSource};
  }
  if (got <= kVersionAt || head[kVersionAt] != kVersion4) return Refusal{0, text::kNamedLikeSource};
  return std::nullopt;
}

}  // namespace

// Converts the entries of a run's plan on a thread of its own, ahead of the
// calling thread, which meanwhile commits and reports earlier ones. The
// calling thread takes each outcome in its turn, and converts the entry
// itself when the thread has not started on it. At most `files` entries
// are converted ahead, and no new one starts while those hold kBytesAhead.
class ConversionEngine::Ahead {
 public:
  Ahead(const ConversionEngine& engine, FileUnderWay& underWay, std::span<const std::string> plan,
        std::size_t files)
      : engine_(engine), underWay_(underWay), files_(files) {
    workspace_.abandoned = &abandoned_;
    for (const std::string& name : plan) {
      if (KindOfEntry(name) != EntryKind::Other) plan_.push_back(name);
    }
    {
      const std::lock_guard lock(mutex_);
      Fill();
    }
    changed_.notify_all();
  }
  ~Ahead() {
    abandoned_.store(true);
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Ahead(const Ahead&) = delete;
  Ahead& operator=(const Ahead&) = delete;

  // The outcome of `name`: converted ahead, or here in `workspace`. Work
  // ahead on entries of the plan before it is discarded.
  Outcome Take(FileKind kind, std::string_view name, Workspace& workspace) {
    std::unique_lock lock(mutex_);
    paused_ = false;
    const auto found =
        std::find_if(window_.begin(), window_.end(), [&](const Job& job) { return job.name == name; });
    if (found != window_.end()) {
      DropFront(lock, static_cast<std::size_t>(found - window_.begin()));
    } else {
      const auto later = std::find(plan_.begin() + static_cast<std::ptrdiff_t>(next_), plan_.end(), name);
      if (later == plan_.end()) {
        // Not in the plan: converted here; the work ahead stays.
        lock.unlock();
        changed_.notify_all();
        return engine_.ConvertAwaited(workspace, kind, name);
      }
      DropFront(lock, window_.size());
      next_ = static_cast<std::size_t>(later - plan_.begin());
      Fill();
    }
    // While the thread works on this entry, the calling thread converts a
    // later one rather than wait.
    Job& job = window_.front();
    underWay_.Await(&job.progress);
    Outcome outcome;
    for (;;) {
      if (job.state == State::Waiting) {
        job.state = State::Working;
        lock.unlock();
        changed_.notify_all();
        workspace.progress = &job.progress;
        outcome = engine_.ConvertAnchored(workspace, kind, name);
        lock.lock();
        break;
      }
      if (job.state == State::Done) {
        outcome = std::move(job.outcome);
        bytesAhead_ -= outcome.Written();
        break;
      }
      Job* later = NextWaiting();
      if (later == nullptr) {
        changed_.wait(lock);
        continue;
      }
      ConvertHere(lock, *later, workspace);
    }
    underWay_.Await(nullptr);
    window_.pop_front();
    Fill();
    lock.unlock();
    changed_.notify_all();
    return outcome;
  }

  // Discards what was converted ahead, to be converted again, and holds the
  // thread until the next Take.
  void Rewind() {
    std::unique_lock lock(mutex_);
    paused_ = true;
    changed_.wait(lock, [&] { return !Working(window_.size()); });
    for (Job& job : window_) {
      if (job.state != State::Done) continue;
      job.outcome = Outcome{};
      job.state = State::Waiting;
    }
    bytesAhead_ = 0;
  }

 private:
  enum class State { Waiting, Working, Done };
  struct Job {
    std::string name;
    FileKind kind = FileKind::Preset;
    State state = State::Waiting;
    Outcome outcome;
    ProgressSlot progress;
  };

  void Fill() {
    while (window_.size() < files_ && next_ < plan_.size()) {
      const std::string& name = plan_[next_++];
      Job& job = window_.emplace_back();
      job.name = name;
      job.kind = KindOfEntry(name) == EntryKind::Preset ? FileKind::Preset : FileKind::Song;
    }
  }

  // Whether a thread works on one of the first `count` jobs of the window.
  bool Working(std::size_t count) const {
    return std::any_of(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(count),
                       [](const Job& job) { return job.state == State::Working; });
  }

  // Drops the first `count` jobs of the window, once the thread is done
  // with them; what they converted is discarded with them.
  void DropFront(std::unique_lock<std::mutex>& lock, std::size_t count) {
    changed_.wait(lock, [&] { return !Working(count); });
    for (std::size_t i = 0; i < count; ++i) {
      bytesAhead_ -= window_.front().outcome.Written();
      window_.pop_front();
    }
  }

  // The first entry of the window that no thread has started on, if a new
  // one may start.
  Job* NextWaiting() {
    if (paused_ || bytesAhead_ >= kBytesAhead) return nullptr;
    const auto next = std::find_if(window_.begin(), window_.end(),
                                   [](const Job& job) { return job.state == State::Waiting; });
    return next == window_.end() ? nullptr : &*next;
  }

  // Converts `job` with the lock released. The thread that took a job is
  // the only one to touch it until it is done, and the window meanwhile
  // only grows at its end: the job stays where it is.
  void ConvertHere(std::unique_lock<std::mutex>& lock, Job& job, Workspace& workspace) {
    job.state = State::Working;
    lock.unlock();
    workspace.progress = &job.progress;
    Outcome outcome = engine_.ConvertAnchored(workspace, job.kind, job.name);
    lock.lock();
    job.outcome = std::move(outcome);
    bytesAhead_ += job.outcome.Written();
    job.state = State::Done;
    changed_.notify_all();
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      Job* job = nullptr;
      changed_.wait(lock, [&] { return stopping_ || (job = NextWaiting()) != nullptr; });
      if (stopping_) return;
      ConvertHere(lock, *job, workspace_);
    }
  }

  const ConversionEngine& engine_;
  FileUnderWay& underWay_;
  std::vector<std::string> plan_;
  std::size_t next_ = 0;  // the plan's first entry not yet in the window
  std::size_t files_;
  Workspace workspace_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> window_;  // the plan's entries being converted ahead
  std::uint64_t bytesAhead_ = 0;
  bool paused_ = false;
  bool stopping_ = false;
  std::atomic<bool> abandoned_{false};      // whatever the thread converts now
  std::thread thread_{[this] { Work(); }};  // last: starts once the rest is ready
};

// Outside a run, one file is converted with folders opened for it alone and
// committed at once.
class ConversionEngine::AnchorScope {
 public:
  explicit AnchorScope(ConversionEngine& engine) : engine_(engine), own_(!engine.anchors_) {
    if (own_) engine.OpenAnchors();
  }
  ~AnchorScope() {
    if (own_) engine_.CloseAnchors();
  }
  AnchorScope(const AnchorScope&) = delete;
  AnchorScope& operator=(const AnchorScope&) = delete;
  void Commit() {
    if (own_) engine_.CommitBatch();
  }

 private:
  ConversionEngine& engine_;
  bool own_;
};

ConversionEngine::ConversionEngine(UserMessages& messages, EngineOptions options)
    : messages_(messages),
      options_(FitToOpenFiles(options)),
      fileSystem_(options.fileSystem != nullptr ? *options.fileSystem : native_),
      workspace_(std::make_unique<Workspace>()),
      releaser_(options.fileSystem == nullptr,
                std::min(kMostReleased, std::max<std::size_t>(HandleShare(), 1))) {}

ConversionEngine::~ConversionEngine() {
  CloseAnchors();
}

void ConversionEngine::ResetCounters() {
  songsConverted_ = 0;
  presetsConverted_ = 0;
}

ConversionEngine::Anchors& ConversionEngine::OpenAnchors() {
  CloseAnchors();
  anchors_ = std::make_unique<Anchors>();
  Anchors& anchors = *anchors_;
  anchors.source = Folder::TryOpen(fileSystem_, sourcePath_, anchors.sourceError);
  anchors.dest =
      heldDest_ != nullptr
          ? heldDest_
          : std::make_shared<const Folder>(Folder::TryOpen(fileSystem_, destPath_, anchors.destError));
  anchors.holdReplaced = !anchors.dest->IsOpen() || !anchors.dest->KeepsReplacedWhileOpen();
  return anchors;
}

void ConversionEngine::HoldDestination() {
  heldDest_ = std::make_shared<const Folder>(fileSystem_, destPath_);
}

void ConversionEngine::CheckDestinationInPlace() const {
  if (options_.dryRun || !anchors_ || !anchors_->dest->IsOpen()) return;
  const Folder& dest = *anchors_->dest;
  NodeStatus written;
  if (const int error = dest.Status(written); error != 0)
    throw FileError(FileErrorKind::Open, destPath_, error);
  int error = 0;
  const Folder named = Folder::TryOpen(fileSystem_, destPath_, error);
  NodeStatus now;
  if (error == 0) error = named.Status(now);
  if (error == ENOENT || error == ENOTDIR || (error == 0 && !now.SameFile(written))) {
    throw DestinationGoneError(destPath_);
  }
  if (error != 0) throw FileError(FileErrorKind::Open, destPath_, error);
}

void ConversionEngine::CloseAnchors() noexcept {
  // Work ahead, then the batch: before the folder their files are in.
  ahead_.reset();
  batch_.clear();
  batchBytes_ = 0;
  // Replaced files are freed by the time the run is over.
  releaser_.Drain();
  anchors_.reset();
}

void ConversionEngine::RunConversion(ConversionProgress& progress) {
  Run run(*this, progress);
  const int nEntries = static_cast<int>(run.Listing().size());
  for (int i = 0; i < nEntries; ++i) {
    progress.OnEntryStarting(i);
    run.Convert(run.Listing()[static_cast<std::size_t>(i)]);
  }
  run.Finish();
}

ConversionEngine::Run::Run(ConversionEngine& engine, ConversionProgress& progress)
    : engine_(engine), progress_(progress), outerProgress_(engine.progress_) {
  const Anchors& anchors = engine.OpenAnchors();
  try {
    if (anchors.sourceError != 0)
      throw FileError(FileErrorKind::List, engine.sourcePath_, anchors.sourceError);
    // A destination that cannot be opened fails every file alike: it ends
    // the run at once (a dry run writes nothing and needs none).
    if (!engine.options_.dryRun && !anchors.dest->IsOpen()) {
      throw FileError(FileErrorKind::Open, engine.destPath_, anchors.destError);
    }
    listing_ = ListFolder(anchors.source);
    if (!engine.options_.dryRun) RemoveStaleTemporaries(*anchors.dest);
  } catch (...) {
    engine.CloseAnchors();
    throw;
  }
  engine.progress_ = &progress;
  progress.OnRunStarted(static_cast<int>(listing_.size()));
  engine.songCountText_ = std::to_string(0);
  engine.presetCountText_ = std::to_string(0);
}

ConversionEngine::Run::~Run() {
  engine_.ahead_.reset();  // what was converted ahead of an error is discarded
  if (!finished_) engine_.CommitBeforeError();
  engine_.CloseAnchors();
  engine_.progress_ = outerProgress_;
}

void ConversionEngine::Run::Plan(std::span<const std::string> names) {
  engine_.ahead_.reset();
  planned_ = true;
  if (kThreads && engine_.options_.filesAhead > 0) {
    engine_.ahead_ = std::make_unique<Ahead>(engine_, engine_.underWay_, names, engine_.options_.filesAhead);
  }
}

EntryKind ConversionEngine::Run::Convert(std::string_view name) {
  if (!planned_) Plan(listing_);
  if (engine_.stopRequested_.load()) engine_.StopRun();
  try {
    return engine_.ConvertEntry(name, progress_);
  } catch (const RunStopped&) {
    engine_.StopRun();
  }
}

void ConversionEngine::StopRun() {
  stopRequested_.store(false);  // answered
  ahead_.reset();
  CommitBatch();
  releaser_.Drain();
  throw RunStopped();
}

void ConversionEngine::Run::Finish() {
  engine_.ahead_.reset();  // work ahead on entries not asked for
  engine_.CommitBatch();
  engine_.releaser_.Drain();
  engine_.CheckDestinationInPlace();
  finished_ = true;
  progress_.OnRunFinished(engine_.songCountText_, engine_.presetCountText_);
}

EntryKind ConversionEngine::ConvertEntry(std::string_view name, ConversionProgress& progress) {
  const EntryKind kind = KindOfEntry(name);
  const ProgressScope scope(progress_, progress);
  // The count is raised before the conversion, which takes it back when the
  // file cannot be converted, and shown after it.
  if (kind == EntryKind::Preset) {
    ++presetsConverted_;
    ConvertPresetFile(name);
    presetCountText_ = std::to_string(presetsConverted_);
  } else if (kind == EntryKind::Song) {
    ++songsConverted_;
    ConvertSongFile(name);
    songCountText_ = std::to_string(songsConverted_);
  }
  return kind;
}

void ConversionEngine::ConvertPresetFile(std::string_view name) {
  ConvertFile(FileKind::Preset, name);
}
void ConversionEngine::ConvertSongFile(std::string_view name) {
  ConvertFile(FileKind::Song, name);
}

void ConversionEngine::Uncount(FileKind kind) {
  if (kind == FileKind::Preset) {
    presetCountText_ = std::to_string(--presetsConverted_);
  } else {
    songCountText_ = std::to_string(--songsConverted_);
  }
}

void ConversionEngine::Fail(FileKind kind, const FileMessage& message) {
  Uncount(kind);
  messages_.ShowFileMessage(message);
}

void ConversionEngine::ConvertFile(FileKind kind, std::string_view name) {
  AnchorScope scope(*this);
  Outcome outcome = ahead_ ? ahead_->Take(kind, name, *workspace_) : ConvertAwaited(*workspace_, kind, name);
  if (outcome.stopped) {
    Uncount(kind);  // nothing of it is kept
    throw RunStopped();
  }
  if (const Shortage shortage = ShortageOf(outcome.error); shortage != Shortage::None) {
    // The space or handles of replaced files still being released, or of
    // files converted ahead, may be what was missing: once they are free,
    // the file is converted once more, here (both arise before the file
    // joins the batch). Whether it is depends on whether files were replaced
    // or converted ahead at all, not on how far the threads came. Handles
    // held by the batch are let go as it is committed: after that the file
    // is always tried once more.
    const bool ahead = ahead_ != nullptr;
    if (ahead) ahead_->Rewind();
    bool again = releaser_.Drain() || ahead;
    if (shortage == Shortage::Handles) {
      CommitBatch();
      again = true;
    }
    if (again) outcome = ConvertAwaited(*workspace_, kind, name);
  }
  Apply(std::move(outcome));
  scope.Commit();
}

void ConversionEngine::Apply(Outcome outcome) {
  legacySource_ = outcome.legacy;
  if (outcome.error) std::rethrow_exception(outcome.error);
  if (!outcome.converted) return Fail(outcome.kind, outcome.message);
  Converted& converted = *outcome.converted;
  if (options_.dryRun) {
    if (progress_ != nullptr) progress_->OnFileConverted(converted.report);
    return;
  }
  batchBytes_ += converted.report.bytesWritten;
  batch_.push_back(std::move(converted));
  if (batch_.size() >= options_.batchFiles || batchBytes_ >= kBatchBytes) CommitBatch();
}

ConversionEngine::Outcome ConversionEngine::ConvertAnchored(Workspace& workspace, FileKind kind,
                                                            std::string_view name) const noexcept {
  try {
    return ConvertOrRaise(workspace, kind, name);
  } catch (const RunStopped&) {
    Outcome outcome;
    outcome.kind = kind;
    outcome.stopped = true;
    return outcome;
  } catch (...) {
    Outcome outcome;
    outcome.kind = kind;
    outcome.error = std::current_exception();
    return outcome;
  }
}

ConversionEngine::Outcome ConversionEngine::ConvertAwaited(Workspace& workspace, FileKind kind,
                                                           std::string_view name) const noexcept {
  underWay_.Await(&ownProgress_);
  workspace.progress = &ownProgress_;
  Outcome outcome = ConvertAnchored(workspace, kind, name);
  underWay_.Await(nullptr);
  return outcome;
}

ConversionEngine::Outcome ConversionEngine::ConvertOrRaise(Workspace& workspace, FileKind kind,
                                                           std::string_view name) const {
  const Anchors& anchors = *anchors_;
  Outcome outcome;
  outcome.kind = kind;
  const std::string sourceName(name);
  const fs::path sourcePath = sourcePath_ / sourceName;
  std::string destName;
  try {
    destName = MakeDestinationName(name);
  } catch (const std::invalid_argument&) {
    throw DestinationNameError(sourcePath);
  }
  const fs::path destPath = destPath_ / destName;
  const Texts texts = TextsFor(kind);
  const auto fail = [&](std::string_view text, const fs::path& file, int systemError,
                        std::string_view rule = {}) {
    outcome.message = FileMessage{text, file, SystemError(systemError), rule};
    return std::move(outcome);
  };

  if (anchors.sourceError != 0) return fail(texts.noSource, sourcePath, anchors.sourceError);
  int error = 0;
  File source = anchors.source.OpenRead(sourceName, error);
  if (!source.IsOpen()) {
    // No fault of the source: the run ends with the system's reason.
    if (OutOfHandles(error)) throw FileError(FileErrorKind::Open, sourcePath, error);
    // Devices, FIFOs and folders are refused before they are read.
    NodeStatus status;
    if (error == EINVAL && anchors.source.StatusOf(sourceName, status) == 0 &&
        status.type != NodeType::File) {
      return fail(texts.noSource, sourcePath, 0, text::kNotRegularFile);
    }
    return fail(texts.noSource, sourcePath, error);
  }
  const NodeStatus before = source.Status();
  ProgressSlot* const progress = workspace.progress;
  const auto read = [&](std::uint64_t bytes) {
    if (progress != nullptr) progress->Add(bytes);
  };
  // A long song stops between two pieces when its run is asked to stop.
  const auto readPiece = [&](std::uint64_t bytes) {
    read(bytes);
    if (stopRequested_.load(std::memory_order_relaxed)) throw RunStopped();
  };
  if (progress != nullptr) progress->Start(before.size);

  // The header and records are converted in memory; a song's records end
  // before its event stream starts, so at most that much is read here,
  // unless the song is short enough to be read whole. Its length is the one
  // just looked at: a source that changes meanwhile is not committed (below).
  const bool wholeSong = kind == FileKind::Song && before.size <= options_.wholeSongRead;
  const std::size_t headRead =
      wholeSong
          ? static_cast<std::size_t>(before.size)
          : std::min<std::size_t>(kind == FileKind::Preset ? CompleteSourceSize(kind, false) : kV3EventStart,
                                  before.size);
  std::vector<Byte>& head = workspace.sourceHead;
  head.resize(headRead);
  const std::size_t got = source.Read(head);
  read(got);
  const Byte version = got > kVersionAt ? head[kVersionAt] : Byte{0};
  const bool legacy = outcome.legacy = IsLegacySource(kind, version);
  if (got < kHeaderSize || got < CompleteSourceSize(kind, legacy)) {
    return fail(texts.incomplete, sourcePath, 0);
  }

  const Folder& dest = *anchors.dest;
  NodeStatus existing;
  if (dest.IsOpen()) {
    error = dest.StatusOf(destName, existing);
    if (NameRefused(error)) return fail(texts.noDest, destPath, error);
    if (error != 0) throw FileError(FileErrorKind::Open, destPath, error);
    // A file at a name that marks a source may be a source (in a folder
    // that is both source and destination, on media that ignore case even
    // this one under another case): replaced only when it is an earlier
    // conversion's output.
    std::optional<Refusal> refused;
    const bool file = existing.type == NodeType::File || existing.type == NodeType::Link;
    if (file && KindOfEntry(destName) != EntryKind::Other) {
      refused = SourceLikeRefused(dest, destName, sourceName, before, Bytes(head).first(got));
    }
    if (!refused) refused = DestinationRefused(existing);
    if (refused) return fail(texts.noDest, destPath, refused->error, refused->rule);
  } else if (!options_.dryRun) {
    return fail(texts.noDest, destPath, anchors.destError);
  }
  PendingFile pending;
  if (!options_.dryRun) {
    bool unnamed = anchors.unnamed.load();
    const int created = pending.Create(dest, destName, workspace.names, hiddenFiles_, unnamed);
    if (!unnamed) anchors.unnamed.store(false);
    // A medium or folder that refuses every file ends the run with its
    // reason, as does a lack of handles; other refusals concern this name.
    if (FolderUnwritable(created)) throw FileError(FileErrorKind::Write, destPath_, created);
    if (OutOfHandles(created)) throw FileError(FileErrorKind::Open, destPath, created);
    if (created != 0) return fail(texts.noDest, destPath, created);
  }
  Output out(options_.dryRun ? nullptr : &pending.Data());

  std::vector<Byte>& converted = workspace.converted;
  converted.resize(DestinationHeadSize(kind));
  ConvertHead(kind, legacy, head, converted);

  if (kind == FileKind::Song) {
    // The stream runs from its start to the end of the source; the head read
    // may already hold its first bytes. A short song is written at once.
    const std::size_t start = EventStreamStart(legacy);
    EventStreamConverter events(legacy);
    if (got > start) events.Convert(Bytes(head).subspan(start, got - start), converted);
    if (wholeSong) {
      // All of it is converted already.
    } else if (got == headRead && !legacy && !options_.dryRun) {
      // A version-3 stream passes unchanged: copied as it stands.
      out.Write(converted);
      converted.clear();
      out.CopyRestFrom(source, readPiece);
    } else if (got == headRead) {  // the source goes on
      std::vector<Byte>& piece = workspace.piece;
      piece.resize(kStreamPiece);
      for (std::size_t n = source.Read(piece); n > 0; n = source.Read(piece)) {
        readPiece(n);
        if (workspace.Abandoned()) throw std::runtime_error("conversion abandoned");
        out.Write(converted);
        converted.clear();
        events.Convert(Bytes(piece).first(n), converted);
        if (n < piece.size()) break;  // the end of the file
      }
    }
    events.Finish(converted);
  }
  out.Write(converted);

  // A source rewritten or cut short while it was read gives a mixture of
  // two versions: it is not committed.
  const NodeStatus after = source.Status();
  if (after.size != before.size || after.modifiedNs != before.modifiedNs) {
    return fail(texts.noSource, sourcePath, 0, text::kChangedWhileRead);
  }
  source.Close();

  if (!options_.dryRun && options_.durable) pending.Data().StartWriteOut();
  FileReport report{sourcePath, destPath, kind, version, legacy, out.Written(), options_.dryRun};
  outcome.converted.emplace(
      Converted{std::move(pending), std::move(report), existing.type == NodeType::File});
  return outcome;
}

void ConversionEngine::CommitBatch() {
  if (batch_.empty()) return;
  const Anchors& anchors = *anchors_;
  std::vector<Converted> batch = std::exchange(batch_, {});
  batchBytes_ = 0;
  const auto uncount = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) Uncount(batch[i].report.kind);
  };

  // Their data first: no name may point at bytes not yet on the medium.
  try {
    if (options_.durable) anchors.dest->SyncMedium();
  } catch (const FileError&) {
    uncount(0, batch.size());
    throw;
  }

  // A file that a later file of the batch replaces need not be named: the
  // later one would replace it a moment after, and freeing a replaced file
  // may wait for the medium. It counts as committed with the one that
  // replaces it.
  constexpr std::size_t kLast = static_cast<std::size_t>(-1);
  std::vector<std::size_t> replacedBy(batch.size(), kLast);
  {
    std::unordered_map<std::string_view, std::size_t> next;
    for (std::size_t i = batch.size(); i-- > 0;) {
      const auto [found, first] = next.try_emplace(batch[i].file.FinalName(), i);
      if (!first) replacedBy[i] = std::exchange(found->second, i);
    }
  }
  enum class Fate { Named, Replaced, Refused, Lost };
  std::vector<Fate> fate(batch.size(), Fate::Lost);
  // Calls `each` for the earlier files that `i` was to replace.
  const auto ForEarlierOfName = [&](std::size_t i, const auto& each) {
    for (std::size_t k = 0; k < i; ++k) {
      if (fate[k] == Fate::Replaced && replacedBy[k] <= i &&
          batch[k].file.FinalName() == batch[i].file.FinalName()) {
        each(k);
      }
    }
  };
  // Gives a file its name and settles its fate; answers the error number
  // of a failure that ends the run, or 0.
  const auto name = [&](std::size_t i) {
    Converted& file = batch[i];
    int error = 0;
    // The file being replaced is held open across the rename, so that it is
    // freed when the releaser closes it rather than inside the rename. Where
    // it cannot be opened, it is freed inside the rename as it would be
    // anyway: nothing is lost.
    File replaced;
    if (file.replaces && anchors.holdReplaced)
      replaced = anchors.dest->OpenRead(file.file.FinalName(), error);
    try {
      error = file.file.Commit(workspace_->names);
    } catch (const FileError&) {
      error = EIO;
    }
    if (error == 0) {
      if (replaced.IsOpen()) releaser_.Release(std::move(replaced));
      fate[i] = Fate::Named;
      return 0;
    }
    fate[i] = Fate::Lost;
    if (!NameRefused(error)) return error;
    // The medium refuses the name, and so refuses it to the earlier files
    // of the name too.
    ForEarlierOfName(i, [&](std::size_t k) {
      fate[k] = Fate::Refused;
      Fail(batch[k].report.kind,
           {TextsFor(batch[k].report.kind).noDest, batch[k].report.destination, SystemError(error), {}});
    });
    fate[i] = Fate::Refused;
    Fail(file.report.kind,
         {TextsFor(file.report.kind).noDest, file.report.destination, SystemError(error), {}});
    return 0;
  };

  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (replacedBy[i] != kLast) {
      fate[i] = Fate::Replaced;
      continue;
    }
    const int error = name(i);
    if (error == 0) continue;
    // Ends the run: this file and the ones after it are not committed;
    // those before it are, as far as the medium still takes them, so the
    // last file of a name that only later ones replace is named after all
    // (the error of a second failure here would only repeat this one's).
    for (std::size_t k = 0; k < i; ++k) {
      if (fate[k] != Fate::Replaced || replacedBy[k] < i || name(k) == 0) continue;
      ForEarlierOfName(k, [&](std::size_t e) { fate[e] = Fate::Lost; });
    }
    for (std::size_t k = 0; k < i; ++k) {
      if (fate[k] == Fate::Lost) Uncount(batch[k].report.kind);
    }
    uncount(i, batch.size());
    bool durable = true;
    try {
      if (options_.durable) anchors.dest->Sync();
    } catch (const FileError&) {
      durable = false;
    }
    for (std::size_t k = 0; k < i; ++k) {
      if (fate[k] != Fate::Named && fate[k] != Fate::Replaced) continue;
      if (!durable) {
        Uncount(batch[k].report.kind);
      } else if (progress_ != nullptr) {
        progress_->OnFileConverted(batch[k].report);
      }
    }
    throw FileError(FileErrorKind::Link, batch[i].report.destination, error);
  }
  // Files replaced before they were named are closed behind the run, as
  // replaced files are.
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (fate[i] == Fate::Replaced) releaser_.Release(batch[i].file.Abandon());
  }

  // Then the names.
  const auto committed = [&](std::size_t i) { return fate[i] == Fate::Named || fate[i] == Fate::Replaced; };
  try {
    if (options_.durable) anchors.dest->Sync();
  } catch (const FileError&) {
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (committed(i)) Uncount(batch[i].report.kind);
    }
    throw;
  }
  if (progress_ == nullptr) return;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (committed(i)) progress_->OnFileConverted(batch[i].report);
  }
}

void ConversionEngine::CommitBeforeError() noexcept {
  // The error already travelling is the one to report; one from this commit
  // would be its consequence on the same medium, and the files it concerns
  // have given their counts back.
  try {
    CommitBatch();
  } catch (const std::exception&) {
    batch_.clear();
  }
}

}  // namespace k2n
