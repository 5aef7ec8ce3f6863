// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// A file system that fails on request, for the tests: it passes every
// operation to the machine's own and makes the k-th of them fail, as a full
// disk when asked (if it writes), or the n-th of one kind with a chosen
// error number, or every one of a kind that concerns one name (as a medium
// that refuses a name answers EINVAL). It takes calls from several threads:
// which operation is the k-th then depends on how they interleave, while
// the operations on a name are the same however they do.
#pragma once

#include <cerrno>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "storage/file.h"
#include "storage/native_file_system.h"

namespace k2n::test {

enum class FileOp {
  Open,
  Read,
  Write,
  Close,
  Rename,
  Remove,
  List,
  CreateFolder,
  Stat,
  WriteOut,
  Sync,
  Lock,
  Link
};

class FailingFileSystem final : public FileSystem {
 public:
  // Fails the k-th operation counted from now (0: none).
  void FailAt(long k, bool asDiskFull = false) {
    const std::lock_guard lock(mutex_);
    Reset();
    failAt_ = k;
    diskFull_ = asDiskFull;
  }
  // Fails the n-th operation of kind `op` counted from now with `error`.
  void FailNth(FileOp op, long n, int error = EIO) {
    const std::lock_guard lock(mutex_);
    Reset();
    onlyOp_ = op;
    onlyOpSet_ = true;
    failAt_ = n;
    error_ = error;
  }
  // Fails the operations of kind `op` on the name `name` from now on with
  // `error` (looking at it, creating, opening, linking or renaming to it):
  // the first `times` of them, or every one when `times` is 0.
  void FailName(FileOp op, std::string name, int error, long times = 0) {
    const std::lock_guard lock(mutex_);
    Reset();
    onlyOp_ = op;
    onlyName_ = std::move(name);
    onlyNameSet_ = true;
    error_ = error;
    failAt_ = times;
  }
  // Called before every operation, one call at a time: lets a test change
  // the world mid-run.
  std::function<void(FileOp)> beforeEach;

  long Count() const {
    const std::lock_guard lock(mutex_);
    return count_;
  }
  bool Failed() const {
    const std::lock_guard lock(mutex_);
    return failed_;
  }
  FileOp FailedOp() const {
    const std::lock_guard lock(mutex_);
    return failedOp_;
  }

  int OpenFolder(const std::filesystem::path& path) override {
    return Trip(FileOp::Open) ? Error(FileOp::Open) : native_.OpenFolder(path);
  }
  int OpenRead(int folder, const std::string& name) override {
    return Trip(FileOp::Open, name) ? Error(FileOp::Open) : native_.OpenRead(folder, name);
  }
  int CreateUnnamed(int folder) override {
    return Trip(FileOp::Open) ? Error(FileOp::Open) : native_.CreateUnnamed(folder);
  }
  int CreateNamed(int folder, const std::string& name) override {
    return Trip(FileOp::Open, name) ? Error(FileOp::Open) : native_.CreateNamed(folder, name);
  }
  int CreateFolder(int folder, const std::string& name) override {
    return Trip(FileOp::CreateFolder) ? Error(FileOp::CreateFolder) : native_.CreateFolder(folder, name);
  }
  int List(int folder, std::vector<ListedName>& names) override {
    return Trip(FileOp::List) ? Error(FileOp::List) : native_.List(folder, names);
  }
  int IsMediumRoot(int folder) override { return native_.IsMediumRoot(folder); }
  bool KeepsReplacedWhileOpen(int folder) override { return native_.KeepsReplacedWhileOpen(folder); }
  int Status(int file, NodeStatus& status) override {
    return Trip(FileOp::Stat) ? Error(FileOp::Stat) : native_.Status(file, status);
  }
  int StatusAt(int folder, const std::string& name, NodeStatus& status) override {
    return Trip(FileOp::Stat, name) ? Error(FileOp::Stat) : native_.StatusAt(folder, name, status);
  }
  std::int64_t Read(int file, MutableBytes buffer) override {
    return Trip(FileOp::Read) ? Error(FileOp::Read) : native_.Read(file, buffer);
  }
  int Write(int file, Bytes bytes) override {
    return Trip(FileOp::Write) ? Error(FileOp::Write) : native_.Write(file, bytes);
  }
  std::int64_t CopyRange(int from, int to, std::size_t most) override {
    return Trip(FileOp::Write) ? Error(FileOp::Write) : native_.CopyRange(from, to, most);
  }
  int StartWriteOut(int file) override {
    return Trip(FileOp::WriteOut) ? Error(FileOp::WriteOut) : native_.StartWriteOut(file);
  }
  int SyncMedium(int handle) override {
    return Trip(FileOp::Sync) ? Error(FileOp::Sync) : native_.SyncMedium(handle);
  }
  int Sync(int handle) override { return Trip(FileOp::Sync) ? Error(FileOp::Sync) : native_.Sync(handle); }
  int Lock(int file) override { return Trip(FileOp::Lock) ? Error(FileOp::Lock) : native_.Lock(file); }
  int Link(int file, int folder, const std::string& name) override {
    return Trip(FileOp::Link, name) ? Error(FileOp::Link) : native_.Link(file, folder, name);
  }
  int Rename(int folder, const std::string& from, const std::string& to) override {
    return Trip(FileOp::Rename, to) ? Error(FileOp::Rename) : native_.Rename(folder, from, to);
  }
  int Remove(int folder, const std::string& name) override {
    return Trip(FileOp::Remove, name) ? Error(FileOp::Remove) : native_.Remove(folder, name);
  }
  int Close(int handle) override {
    // The handle is closed all the same, as a failing close does.
    const bool fail = Trip(FileOp::Close);
    const int result = native_.Close(handle);
    return fail ? Error(FileOp::Close) : result;
  }

 private:
  void Reset() {
    count_ = 0;
    failed_ = false;
    onlyOpSet_ = false;
    onlyName_.clear();
    onlyNameSet_ = false;
    diskFull_ = false;
    error_ = EIO;
  }
  bool Trip(FileOp op, const std::string& name = {}) {
    const std::lock_guard lock(mutex_);
    if (beforeEach) beforeEach(op);
    if (onlyNameSet_) {
      if (op != onlyOp_ || name != onlyName_ || (failAt_ > 0 && count_ == failAt_)) return false;
      ++count_;
      failed_ = true;
      failedOp_ = op;
      return true;
    }
    if (onlyOpSet_ && op != onlyOp_) return false;
    ++count_;
    if (count_ != failAt_) return false;
    failed_ = true;
    failedOp_ = op;
    return true;
  }
  int Error(FileOp op) const {
    const std::lock_guard lock(mutex_);
    return op == FileOp::Write && diskFull_ ? -ENOSPC : -error_;
  }

  NativeFileSystem native_;
  mutable std::mutex mutex_;
  long failAt_ = 0;
  long count_ = 0;
  bool diskFull_ = false;
  bool onlyOpSet_ = false;
  FileOp onlyOp_ = FileOp::Open;
  // Plain members, not an optional: g++ 12 under ThreadSanitizer takes an
  // optional string here for one that may be used uninitialized.
  std::string onlyName_;
  bool onlyNameSet_ = false;
  int error_ = EIO;
  bool failed_ = false;
  FileOp failedOp_ = FileOp::Open;
};

}  // namespace k2n::test
