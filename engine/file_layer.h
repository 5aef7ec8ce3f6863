// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The file layer. A FileSystem answers plain operations on small-number
// handles; Folder and File own such handles (RAII) and turn failures into
// FileErrors that carry their kind and the file's path. Every name is
// resolved relative to a folder handle opened once, so a medium that goes
// away gives errors instead of files written somewhere else.
//
// NativeFileSystem is the implementation for this machine; tests put a
// failing one in its place, and other platforms plug in here.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "big_endian.h"

namespace k2n {

enum class FileErrorKind {
  Open,
  Read,
  Write,
  DiskFull,
  Close,
  Rename,
  Remove,
  List,
  CreateFolder,
  Sync,
  Link,
};

std::string_view Describe(FileErrorKind kind);

class FileError : public std::runtime_error {
 public:
  FileError(FileErrorKind kind, std::filesystem::path path, int systemError);

  FileErrorKind Kind() const { return kind_; }
  const std::filesystem::path& Path() const { return path_; }
  int SystemError() const { return systemError_; }

 private:
  FileErrorKind kind_;
  std::filesystem::path path_;
  int systemError_;
};

// What the file layer knows of a name without following a final link.
enum class NodeType { Missing, File, Folder, Link, Other };

struct NodeStatus {
  NodeType type = NodeType::Missing;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // modification time, in nanoseconds
  std::int64_t changedNs = 0;   // status change time, in nanoseconds
  std::uint64_t links = 0;      // names the file has; 0 once removed
  std::uint64_t device = 0;     // the medium the file is on,
  std::uint64_t inode = 0;      // and which file of it it is
  // A file that may be replaced: it has a write permission bit set (a file
  // marked read-only stays so, also for the administrator) and we may write it.
  bool writable = false;

  // Whether both describe one file (under two names, or the same name).
  bool SameFile(const NodeStatus& other) const { return device == other.device && inode == other.inode; }
};

struct ListedName {
  std::string name;
  bool folder = false;  // a folder, or a link to one
};

// The operations of a file system. Handles are non-negative numbers; every
// operation answers a negative error number (-errno) when it fails.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int OpenFolder(const std::filesystem::path& path) = 0;
  // An existing regular file, for reading; never a FIFO, device or folder.
  virtual int OpenRead(int folder, const std::string& name) = 0;
  // A file without a name, to be linked in later; -EOPNOTSUPP where the
  // file system has no such files.
  virtual int CreateUnnamed(int folder) = 0;
  // A new file that must not exist yet, for writing.
  virtual int CreateNamed(int folder, const std::string& name) = 0;
  virtual int CreateFolder(int folder, const std::string& name) = 0;
  virtual int List(int folder, std::vector<ListedName>& names) = 0;
  // Whether the folder is the root of its medium (1) or not (0).
  virtual int IsMediumRoot(int folder) = 0;
  // Whether a file of the folder's medium that is replaced while it is open
  // stays on the medium, under a hidden name of the file system's own, until
  // it is closed (as FUSE and network file systems keep it); such a copy
  // outlives the run if the medium is pulled before it is closed.
  virtual bool KeepsReplacedWhileOpen(int /*folder*/) { return false; }
  virtual int Status(int file, NodeStatus& status) = 0;
  virtual int StatusAt(int folder, const std::string& name, NodeStatus& status) = 0;

  // Reads until `buffer` is full or the file ends; answers the count read.
  virtual std::int64_t Read(int file, MutableBytes buffer) = 0;
  // Writes all of `bytes`.
  virtual int Write(int file, Bytes bytes) = 0;
  // Copies up to `most` bytes from the position of `from` to the end of
  // `to` inside the system; 0 at the end, -EXDEV (or -ENOSYS, -EINVAL,
  // -EOPNOTSUPP) where it cannot be done that way.
  virtual std::int64_t CopyRange(int from, int to, std::size_t most) = 0;

  // Starts writing the file's data out to the medium without waiting.
  virtual int StartWriteOut(int file) = 0;
  // Waits until the data of every file on the medium of `handle` is on it.
  virtual int SyncMedium(int handle) = 0;
  // Waits until the file (or a folder's names) is on the medium.
  virtual int Sync(int handle) = 0;

  // Takes an exclusive lock on the file without waiting: -EWOULDBLOCK when
  // another open file holds it. The lock ends with the handle.
  virtual int Lock(int file) = 0;
  // Gives an unnamed file a name; -EEXIST when the name is taken.
  virtual int Link(int file, int folder, const std::string& name) = 0;
  // Moves a name within a folder, replacing a file of the new name.
  virtual int Rename(int folder, const std::string& from, const std::string& to) = 0;
  virtual int Remove(int folder, const std::string& name) = 0;
  virtual int Close(int handle) = 0;
};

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
};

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
  [[noreturn]] void Raise(FileErrorKind kind, int result) const;
};

// A folder held open: every name below it is resolved through this handle.
class Folder : public OwnedHandle {
 public:
  Folder() = default;
  // Raises FileError (Open) when it cannot be opened.
  Folder(FileSystem& fs, std::filesystem::path path);

  // An open folder, or none with the error number of the failed open.
  static Folder TryOpen(FileSystem& fs, std::filesystem::path path, int& error);
  std::filesystem::path PathOf(std::string_view name) const { return path_ / std::string(name); }

  // Raises FileError (List).
  std::vector<ListedName> List() const;
  bool IsMediumRoot() const;
  bool KeepsReplacedWhileOpen() const;
  // What the folder itself is; answers 0 or the error number.
  int Status(NodeStatus& status) const;
  // What `name` is (Missing when there is none); answers 0 or the error
  // number of a name that cannot be looked at.
  int StatusOf(const std::string& name, NodeStatus& status) const;
  // Open failures answer a closed File and leave the error number in
  // `error`. Created files report their errors under `reportAs`.
  File OpenRead(const std::string& name, int& error) const;
  File CreateUnnamed(const std::filesystem::path& reportAs, int& error) const;
  File CreateNamed(const std::string& name, const std::filesystem::path& reportAs, int& error) const;
  // Answers 0 or the error number; EEXIST when the name is taken.
  int Link(const File& file, const std::string& name) const;
  int Rename(const std::string& from, const std::string& to) const;
  int Remove(const std::string& name) const;
  // The names below this folder reach the medium; raises FileError (Sync).
  void Sync() const;
  // All data on this folder's medium reaches it; raises FileError (Sync).
  void SyncMedium() const;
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

// Whether a system error says that the process or the system has run out
// of file handles: no fault of the file being opened.
inline bool OutOfHandles(int error) {
  return error == EMFILE || error == ENFILE;
}

// Prefix of the hidden files that destinations are written to.
inline constexpr std::string_view kTemporaryPrefix = ".k2n-";
inline constexpr std::string_view kTemporarySuffix = ".tmp";
bool IsTemporaryName(std::string_view name);

}  // namespace k2n
