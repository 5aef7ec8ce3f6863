// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Converting one file of a run into a pending destination file, on any
// thread: the folders of the run, a converting thread's buffers, what a
// conversion comes to, and the rules that refuse a source or a destination.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "format/formats.h"
#include "run/digest.h"
#include "run/file_progress.h"
#include "run/messages.h"
#include "run/progress.h"
#include "run/stop_flag.h"
#include "storage/batch.h"
#include "storage/file.h"

namespace k2n {

// The folders of a run, opened once: every name is resolved through them.
struct RunFolders {
  Folder source;
  std::shared_ptr<const Folder> dest;  // held across runs, or opened for this one
  std::error_code sourceError;         // why the folder could not be opened, if it could not
  std::error_code destError;
  // Whether a replaced file may be held open across its rename: not where
  // the medium would then keep a hidden copy of it until it is closed.
  bool holdReplaced = true;
  // Whether the destination has unnamed files; cleared by whichever thread
  // finds out that it has not.
  mutable std::atomic<bool> unnamed{true};
};

// The buffers and name generator of one converting thread, kept from file
// to file: the start of a source, the converted bytes waiting to be
// written, and a piece of a song's stream.
struct Workspace {
  std::vector<Byte> sourceHead;
  std::vector<Byte> converted;
  std::vector<Byte> piece;
  TemporaryNames names;
  // Set when what this thread converts will be discarded: a long song
  // stops between two pieces.
  const StopFlag* discard = nullptr;
  // Where the file being converted counts the source bytes read.
  ProgressSlot* progress = nullptr;
  // Takes the converted bytes of each file too (in a dry run, the only
  // place they go).
  WrittenBytes* tap = nullptr;
};

// A converted file waiting for its name, and what the run reports of it.
struct Converted {
  BatchFile pending;
  FileReport report;
};

// What converting one file came to. It is counted, reported and batched on
// the calling thread, in the run's order, whichever thread converted it.
struct Outcome {
  FileKind kind = FileKind::Preset;
  bool legacy = false;
  std::optional<Converted> converted;  // converted (and pending, unless a dry run),
  FileMessage message;                 // or not, for this reason,
  std::exception_ptr error;            // or the run ends here

  std::uint64_t Written() const { return converted ? converted->report.bytesWritten : 0; }
};

// Why a file could not be converted.
// The message of a file that could not be converted: the one place where
// such messages are made. `error` is the system's reason, if it gave one.
FileMessage MessageOfFailedFile(FileKind kind, FileProblem problem, std::filesystem::path file,
                                std::error_code error, FileRule rule = FileRule::None);

// Raised by a conversion that stopped because the run was asked to stop.
class ConversionStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "conversion stopped"; }
};

// What every conversion of a run shares.
struct ConversionSettings {
  std::filesystem::path sourcePath;
  std::filesystem::path destPath;
  bool dryRun = false;
  // The longest song read whole (0 streams every song in pieces).
  std::uint64_t wholeSongRead = 0;
  // Set when the whole run is to stop.
  const StopFlag* stop = nullptr;
  // Where named hidden files are registered while they exist.
  HiddenFiles* hiddenFiles = nullptr;
  // Digests the bytes of every file written, when set.
  const DigestMaker* digests = nullptr;
};

// Converts the files of one run, on as many threads as call it: reads
// nothing but its settings and folders, and changes nothing of them.
class FileConverter {
 public:
  FileConverter(const ConversionSettings& settings, const RunFolders& folders)
      : settings_(settings), folders_(folders) {}

  Outcome Convert(Workspace& workspace, FileKind kind, std::string_view name) const noexcept;

 private:
  Outcome ConvertOrRaise(Workspace& workspace, FileKind kind, std::string_view name) const;

  const ConversionSettings& settings_;
  const RunFolders& folders_;
};

}  // namespace k2n
