// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// A file system that fails on request, for the tests. It passes every
// operation to another file system (the machine's own unless given one) and
// makes the chosen ones fail.
//
// Failures are chosen by the kind of operation and the file it concerns,
// never by a count over the whole run: a run that converts on several
// threads interleaves the operations of different files differently each
// time, while the operations of one file come in the same order however the
// threads meet. The file an operation concerns is:
//   - for an operation on a name (opening, creating, looking at, linking,
//     renaming to, removing), that name;
//   - for an operation on an open handle, the file it was opened as;
//   - for a file created for writing (unnamed, or under a hidden name that
//     differs every run), the file this thread opened for reading last: the
//     source it is converting. A hidden name stands for that file too.
//   - for a folder, its path as it was opened.
// Two sources that share a destination name share the operations on that
// name; which of them comes first there may vary with the threads.
#pragma once

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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

// One operation as the file system saw it.
struct Operation {
  FileOp op = FileOp::Open;
  std::string file;  // the file it concerns (see above)
  bool operator==(const Operation&) const = default;
  auto operator<=>(const Operation&) const = default;
};

class FailingFileSystem final : public FileSystem {
 public:
  FailingFileSystem() : inner_(&native_) {}
  // Passes the operations to `inner` instead of the machine's file system.
  explicit FailingFileSystem(FileSystem& inner) : inner_(&inner) {}

  // Fails the n-th operation of kind `op` on `file` (counted from 1, from
  // now on) with `error`: only that one, or every one from the n-th on when
  // `every` is set.
  void Fail(FileOp op, std::string file, long nth = 1, int error = EIO, bool every = false) {
    const std::lock_guard lock(mutex_);
    Reset();
    rule_ = Rule{op, std::move(file), nth, error, every, true};
  }
  // Fails the operations of kind `op` on `file` with `error`: the first
  // `times` of them, or every one when `times` is 0.
  void FailName(FileOp op, std::string file, int error, long times = 0) {
    const std::lock_guard lock(mutex_);
    Reset();
    rule_ = Rule{op, std::move(file), 1, error, times == 0, true};
    failFirst_ = times;
  }
  // Fails nothing from now on (the log and the counts start again).
  void FailNothing() {
    const std::lock_guard lock(mutex_);
    Reset();
  }
  // Called before every operation, one call at a time: lets a test change
  // the world mid-run.
  std::function<void(FileOp)> beforeEach;
  // Called before every operation with the file it concerns, on the thread
  // that makes it and outside the file system's lock, so that it may wait
  // for what other threads do.
  std::function<void(FileOp, const std::string&)> beforeOperation;

  // Every operation since the last choice of failure, in the order they came.
  std::vector<Operation> Log() const {
    const std::lock_guard lock(mutex_);
    return log_;
  }
  long Count() const {
    const std::lock_guard lock(mutex_);
    return static_cast<long>(log_.size());
  }
  bool Failed() const {
    const std::lock_guard lock(mutex_);
    return failed_;
  }
  FileOp FailedOp() const {
    const std::lock_guard lock(mutex_);
    return failedOp_;
  }

  Result<int> OpenFolder(const std::filesystem::path& path) override {
    if (const std::error_code error = Trip(FileOp::Open, path.string())) return error;
    return Opened(inner_->OpenFolder(path), path.string());
  }
  Result<int> OpenRead(int folder, const std::string& name) override {
    const std::string file = Concerning(name);
    if (const std::error_code error = Trip(FileOp::Open, file)) return error;
    Result<int> handle = Opened(inner_->OpenRead(folder, name), file);
    const std::lock_guard lock(mutex_);
    reading_[std::this_thread::get_id()] = file;
    return handle;
  }
  // Reads back as the inner file system does; fails as an open does.
  Result<MediumHandle> OpenFromMedium(int folder, const std::string& name) override {
    const std::string file = Concerning(name);
    if (const std::error_code error = Trip(FileOp::Open, file)) return error;
    Result<MediumHandle> opened = inner_->OpenFromMedium(folder, name);
    if (!opened) return opened;
    const Result<int> handle = Opened(Result<int>(opened->handle), file);
    if (!handle) return handle.Error();
    return opened;
  }
  Result<int> CreateUnnamed(int folder) override {
    const std::string file = Reading();
    if (const std::error_code error = Trip(FileOp::Open, file)) return error;
    return Opened(inner_->CreateUnnamed(folder), file);
  }
  Result<int> CreateNamed(int folder, const std::string& name) override {
    std::string file = name;
    if (IsTemporaryName(name)) {
      file = Reading();
      const std::lock_guard lock(mutex_);
      hidden_[name] = file;
    }
    if (const std::error_code error = Trip(FileOp::Open, file)) return error;
    return Opened(inner_->CreateNamed(folder, name), file);
  }
  std::error_code CreateFolder(int folder, const std::string& name) override {
    if (const std::error_code error = Trip(FileOp::CreateFolder, name)) return error;
    return inner_->CreateFolder(folder, name);
  }
  Result<std::vector<ListedName>> List(int folder) override {
    if (const std::error_code error = Trip(FileOp::List, Of(folder))) return error;
    return inner_->List(folder);
  }
  bool IsMediumRoot(int folder) override { return inner_->IsMediumRoot(folder); }
  bool KeepsReplacedWhileOpen(int folder) override { return inner_->KeepsReplacedWhileOpen(folder); }
  Result<NodeStatus> Status(int file) override {
    if (const std::error_code error = Trip(FileOp::Stat, Of(file))) return error;
    return inner_->Status(file);
  }
  Result<NodeStatus> StatusAt(int folder, const std::string& name) override {
    if (const std::error_code error = Trip(FileOp::Stat, Concerning(name))) return error;
    return inner_->StatusAt(folder, name);
  }
  Result<std::size_t> Read(int file, MutableBytes buffer) override {
    if (const std::error_code error = Trip(FileOp::Read, Of(file))) return error;
    return inner_->Read(file, buffer);
  }
  std::error_code Write(int file, Bytes bytes) override {
    if (const std::error_code error = Trip(FileOp::Write, Of(file))) return error;
    return inner_->Write(file, bytes);
  }
  Result<std::size_t> CopyRange(int from, int to, std::size_t most) override {
    if (const std::error_code error = Trip(FileOp::Write, Of(to))) return error;
    return inner_->CopyRange(from, to, most);
  }
  std::error_code StartWriteOut(int file) override {
    if (const std::error_code error = Trip(FileOp::WriteOut, Of(file))) return error;
    return inner_->StartWriteOut(file);
  }
  std::error_code SyncMedium(int handle) override {
    if (const std::error_code error = Trip(FileOp::Sync, Of(handle))) return error;
    return inner_->SyncMedium(handle);
  }
  std::error_code Sync(int handle) override {
    if (const std::error_code error = Trip(FileOp::Sync, Of(handle))) return error;
    return inner_->Sync(handle);
  }
  std::error_code Lock(int file) override {
    if (const std::error_code error = Trip(FileOp::Lock, Of(file))) return error;
    return inner_->Lock(file);
  }
  std::error_code Link(int file, int folder, const std::string& name) override {
    std::string concerned = name;
    if (IsTemporaryName(name)) {
      concerned = Of(file);
      const std::lock_guard lock(mutex_);
      hidden_[name] = concerned;
    }
    if (const std::error_code error = Trip(FileOp::Link, concerned)) return error;
    return inner_->Link(file, folder, name);
  }
  std::error_code Rename(int folder, const std::string& from, const std::string& to) override {
    if (const std::error_code error = Trip(FileOp::Rename, Concerning(to))) return error;
    return inner_->Rename(folder, from, to);
  }
  std::error_code Remove(int folder, const std::string& name) override {
    if (const std::error_code error = Trip(FileOp::Remove, Concerning(name))) return error;
    return inner_->Remove(folder, name);
  }
  std::error_code Close(int handle) override {
    // The handle is closed all the same, as a failing close does.
    const std::error_code error = Trip(FileOp::Close, Of(handle));
    {
      const std::lock_guard lock(mutex_);
      handles_.erase(handle);  // its number is given out again
    }
    const std::error_code closed = inner_->Close(handle);
    return error ? error : closed;
  }

 private:
  struct Rule {
    FileOp op = FileOp::Open;
    std::string file;
    long nth = 1;
    int error = EIO;
    bool every = false;
    bool set = false;
  };

  void Reset() {
    log_.clear();
    counts_.clear();
    rule_ = Rule{};
    failFirst_ = 0;
    failed_ = false;
  }
  Result<int> Opened(Result<int> handle, const std::string& file) {
    if (handle) {
      const std::lock_guard lock(mutex_);
      handles_[*handle] = file;
    }
    return handle;
  }
  std::string Of(int handle) const {
    const std::lock_guard lock(mutex_);
    const auto found = handles_.find(handle);
    return found == handles_.end() ? std::string() : found->second;
  }
  // The file a name stands for: a hidden name we saw created stands for
  // the file written under it.
  std::string Concerning(const std::string& name) const {
    const std::lock_guard lock(mutex_);
    const auto found = hidden_.find(name);
    return found == hidden_.end() ? name : found->second;
  }
  std::string Reading() const {
    const std::lock_guard lock(mutex_);
    const auto found = reading_.find(std::this_thread::get_id());
    return found == reading_.end() ? std::string() : found->second;
  }

  // Answers the error to fail the operation with, if it is to fail.
  std::error_code Trip(FileOp op, const std::string& file) {
    if (beforeOperation) beforeOperation(op, file);
    const std::lock_guard lock(mutex_);
    const Operation operation{op, file};
    if (beforeEach) beforeEach(op);
    log_.push_back(operation);
    int error = 0;
    if (rule_.set) {
      if (op == rule_.op && file == rule_.file) {
        const long n = ++counts_[operation];
        const bool hit = failFirst_ > 0 ? n <= failFirst_ : rule_.every ? n >= rule_.nth : n == rule_.nth;
        if (hit) error = rule_.error;
      }
    }
    if (error == 0) return {};
    failed_ = true;
    failedOp_ = op;
    return ErrorOf(error);
  }

  NativeFileSystem native_;
  FileSystem* inner_;
  mutable std::mutex mutex_;
  std::map<int, std::string> handles_;              // open handle: the file it concerns
  std::map<std::string, std::string> hidden_;       // hidden name: the file written under it
  std::map<std::thread::id, std::string> reading_;  // thread: the file it opened for reading last
  std::vector<Operation> log_;
  std::map<Operation, long> counts_;
  Rule rule_;
  long failFirst_ = 0;
  bool failed_ = false;
  FileOp failedOp_ = FileOp::Open;
};

}  // namespace k2n::test
