// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The file system of this machine (POSIX calls relative to open folders).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#if defined(_WIN32)
#include <mutex>
#include <unordered_map>
#endif

#include "storage/file_system.h"

namespace k2n {

// The implementation for this machine.
class NativeFileSystem final : public FileSystem {
 public:
  Result<int> OpenFolder(const std::filesystem::path& path) override;
  Result<int> OpenRead(int folder, const std::string& name) override;
  Result<int> CreateUnnamed(int folder) override;
  Result<int> CreateNamed(int folder, const std::string& name) override;
  std::error_code CreateFolder(int folder, const std::string& name) override;
  Result<std::vector<ListedName>> List(int folder) override;
  bool IsMediumRoot(int folder) override;
  bool KeepsReplacedWhileOpen(int folder) override;
  bool ManyThreads() const override { return true; }
  Result<NodeStatus> Status(int file) override;
  Result<NodeStatus> StatusAt(int folder, const std::string& name) override;
  Result<std::size_t> Read(int file, MutableBytes buffer) override;
  std::error_code Write(int file, Bytes bytes) override;
  Result<std::size_t> CopyRange(int from, int to, std::size_t most) override;
  std::error_code StartWriteOut(int file) override;
  std::error_code SyncMedium(int handle) override;
  std::error_code Sync(int handle) override;
  std::error_code Lock(int file) override;
  std::error_code Link(int file, int folder, const std::string& name) override;
  std::error_code Rename(int folder, const std::string& from, const std::string& to) override;
  std::error_code Remove(int folder, const std::string& name) override;
  std::error_code Close(int handle) override;

  Result<MediumHandle> OpenFromMedium(int folder, const std::string& name) override;

#if defined(_WIN32)
 private:
  // A folder's present path, asked of its handle; else the path it was
  // opened by.
  Result<std::wstring> FolderPath(int folder);

  std::mutex mutex_;
  std::unordered_map<int, std::wstring> openedAs_;  // folders by handle
#endif
};

// Creates `name` in `parent` unless it is there already, also when another
// process creates it at the same moment; raises FileError (CreateFolder)
// when it cannot be created and is not a folder afterwards.
void CreateFolderOnce(const std::filesystem::path& parent, const std::string& name);

// For a process that ends right after: `file` (-1 for none), still being
// written on other threads, comes to write into nothing, and `name` in
// `folder` is removed. Some file systems (FUSE) would keep a removed file
// that is still open under a hidden name of their own.
void RemoveWhileWritten(int folder, const std::string& name, int file) noexcept;

// Raises the soft limit of files this process may hold open to its hard
// limit, as servers and build tools do; the run sizes the files it holds
// open at once to the limit. Answers the limit now in force.
std::size_t RaiseOpenFileLimit();
// The number of files this process may hold open.
std::size_t OpenFileLimit();

}  // namespace k2n
