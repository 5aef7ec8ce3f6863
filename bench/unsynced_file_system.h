// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// This machine's file system with every write-out and sync left out, to
// measure the engine alone: what a run writes through it is not known to be
// on the medium when the run ends.
#pragma once

#include "storage/native_file_system.h"

namespace k2n::bench {

// Hands each call, arguments unchanged, to the one NativeFileSystem it owns and returns that
// answer as it comes, so handles, listings and errors are the native ones. The calls that would
// push data to the medium are the exception: they ignore their handle and report success at once,
// so the engine goes on as if the work had been done. A caller that passes this object by address,
// as bench/run_unsynced.cpp does, has to keep it alive for as long as the engine uses it.
class UnsyncedFileSystem final : public FileSystem {
 public:
  Result<int> OpenFolder(const std::filesystem::path& path) override { return native_.OpenFolder(path); }
  Result<int> OpenRead(int folder, const std::string& name) override {
    return native_.OpenRead(folder, name);
  }
  Result<int> CreateUnnamed(int folder) override { return native_.CreateUnnamed(folder); }
  Result<int> CreateNamed(int folder, const std::string& name) override {
    return native_.CreateNamed(folder, name);
  }
  std::error_code CreateFolder(int folder, const std::string& name) override {
    return native_.CreateFolder(folder, name);
  }
  Result<std::vector<ListedName>> List(int folder) override { return native_.List(folder); }
  bool IsMediumRoot(int folder) override { return native_.IsMediumRoot(folder); }
  bool KeepsReplacedWhileOpen(int folder) override { return native_.KeepsReplacedWhileOpen(folder); }
  bool ManyThreads() const override { return native_.ManyThreads(); }
  Result<NodeStatus> Status(int file) override { return native_.Status(file); }
  Result<NodeStatus> StatusAt(int folder, const std::string& name) override {
    return native_.StatusAt(folder, name);
  }
  Result<std::size_t> Read(int file, MutableBytes buffer) override { return native_.Read(file, buffer); }
  // Writes still go to the real file system, so the files can be read back in full after a normal
  // run; only the wait for the medium is gone.
  std::error_code Write(int file, Bytes bytes) override { return native_.Write(file, bytes); }
  Result<std::size_t> CopyRange(int from, int to, std::size_t most) override {
    return native_.CopyRange(from, to, most);
  }
  // A default std::error_code holds 0 and tests as false, which means no error.
  std::error_code StartWriteOut(int /*file*/) override { return {}; }
  std::error_code SyncMedium(int /*handle*/) override { return {}; }
  std::error_code Sync(int /*handle*/) override { return {}; }
  std::error_code Lock(int file) override { return native_.Lock(file); }
  std::error_code Link(int file, int folder, const std::string& name) override {
    return native_.Link(file, folder, name);
  }
  std::error_code Rename(int folder, const std::string& from, const std::string& to) override {
    return native_.Rename(folder, from, to);
  }
  std::error_code Remove(int folder, const std::string& name) override {
    return native_.Remove(folder, name);
  }
  std::error_code Close(int handle) override { return native_.Close(handle); }
  Result<MediumHandle> OpenFromMedium(int folder, const std::string& name) override {
    return native_.OpenFromMedium(folder, name);
  }

 private:
  // Handles are opened, used and closed through this same member, so no handle passes between two
  // file system objects.
  NativeFileSystem native_;
};

}  // namespace k2n::bench
