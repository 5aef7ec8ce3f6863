// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The file system of this machine (POSIX calls relative to open folders).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "storage/file_system.h"

namespace k2n {

// The implementation for this machine.
class NativeFileSystem final : public FileSystem {
 public:
  int OpenFolder(const std::filesystem::path& path) override;
  int OpenRead(int folder, const std::string& name) override;
  int CreateUnnamed(int folder) override;
  int CreateNamed(int folder, const std::string& name) override;
  int CreateFolder(int folder, const std::string& name) override;
  int List(int folder, std::vector<ListedName>& names) override;
  int IsMediumRoot(int folder) override;
  bool KeepsReplacedWhileOpen(int folder) override;
  bool ManyThreads() const override { return true; }
  int Status(int file, NodeStatus& status) override;
  int StatusAt(int folder, const std::string& name, NodeStatus& status) override;
  std::int64_t Read(int file, MutableBytes buffer) override;
  int Write(int file, Bytes bytes) override;
  std::int64_t CopyRange(int from, int to, std::size_t most) override;
  int StartWriteOut(int file) override;
  int SyncMedium(int handle) override;
  int Sync(int handle) override;
  int Lock(int file) override;
  int Link(int file, int folder, const std::string& name) override;
  int Rename(int folder, const std::string& from, const std::string& to) override;
  int Remove(int folder, const std::string& name) override;
  int Close(int handle) override;

  int OpenFromMedium(int folder, const std::string& name, MediumRead& how) override;
};

// Creates `name` in `parent` unless it is there already, also when another
// process creates it at the same moment; raises FileError (CreateFolder)
// when it cannot be created and is not a folder afterwards.
void CreateFolderOnce(const std::filesystem::path& parent, const std::string& name);

// Raises the soft limit of files this process may hold open to its hard
// limit, as servers and build tools do; the run sizes the files it holds
// open at once to the limit. Answers the limit now in force.
std::size_t RaiseOpenFileLimit();
// The number of files this process may hold open.
std::size_t OpenFileLimit();

}  // namespace k2n
