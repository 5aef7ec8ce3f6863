// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The operations of a file system that the engine relies on, as plain calls
// on small-number handles that answer their value or the system's reason
// (storage/result.h), and the error a run raises when one of them fails. Every name is resolved relative to a
// folder handle opened once, so a medium that goes away gives errors instead
// of files written somewhere else. NativeFileSystem is the implementation
// for this machine; tests put a failing one in its place, and other
// platforms plug in here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "format/big_endian.h"
#include "storage/result.h"

namespace k2n {

enum class FileErrorKind {
  Open,
  Read,
  Write,
  DiskFull,
  Close,
  Remove,
  List,
  CreateFolder,
  Sync,
  Link,
};

std::string_view Describe(FileErrorKind kind);

class FileError : public std::runtime_error {
 public:
  // `systemError` is empty where the system gave no reason.
  FileError(FileErrorKind kind, std::filesystem::path path, std::error_code systemError);

  FileErrorKind Kind() const { return kind_; }
  const std::filesystem::path& Path() const { return path_; }
  const std::error_code& SystemError() const { return systemError_; }

 private:
  FileErrorKind kind_;
  std::filesystem::path path_;
  std::error_code systemError_;
};

// What the file layer knows of a name without following a final link.
enum class NodeType { Missing, File, Folder, Link, Other };

struct NodeStatus {
  NodeType type = NodeType::Missing;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // modification time, in nanoseconds
  std::uint64_t links = 0;      // names the file has; 0 once removed
  std::uint64_t device = 0;     // the medium the file is on,
  std::uint64_t inode = 0;      // and which file of it it is
  // A file that may be replaced: it has a write permission bit set (a file
  // marked read-only stays so, also for the administrator) and we may write it.
  bool writable = false;

  // Whether both describe one file (under two names, or the same name).
  bool SameFile(const NodeStatus& other) const { return device == other.device && inode == other.inode; }
};

// How a file opened to read what its medium holds is read.
enum class MediumRead {
  Direct,   // unbuffered: reads go straight to the medium
  Dropped,  // buffered, after this machine's cached copy of it was dropped
  Cached,   // through a cache that cannot be passed here: a medium kept in
            // memory, or a driver (FUSE) that reads its device through one
};

// Unbuffered reads go in whole blocks of this size, into buffers aligned to it.
inline constexpr std::size_t kDirectReadAlign = 4096;

// A file opened to read what its medium holds, and how it reads.
struct MediumHandle {
  int handle = -1;
  MediumRead how = MediumRead::Cached;
};

struct ListedName {
  std::string name;
  bool folder = false;  // a folder, or a link to one
};

// The operations of a file system. Handles are non-negative numbers; every
// operation answers its value, or the reason it failed.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual Result<int> OpenFolder(const std::filesystem::path& path) = 0;
  // An existing regular file, for reading; never a FIFO, device or folder
  // (EINVAL for those).
  virtual Result<int> OpenRead(int folder, const std::string& name) = 0;
  // A file without a name, to be linked in later; EOPNOTSUPP where the
  // file system has no such files.
  virtual Result<int> CreateUnnamed(int folder) = 0;
  // A new file that must not exist yet, for writing.
  virtual Result<int> CreateNamed(int folder, const std::string& name) = 0;
  virtual std::error_code CreateFolder(int folder, const std::string& name) = 0;
  virtual Result<std::vector<ListedName>> List(int folder) = 0;
  // Whether the folder is the root of its medium; true also where that
  // cannot be told.
  virtual bool IsMediumRoot(int folder) = 0;
  // Whether a file of the folder's medium that is replaced while it is open
  // stays on the medium, under a hidden name of the file system's own, until
  // it is closed (as FUSE and network file systems keep it); such a copy
  // outlives the run if the medium is pulled before it is closed.
  virtual bool KeepsReplacedWhileOpen(int /*folder*/) { return false; }
  // Whether it takes calls from many threads at once, so that replaced
  // files may be closed on threads of their own.
  virtual bool ManyThreads() const { return false; }
  virtual Result<NodeStatus> Status(int file) = 0;
  // What `name` is, without following a final link; ENOENT when there is none.
  virtual Result<NodeStatus> StatusAt(int folder, const std::string& name) = 0;

  // Reads until `buffer` is full or the file ends; answers the count read.
  virtual Result<std::size_t> Read(int file, MutableBytes buffer) = 0;
  // Writes all of `bytes`.
  virtual std::error_code Write(int file, Bytes bytes) = 0;
  // Copies up to `most` bytes from the position of `from` to the end of
  // `to` inside the system; answers the count copied, 0 at the end. EXDEV
  // (or ENOSYS, EINVAL, EOPNOTSUPP) where it cannot be done that way.
  virtual Result<std::size_t> CopyRange(int from, int to, std::size_t most) = 0;

  // Starts writing the file's data out to the medium without waiting.
  virtual std::error_code StartWriteOut(int file) = 0;
  // Waits until the data of every file on the medium of `handle` is on it.
  virtual std::error_code SyncMedium(int handle) = 0;
  // Waits until the file (or a folder's names) is on the medium.
  virtual std::error_code Sync(int handle) = 0;

  // Takes an exclusive lock on the file without waiting: EWOULDBLOCK when
  // another open file holds it. The lock ends with the handle.
  virtual std::error_code Lock(int file) = 0;
  // Gives an unnamed file a name; EEXIST when the name is taken.
  virtual std::error_code Link(int file, int folder, const std::string& name) = 0;
  // Moves a name within a folder, replacing a file of the new name.
  virtual std::error_code Rename(int folder, const std::string& from, const std::string& to) = 0;
  virtual std::error_code Remove(int folder, const std::string& name) = 0;
  virtual std::error_code Close(int handle) = 0;

  // Reading back what the medium holds.
  // An existing regular file, for reading what its medium holds rather than
  // what this machine keeps of it in memory: unbuffered where the file
  // system takes that, else once its data is on the medium and its cached
  // pages are dropped. Tells which of these it did.
  virtual Result<MediumHandle> OpenFromMedium(int folder, const std::string& name) = 0;
};

// Whether a system error says that the process or the system has run out
// of file handles: no fault of the file being opened.
inline bool OutOfHandles(const std::error_code& error) {
  return error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system;
}

}  // namespace k2n
