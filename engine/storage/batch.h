// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Committing converted files in batches: write-out starts as each file is
// written; one barrier puts the data of the whole batch on the medium, then
// the files get their final names in their order, and a second barrier puts
// the names there. A file that a later file of the same batch replaces is
// never named.
#pragma once

#include <cstddef>
#include <system_error>
#include <vector>

#include "storage/pending_file.h"
#include "storage/releaser.h"

namespace k2n {

// Errors with which a file system refuses a name itself: characters it
// cannot store, a name too long, or bytes that are no valid encoding. Some
// FAT drivers answer "no such file" for a name they cannot store.
inline bool NameRefused(const std::error_code& error) {
  return error == std::errc::invalid_argument || error == std::errc::filename_too_long ||
         error == std::errc::illegal_byte_sequence || error == std::errc::no_such_file_or_directory;
}

// A converted file waiting in a batch for its final name.
struct BatchFile {
  PendingFile file;
  bool replaces = false;  // a file of its name was there when it was converted
};

// What committing a batch tells of each file, by its place in the batch, in
// the order in which it comes to be known.
class BatchEvents {
 public:
  virtual ~BatchEvents() = default;
  // The medium refuses the file's name, for the reason given: not committed.
  virtual void Refused(std::size_t index, const std::error_code& error) = 0;
  // Not committed, as the batch failed.
  virtual void Lost(std::size_t index) = 0;
  // Named and on the medium.
  virtual void Committed(std::size_t index) = 0;
};

// Where a batch is committed, and what it needs on the way.
struct BatchTarget {
  const Folder& folder;
  // Whether a replaced file may be held open across its rename, to be
  // freed by `releaser` rather than inside the rename.
  bool holdReplaced;
  TemporaryNames& names;
  Releaser& releaser;
};

// Commits `files` into the target's folder in their order and tells
// `events` what became of each. Raises FileError when the medium fails the
// batch (a barrier or a name fails other than by refusing the name): the
// files before the failure are committed as far as the medium still takes
// them, and every file is told as Committed or not.
void CommitBatch(const BatchTarget& target, std::vector<BatchFile> files, BatchEvents& events);

}  // namespace k2n
