// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The file system of this machine (Linux): every name resolved relative to
// a folder handle, unnamed files, write-out started per file, syncs of a
// file, a folder or a whole medium, and locks that end with their handle.
// A build for another platform puts its own implementation in this file's
// place.
#include "storage/native_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>

namespace k2n {
namespace fs = std::filesystem;
namespace {

std::error_code LastError() {
  return ErrorOf(errno);
}

// The handle a call answered, or why there is none.
Result<int> Opened(int returned) {
  if (returned < 0) return LastError();
  return returned;
}

// Why a call that answers -1 on failure failed; empty when it did not.
std::error_code Done(int returned) {
  return returned < 0 ? LastError() : std::error_code();
}

// Retries a call that a signal interrupted.
template <typename Call>
auto Retry(Call call) {
  for (;;) {
    auto returned = call();
    if (returned >= 0 || errno != EINTR) return returned;
  }
}

std::int64_t Nanoseconds(const struct timespec& time) {
  constexpr std::int64_t kPerSecond = 1'000'000'000;
  return static_cast<std::int64_t>(time.tv_sec) * kPerSecond + time.tv_nsec;
}

NodeStatus StatusFrom(const struct stat& info) {
  NodeStatus status;
  if (S_ISREG(info.st_mode)) {
    status.type = NodeType::File;
  } else if (S_ISDIR(info.st_mode)) {
    status.type = NodeType::Folder;
  } else if (S_ISLNK(info.st_mode)) {
    status.type = NodeType::Link;
  } else {
    status.type = NodeType::Other;
  }
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.modifiedNs = Nanoseconds(info.st_mtim);
  status.links = static_cast<std::uint64_t>(info.st_nlink);
  status.device = static_cast<std::uint64_t>(info.st_dev);
  status.inode = static_cast<std::uint64_t>(info.st_ino);
  constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
  status.writable = (info.st_mode & kAnyWrite) != 0;
  return status;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool IsFolderEntry(int folder, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};  // follows links: a link to a folder counts as a folder
  return ::fstatat(folder, entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

constexpr mode_t kReadWriteAll = 0666;  // narrowed by the user's umask
constexpr mode_t kFolderMode = 0777;    // narrowed by the user's umask

}  // namespace

// ---------------------------------------------------------------------------
// NativeFileSystem

Result<int> NativeFileSystem::OpenFolder(const fs::path& path) {
  return Opened(Retry([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
}

Result<int> NativeFileSystem::OpenRead(int folder, const std::string& name) {
  // Non-blocking, so that a FIFO without a writer cannot hang the open.
  const int fd =
      Retry([&] { return ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
  if (fd < 0) return LastError();
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::errc::invalid_argument;
  }
  return fd;
}

Result<int> NativeFileSystem::CreateUnnamed(int folder) {
  const int fd =
      Retry([&] { return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kReadWriteAll); });
  if (fd >= 0) return fd;
  // Older systems and some file systems answer these for "no unnamed files".
  if (errno == EISDIR || errno == ENOENT) return std::errc::operation_not_supported;
  return LastError();
}

Result<int> NativeFileSystem::CreateNamed(int folder, const std::string& name) {
  return Opened(Retry([&] {
    return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    kReadWriteAll);
  }));
}

std::error_code NativeFileSystem::CreateFolder(int folder, const std::string& name) {
  return Done(::mkdirat(folder, name.c_str(), kFolderMode));
}

Result<std::vector<ListedName>> NativeFileSystem::List(int folder) {
  // The listing reads through its own handle, so that the folder's stays
  // at its start for the next listing.
  const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return LastError();
  const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(own));
  if (!dir) {
    const std::error_code error = LastError();
    ::close(own);
    return error;
  }
  std::vector<ListedName> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return LastError();
      return names;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.push_back({std::string(name), IsFolderEntry(own, *entry)});
  }
}

bool NativeFileSystem::IsMediumRoot(int folder) {
  struct stat self {};
  struct stat parent {};
  if (::fstat(folder, &self) != 0 || ::fstatat(folder, "..", &parent, 0) != 0) return true;
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

#if defined(__EMSCRIPTEN__)
bool NativeFileSystem::KeepsReplacedWhileOpen(int /*folder*/) {
  return false;
}
#else
bool NativeFileSystem::KeepsReplacedWhileOpen(int folder) {
  // FUSE renames such a file to ".fuse_hidden…", NFS to ".nfs…", CIFS to
  // ".smb…"; each removes it only once the file is closed.
  constexpr unsigned long kFuse = 0x65735546;
  constexpr unsigned long kNfs = 0x6969;
  constexpr unsigned long kCifs = 0xFF534D42;
  constexpr unsigned long kSmb2 = 0xFE534D42;
  struct statfs info {};
  if (::fstatfs(folder, &info) != 0) return false;
  const auto type = static_cast<unsigned long>(info.f_type);
  return type == kFuse || type == kNfs || type == kCifs || type == kSmb2;
}
#endif

Result<NodeStatus> NativeFileSystem::Status(int file) {
  struct stat info {};
  if (::fstat(file, &info) != 0) return LastError();
  NodeStatus status = StatusFrom(info);
  status.writable = status.writable && ::faccessat(file, "", W_OK, AT_EMPTY_PATH) == 0;
  return status;
}

Result<NodeStatus> NativeFileSystem::StatusAt(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  NodeStatus status = StatusFrom(info);
  status.writable = status.writable && ::faccessat(folder, name.c_str(), W_OK, 0) == 0;
  return status;
}

Result<std::size_t> NativeFileSystem::Read(int file, MutableBytes buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::read(file, buffer.data() + done, buffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::error_code NativeFileSystem::Write(int file, Bytes bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// The browser's C library has no in-kernel copy, no write-out hint and no
// file-system-wide sync: its files live in the page's memory or storage,
// where a plain copy and an fsync of the file serve.
#if defined(__EMSCRIPTEN__)
Result<std::size_t> NativeFileSystem::CopyRange(int /*from*/, int /*to*/, std::size_t /*most*/) {
  return std::errc::function_not_supported;
}

std::error_code NativeFileSystem::StartWriteOut(int /*file*/) {
  return {};
}

std::error_code NativeFileSystem::SyncMedium(int handle) {
  return Done(Retry([&] { return ::fsync(handle); }));
}

std::error_code NativeFileSystem::Sync(int handle) {
  const int result = Retry([&] { return ::fsync(handle); });
  // A folder there has nothing to sync.
  if (result != 0 && (errno == EINVAL || errno == EBADF)) return {};
  return Done(result);
}
#else
Result<std::size_t> NativeFileSystem::CopyRange(int from, int to, std::size_t most) {
  const ssize_t n = Retry([&] { return ::copy_file_range(from, nullptr, to, nullptr, most, 0); });
  if (n < 0) return LastError();
  return static_cast<std::size_t>(n);
}

std::error_code NativeFileSystem::StartWriteOut(int file) {
  const int result = ::sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE);
  // A file system without it starts nothing; the barrier still waits.
  if (result != 0 && (errno == ESPIPE || errno == EINVAL || errno == ENOSYS)) return {};
  return Done(result);
}

std::error_code NativeFileSystem::SyncMedium(int handle) {
  return Done(::syncfs(handle));
}

std::error_code NativeFileSystem::Sync(int handle) {
  const int result = Retry([&] { return ::fsync(handle); });
  // Folders of some file systems cannot be synced alone; syncing the medium
  // makes their names durable all the same.
  if (result != 0 && (errno == EINVAL || errno == EBADF)) return Done(::syncfs(handle));
  return Done(result);
}
#endif

std::error_code NativeFileSystem::Lock(int file) {
  return Done(Retry([&] { return ::flock(file, LOCK_EX | LOCK_NB); }));
}

std::error_code NativeFileSystem::Link(int file, int folder, const std::string& name) {
  // Naming an unnamed file by its handle needs a privilege; the path of the
  // handle in /proc does not.
  if (::linkat(file, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return {};
  if (errno != ENOENT && errno != EPERM) return LastError();
  char self[sizeof "/proc/self/fd/" + 3 * sizeof(int)];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", file);
  return Done(::linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW));
}

std::error_code NativeFileSystem::Rename(int folder, const std::string& from, const std::string& to) {
  return Done(::renameat(folder, from.c_str(), folder, to.c_str()));
}

std::error_code NativeFileSystem::Remove(int folder, const std::string& name) {
  return Done(::unlinkat(folder, name.c_str(), 0));
}

std::error_code NativeFileSystem::Close(int handle) {
  // After an interrupted close the handle is gone all the same.
  if (::close(handle) != 0 && errno != EINTR) return LastError();
  return {};
}

// ---------------------------------------------------------------------------
// Reading back what the medium holds

#if defined(__EMSCRIPTEN__)
Result<MediumHandle> NativeFileSystem::OpenFromMedium(int folder, const std::string& name) {
  const Result<int> handle = OpenRead(folder, name);
  if (!handle) return handle.Error();
  return MediumHandle{*handle, MediumRead::Cached};
}
#else
namespace {

// Media that live in memory: what the cache holds is all there is.
bool InMemory(unsigned long type) {
  constexpr unsigned long kTmpfs = 0x01021994;
  constexpr unsigned long kRamfs = 0x858458f6;
  return type == kTmpfs || type == kRamfs;
}

}  // namespace

Result<MediumHandle> NativeFileSystem::OpenFromMedium(int folder, const std::string& name) {
  struct statfs info {};
  if (::fstatfs(folder, &info) != 0) return LastError();
  const auto type = static_cast<unsigned long>(info.f_type);
  constexpr unsigned long kFuse = 0x65735546;
  if (InMemory(type)) {
    const Result<int> handle = OpenRead(folder, name);
    if (!handle) return handle.Error();
    return MediumHandle{*handle, MediumRead::Cached};
  }
  // Unbuffered where the file system takes it; a FUSE driver would read
  // its device through that device's cache all the same.
  if (type != kFuse) {
    const int fd = Retry([&] {
      return ::openat(folder, name.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    });
    if (fd >= 0) {
      struct stat file {};
      if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        ::close(fd);
        return std::errc::invalid_argument;
      }
      return MediumHandle{fd, MediumRead::Direct};
    }
    if (errno != EINVAL && errno != EOPNOTSUPP) return LastError();
  }
  const Result<int> handle = OpenRead(folder, name);
  if (!handle) return handle.Error();
  const int fd = *handle;
  // Pages still to be written cannot be dropped: they go out first.
  if (Retry([&] { return ::fdatasync(fd); }) != 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
    return MediumHandle{fd, MediumRead::Cached};
  }
  return MediumHandle{fd, type == kFuse ? MediumRead::Cached : MediumRead::Dropped};
}
#endif

#if defined(__EMSCRIPTEN__)
std::size_t RaiseOpenFileLimit() {
  return OpenFileLimit();
}

std::size_t OpenFileLimit() {
  return std::numeric_limits<std::size_t>::max();  // the page's files are no system handles
}
#else
namespace {
std::size_t Handles(rlim_t limit) {
  return limit == RLIM_INFINITY || limit > std::numeric_limits<std::size_t>::max()
             ? std::numeric_limits<std::size_t>::max()
             : static_cast<std::size_t>(limit);
}
}  // namespace

std::size_t RaiseOpenFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return OpenFileLimit();
  if (limit.rlim_cur != limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return Handles(raised.rlim_cur);
  }
  return Handles(limit.rlim_cur);
}

std::size_t OpenFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::numeric_limits<std::size_t>::max();
  return Handles(limit.rlim_cur);
}
#endif

void RemoveWhileWritten(int folder, const std::string& name, int file) noexcept {
  if (file >= 0) {
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
      ::dup3(nothing, file, O_CLOEXEC);
      ::close(nothing);
    }
  }
  ::unlinkat(folder, name.c_str(), 0);
}

}  // namespace k2n
