// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// This machine's file system with every write-out and sync left out, to
// measure the engine alone: what a run writes through it is not known to be
// on the medium when the run ends.
#pragma once

#include "storage/native_file_system.h"

namespace k2n::bench {

class UnsyncedFileSystem final : public FileSystem {
 public:
  int OpenFolder(const std::filesystem::path& path) override { return native_.OpenFolder(path); }
  int OpenRead(int folder, const std::string& name) override { return native_.OpenRead(folder, name); }
  int CreateUnnamed(int folder) override { return native_.CreateUnnamed(folder); }
  int CreateNamed(int folder, const std::string& name) override { return native_.CreateNamed(folder, name); }
  int CreateFolder(int folder, const std::string& name) override {
    return native_.CreateFolder(folder, name);
  }
  int List(int folder, std::vector<ListedName>& names) override { return native_.List(folder, names); }
  int IsMediumRoot(int folder) override { return native_.IsMediumRoot(folder); }
  bool KeepsReplacedWhileOpen(int folder) override { return native_.KeepsReplacedWhileOpen(folder); }
  bool ManyThreads() const override { return native_.ManyThreads(); }
  int Status(int file, NodeStatus& status) override { return native_.Status(file, status); }
  int StatusAt(int folder, const std::string& name, NodeStatus& status) override {
    return native_.StatusAt(folder, name, status);
  }
  std::int64_t Read(int file, MutableBytes buffer) override { return native_.Read(file, buffer); }
  int Write(int file, Bytes bytes) override { return native_.Write(file, bytes); }
  std::int64_t CopyRange(int from, int to, std::size_t most) override {
    return native_.CopyRange(from, to, most);
  }
  int StartWriteOut(int /*file*/) override { return 0; }
  int SyncMedium(int /*handle*/) override { return 0; }
  int Sync(int /*handle*/) override { return 0; }
  int Lock(int file) override { return native_.Lock(file); }
  int Link(int file, int folder, const std::string& name) override {
    return native_.Link(file, folder, name);
  }
  int Rename(int folder, const std::string& from, const std::string& to) override {
    return native_.Rename(folder, from, to);
  }
  int Remove(int folder, const std::string& name) override { return native_.Remove(folder, name); }
  int Close(int handle) override { return native_.Close(handle); }
  int OpenFromMedium(int folder, const std::string& name, MediumRead& how) override {
    return native_.OpenFromMedium(folder, name, how);
  }

 private:
  NativeFileSystem native_;
};

}  // namespace k2n::bench
