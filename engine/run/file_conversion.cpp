// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "run/file_conversion.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>

#include "format/event_stream.h"
#include "run/listing.h"
#include "run/naming.h"

namespace k2n {
namespace fs = std::filesystem;

namespace {

// Pieces in which a song's event stream is read and converted.
constexpr std::size_t kStreamPiece = 256 * 1024;

// Errors with which a destination folder refuses every file: a read-only
// medium, or a folder in which we may not create files.
bool FolderUnwritable(const std::error_code& error) {
  return error == std::errc::read_only_file_system || error == std::errc::permission_denied ||
         error == std::errc::operation_not_permitted;
}

// Why a destination is not to be replaced.
struct Refusal {
  std::error_code error;
  FileRule rule = FileRule::None;
};

// A destination that is not to be replaced: a folder, a device or the like,
// or a file we may not write.
std::optional<Refusal> DestinationRefused(const NodeStatus& existing) {
  switch (existing.type) {
    case NodeType::Missing:
    case NodeType::Link:  // the link itself is replaced; its target is never written
      return std::nullopt;
    case NodeType::Folder:
      return Refusal{std::make_error_code(std::errc::is_a_directory)};
    case NodeType::Other:
      return Refusal{{}, FileRule::NotRegularFile};
    case NodeType::File:
      break;
  }
  if (existing.writable) return std::nullopt;
  return Refusal{{}, FileRule::ReadOnlyFile};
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
  Result<File> opened = dest.OpenRead(destName);
  if (!opened) {
    const std::error_code& error = opened.Error();
    if (error == std::errc::no_such_file_or_directory) return std::nullopt;  // gone, or a link to nothing
    if (OutOfHandles(error)) throw FileError(FileErrorKind::Open, dest.PathOf(destName), error);
    return Refusal{{}, FileRule::NamedLikeSource};  // not a file we can read and judge
  }
  File& file = *opened;
  const NodeStatus existing = file.Status();
  std::array<Byte, kHeaderSize> head{};
  const std::size_t got = file.Read(head);
  const std::size_t compared = std::min(got, sourceHead.size());
  const bool startsAsSource =
      existing.size == source.size && std::equal(head.begin(), head.begin() + compared, sourceHead.begin());
  if (existing.SameFile(source) || (SameNameButCase(destName, sourceName) && startsAsSource)) {
    return Refusal{{}, FileRule::IsTheSource};
  }
  if (got <= kVersionAt || head[kVersionAt] != kVersion4) return Refusal{{}, FileRule::NamedLikeSource};
  return std::nullopt;
}

// Where converted bytes go: the destination file, or nowhere on a dry run;
// and to whatever takes them besides (a digest, a comparison).
class Output {
 public:
  Output(File* file, Digester* digest, WrittenBytes* tap) : file_(file), digest_(digest), tap_(tap) {}
  void Write(Bytes bytes) {
    if (bytes.empty()) return;
    written_ += bytes.size();
    if (file_ != nullptr) file_->Write(bytes);
    if (digest_ != nullptr) digest_->Add(bytes);
    if (tap_ != nullptr) tap_->Add(bytes);
  }
  // Whether every byte must pass through here: not copied inside the system.
  bool Tapped() const { return digest_ != nullptr || tap_ != nullptr; }
  void CopyRestFrom(File& source, const std::function<void(std::uint64_t)>& copied) {
    written_ += source.CopyRestTo(*file_, copied);
  }
  std::uint64_t Written() const { return written_; }

 private:
  File* file_;
  Digester* digest_;
  WrittenBytes* tap_;
  std::uint64_t written_ = 0;
};

}  // namespace

FileMessage MessageOfFailedFile(FileKind kind, FileProblem problem, fs::path file, std::error_code error,
                                FileRule rule) {
  return FileMessage{problem, kind, std::move(file), error, rule};
}

Outcome FileConverter::Convert(Workspace& workspace, FileKind kind, std::string_view name) const noexcept {
  try {
    return ConvertOrRaise(workspace, kind, name);
  } catch (...) {
    Outcome outcome;
    outcome.kind = kind;
    outcome.error = std::current_exception();
    return outcome;
  }
}

Outcome FileConverter::ConvertOrRaise(Workspace& workspace, FileKind kind, std::string_view name) const {
  const RunFolders& folders = folders_;
  const bool dryRun = settings_.dryRun;
  Outcome outcome;
  outcome.kind = kind;
  const std::string sourceName(name);
  const fs::path sourcePath = settings_.sourcePath / sourceName;
  std::string destName;
  try {
    destName = MakeDestinationName(name);
  } catch (const std::invalid_argument&) {
    throw DestinationNameError(sourcePath);
  }
  const fs::path destPath = settings_.destPath / destName;
  const auto fail = [&](FileProblem problem, const fs::path& file, const std::error_code& systemError,
                        FileRule rule = FileRule::None) {
    outcome.message = MessageOfFailedFile(kind, problem, file, systemError, rule);
    return std::move(outcome);
  };
  // A destination that a name the medium does not take stands against.
  const auto destProblem = [](const std::error_code& error) {
    return NameRefused(error) ? FileProblem::NameRefused : FileProblem::DestinationNotOpened;
  };
  const auto stopping = [&] {
    return (workspace.discard != nullptr && workspace.discard->Requested()) ||
           (settings_.stop != nullptr && settings_.stop->Requested());
  };
  if (stopping()) throw ConversionStopped();

  if (folders.sourceError) return fail(FileProblem::SourceNotOpened, sourcePath, folders.sourceError);
  Result<File> opened = folders.source.OpenRead(sourceName);
  if (!opened) {
    const std::error_code& error = opened.Error();
    // No fault of the source: the run ends with the system's reason.
    if (OutOfHandles(error)) throw FileError(FileErrorKind::Open, sourcePath, error);
    // Devices, FIFOs and folders are refused before they are read.
    if (error == std::errc::invalid_argument) {
      const Result<NodeStatus> status = folders.source.StatusOf(sourceName);
      if (status && status->type != NodeType::File)
        return fail(FileProblem::SourceNotOpened, sourcePath, {}, FileRule::NotRegularFile);
    }
    return fail(FileProblem::SourceNotOpened, sourcePath, error);
  }
  File& source = *opened;
  const NodeStatus before = source.Status();
  ProgressSlot* const progress = workspace.progress;
  const auto read = [&](std::uint64_t bytes) {
    if (progress != nullptr) progress->Add(bytes);
  };
  if (progress != nullptr) progress->Start(before.size);

  // The header and records are converted in memory; a song's records end
  // before its event stream starts, so at most that much is read here,
  // unless the song is short enough to be read whole. Its length is the one
  // just looked at: a source that changes meanwhile is not committed (below).
  const bool wholeSong = kind == FileKind::Song && before.size <= settings_.wholeSongRead;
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
    return fail(FileProblem::SourceIncomplete, sourcePath, {});
  }

  const Folder& dest = *folders.dest;
  NodeStatus existing;
  if (dest.IsOpen()) {
    const Result<NodeStatus> status = dest.StatusOf(destName);
    if (!status && NameRefused(status.Error()))
      return fail(FileProblem::NameRefused, destPath, status.Error());
    if (!status) throw FileError(FileErrorKind::Open, destPath, status.Error());
    existing = *status;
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
    if (refused) return fail(FileProblem::DestinationNotOpened, destPath, refused->error, refused->rule);
  } else if (!dryRun) {
    return fail(FileProblem::DestinationNotOpened, destPath, folders.destError);
  }
  PendingFile pending;
  if (!dryRun) {
    bool unnamed = folders.unnamed.load();
    const std::error_code created =
        pending.Create(dest, destName, workspace.names, *settings_.hiddenFiles, unnamed);
    if (!unnamed) folders.unnamed.store(false);
    // A medium or folder that refuses every file ends the run with its
    // reason, as does a lack of handles; other refusals concern this name.
    if (FolderUnwritable(created)) throw FileError(FileErrorKind::Write, settings_.destPath, created);
    if (OutOfHandles(created)) throw FileError(FileErrorKind::Open, destPath, created);
    if (created) return fail(destProblem(created), destPath, created);
  }
  // A file to be read back later is digested as it is written.
  const std::unique_ptr<Digester> digest =
      settings_.digests != nullptr && !dryRun ? settings_.digests->Make() : nullptr;
  Output out(dryRun ? nullptr : &pending.Data(), digest.get(), workspace.tap);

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
    } else if (got == headRead && !legacy && !dryRun && !out.Tapped()) {
      // A version-3 stream passes unchanged: copied as it stands (unless
      // its bytes are to be digested or compared, as they are below).
      out.Write(converted);
      converted.clear();
      out.CopyRestFrom(source, [&](std::uint64_t bytes) {
        read(bytes);
        if (stopping()) throw ConversionStopped();
      });
    } else if (got == headRead) {  // the source goes on
      std::vector<Byte>& piece = workspace.piece;
      piece.resize(kStreamPiece);
      for (std::size_t n = source.Read(piece); n > 0; n = source.Read(piece)) {
        read(n);
        if (stopping()) throw ConversionStopped();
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
    return fail(FileProblem::SourceNotOpened, sourcePath, {}, FileRule::ChangedWhileRead);
  }
  source.Close();

  if (!dryRun) pending.Data().StartWriteOut();
  FileReport report{sourcePath, destPath, kind, version, legacy, out.Written(), dryRun, std::nullopt};
  if (digest) report.digest = digest->Finish();
  outcome.converted.emplace(
      Converted{BatchFile{std::move(pending), existing.type == NodeType::File}, std::move(report)});
  return outcome;
}

}  // namespace k2n
