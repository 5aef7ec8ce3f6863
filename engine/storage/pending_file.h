// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Destination files that appear only complete and durable, and the hidden
// files they may pass through on the way.
//
// A converted file is written without a name where the file system allows
// it, or else to a hidden, locked ".k2n-….tmp" file beside its final name.
// It gets its final name only when the run commits it, after its data is on
// the medium. A process ended by a signal leaves no unnamed file; the named
// hidden ones are removed by SignalCleanup, and those of a process killed
// outright by the next run (RemoveStaleTemporaries).
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "storage/file.h"

namespace k2n {

// Names for the hidden files: random, from a generator seeded once (seeding
// costs more than a whole small conversion).
class TemporaryNames {
 public:
  TemporaryNames();
  std::string Next();

 private:
  std::mt19937_64 generator_;
};

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT first remove the
// named hidden files this process is writing, then end the process as the
// signal would have (same exit status). The command line and the window
// hold one for their lifetime; the previous handlers come back after it.
class SignalCleanup {
 public:
  SignalCleanup();
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;
};

// A converted file waiting for its final name.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile() { Discard(); }
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Creates the file that will become `finalName` in `folder`. Answers 0 or
  // the error number of the failed creation. `unnamed` says whether the
  // file system has unnamed files; it is cleared when it turns out not to.
  int Create(const Folder& folder, std::string finalName, TemporaryNames& names, bool& unnamed);

  File& Data() { return file_; }
  const std::string& FinalName() const { return finalName_; }

  // Gives the file its final name, replacing a file of that name. Answers 0
  // or the error number; the file is discarded either way.
  int Commit(TemporaryNames& names);

  // Gives the file up unnamed: a hidden name it had is removed. Answers the
  // file, to be closed where the wait for its freeing does no harm.
  File Abandon() noexcept;

 private:
  // Creates a locked hidden file under a fresh name, registered for the
  // signal clean-up. Answers 0 or the error number.
  int CreateHidden(TemporaryNames& names);
  void Discard() noexcept;

  const Folder* folder_ = nullptr;
  File file_;
  std::string finalName_;
  std::string hidden_;  // the hidden name, while there is one
  int slot_ = -1;       // its place in the signal clean-up's registry
};

// Removes the hidden files that runs ended by force left in `folder`. A file
// a live run is writing is locked by it and stays. Raises FileError (Remove)
// when a leftover we may remove cannot be removed.
void RemoveStaleTemporaries(const Folder& folder);

}  // namespace k2n
