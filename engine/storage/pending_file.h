// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Destination files that appear only complete and durable, and the hidden
// files they may pass through on the way.
//
// A converted file is written without a name where the file system allows
// it, or else to a hidden, locked ".k2n-….tmp" file beside its final name.
// It gets its final name only when the run commits it, after its data is on
// the medium. A process that ends leaves no unnamed file; the named hidden
// ones are registered in HiddenFiles, which removes them when the process
// is to end at once, and those of a process killed outright are removed by
// the next run (RemoveStaleTemporaries).
#pragma once

#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <unordered_map>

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

// The named hidden files being written, on any thread, so that a process
// told to end at once can remove them first. Unnamed files need no entry:
// they vanish with the process.
class HiddenFiles {
 public:
  using Ticket = std::uint64_t;  // 0 for none

  HiddenFiles() = default;
  HiddenFiles(const HiddenFiles&) = delete;
  HiddenFiles& operator=(const HiddenFiles&) = delete;

  // Makes the hidden file `name` in `folder` by calling `make` (which
  // answers the reason it failed, if it did) and registers it, under one
  // lock, so that no hidden file exists unregistered. Answers what `make`
  // answered, and the file's ticket when it made it; ECANCELED without
  // calling it once RemoveNow has run.
  template <typename Make>
  std::error_code Add(int folder, const std::string& name, Make&& make, Ticket& ticket) {
    const std::lock_guard lock(mutex_);
    if (ending_) return std::make_error_code(std::errc::operation_canceled);
    const std::error_code error = make();
    if (!error) {
      ticket = ++last_;
      files_.emplace(ticket, Entry{folder, name, -1});
    }
    return error;
  }
  // The handle the file is open under, or -1 before that handle is closed.
  void SetHandle(Ticket ticket, int file) noexcept;
  void Drop(Ticket ticket) noexcept;

  // Removes every registered file and lets no new one be made, for a
  // process that ends right after (the folders and files are those of this
  // machine's file system, whose handles stand for themselves), by
  // RemoveWhileWritten: the threads still writing them write into nothing.
  void RemoveNow() noexcept;

 private:
  struct Entry {
    int folder = -1;
    std::string name;
    int file = -1;
  };
  std::mutex mutex_;
  std::unordered_map<Ticket, Entry> files_;
  Ticket last_ = 0;
  bool ending_ = false;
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

  // Creates the file that will become `finalName` in `folder`; a hidden
  // name it takes, now or as it is committed, is registered in `hidden`,
  // which outlives it. Answers the reason a creation failed, if one did.
  // `unnamed` says whether the file system has unnamed files; it is cleared
  // when it turns out not to.
  std::error_code Create(const Folder& folder, std::string finalName, TemporaryNames& names,
                         HiddenFiles& hidden, bool& unnamed);

  File& Data() { return file_; }
  const std::string& FinalName() const { return finalName_; }

  // Gives the file its final name, replacing a file of that name. Answers
  // the reason it failed, if it did; the file is discarded either way.
  std::error_code Commit(TemporaryNames& names);

  // Gives the file up unnamed: a hidden name it had is removed. Answers the
  // file, to be closed where the wait for its freeing does no harm.
  File Abandon() noexcept;

 private:
  // Creates a locked hidden file under a fresh name, registered. Answers
  // the reason it failed, if it did.
  std::error_code CreateHidden(TemporaryNames& names);
  void Discard() noexcept;

  const Folder* folder_ = nullptr;
  HiddenFiles* registry_ = nullptr;
  File file_;
  std::string finalName_;
  std::string hidden_;              // the hidden name, while there is one
  HiddenFiles::Ticket ticket_ = 0;  // its entry in the registry
};

// Removes the hidden files that runs ended by force left in `folder`. A file
// a live run is writing is locked by it and stays. Raises FileError (Remove)
// when a leftover we may remove cannot be removed.
void RemoveStaleTemporaries(const Folder& folder);

}  // namespace k2n
