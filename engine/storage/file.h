// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Open files and folders of a FileSystem: Folder and File own their handles
// (RAII). A Folder answers what it opens and looks at as values, or the
// reason it failed, for its caller to judge; a File's reads and writes,
// whose failure ends the conversion under way, raise FileErrors that carry
// their kind and the file's path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_system.h"

namespace k2n {

// A handle of a file system and the path its errors name; closed when it
// is destroyed. Closing there is quiet: it serves the error paths, on which
// the error that is already travelling matters more.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  OwnedHandle(FileSystem& fs, int handle, std::filesystem::path path)
      : fs_(&fs), handle_(handle), path_(std::move(path)) {}
  ~OwnedHandle() { Release(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  OwnedHandle(OwnedHandle&& other) noexcept;
  OwnedHandle& operator=(OwnedHandle&& other) noexcept;

  bool IsOpen() const { return handle_ >= 0; }
  int Handle() const { return handle_; }
  // The path errors name (a hidden file is reported under its final name).
  const std::filesystem::path& Path() const { return path_; }

 protected:
  void Release() noexcept;

  FileSystem* fs_ = nullptr;
  int handle_ = -1;
  std::filesystem::path path_;
};

// One open file.
class File : public OwnedHandle {
 public:
  using OwnedHandle::OwnedHandle;

  NodeStatus Status() const;
  // Reads until `buffer` is full or the file ends; answers the count read.
  std::size_t Read(MutableBytes buffer);
  void Write(Bytes bytes);
  // Copies the rest of this file, from its position on, to the end of `to`,
  // inside the system where it can; answers the count copied, and tells
  // `copied` of each piece as it goes.
  std::uint64_t CopyRestTo(File& to, const std::function<void(std::uint64_t)>& copied = {});
  void StartWriteOut();
  // Takes the lock; false when another open file holds it. Where the file
  // system keeps no locks, answers `lockless`.
  bool TryLock(bool lockless);
  void Close();

 private:
  [[noreturn]] void Raise(FileErrorKind kind, std::error_code error) const;
};

// A file opened to read what its medium holds, and how it reads.
struct FileFromMedium {
  File file;
  MediumRead how = MediumRead::Cached;
};

// A folder held open: every name below it is resolved through this handle.
class Folder : public OwnedHandle {
 public:
  Folder() = default;

  static Result<Folder> Open(FileSystem& fs, std::filesystem::path path);
  std::filesystem::path PathOf(std::string_view name) const { return path_ / std::string(name); }

  Result<std::vector<ListedName>> List() const;
  bool IsMediumRoot() const;
  bool KeepsReplacedWhileOpen() const;
  // What the folder itself is.
  Result<NodeStatus> Status() const;
  // What `name` is: Missing when there is none.
  Result<NodeStatus> StatusOf(const std::string& name) const;
  Result<File> OpenRead(const std::string& name) const;
  // For reading what the medium holds (FileSystem::OpenFromMedium).
  Result<FileFromMedium> OpenFromMedium(const std::string& name) const;
  // Created files report their errors under `reportAs`.
  Result<File> CreateUnnamed(const std::filesystem::path& reportAs) const;
  Result<File> CreateNamed(const std::string& name, const std::filesystem::path& reportAs) const;
  // EEXIST when the name is taken.
  std::error_code Link(const File& file, const std::string& name) const;
  std::error_code Rename(const std::string& from, const std::string& to) const;
  std::error_code Remove(const std::string& name) const;
  // The names below this folder reach the medium.
  std::error_code Sync() const;
  // All data on this folder's medium reaches it.
  std::error_code SyncMedium() const;

 private:
  Folder(FileSystem& fs, int handle, std::filesystem::path path) : OwnedHandle(fs, handle, std::move(path)) {}
};

// Prefix of the hidden files that destinations are written to.
inline constexpr std::string_view kTemporaryPrefix = ".k2n-";
inline constexpr std::string_view kTemporarySuffix = ".tmp";
bool IsTemporaryName(std::string_view name);

}  // namespace k2n
