/*
 * Wraps POSIX descriptors and folder calls so that failures surface as typed errors, and a
 * destination is replaced only once its content is complete. Opening answers false on failure,
 * while reading, writing, seeking and closing throw FileError with the system's error number. A
 * destination is opened under a temporary name, written, then committed, which closes it and
 * renames it into place; if it is destroyed before that, the temporary file is removed. An
 * optional fault switch is asked ahead of the operations, so that failures can be provoked without
 * a failing disk.
 */
#include "file_layer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace k2n {
namespace fs = std::filesystem;

std::string_view Describe(FileErrorKind kind) {
  switch (kind) {
    case FileErrorKind::Open:
      return "cannot open";
    case FileErrorKind::Read:
      return "read error";
    case FileErrorKind::Write:
      return "write error";
    case FileErrorKind::DiskFull:
      return "disk full";
    case FileErrorKind::Seek:
      return "seek error";
    case FileErrorKind::Close:
      return "close error";
    case FileErrorKind::Rename:
      return "cannot rename";
    case FileErrorKind::Remove:
      return "cannot remove";
    case FileErrorKind::List:
      return "cannot list folder";
    case FileErrorKind::CreateFolder:
      return "cannot create folder";
  }
  return "file error";
}

namespace {

// A systemError of 0 means there is no system text to add, so the parentheses are left out.
std::string Message(FileErrorKind kind, const fs::path& path, int systemError) {
  std::string text(Describe(kind));
  text += ": ";
  text += path.string();
  if (systemError != 0) {
    text += " (";
    text += std::strerror(systemError);
    text += ")";
  }
  return text;
}

// A null switch means that no faults are injected.
bool Tripped(FaultSwitch* faults, FileOp op) {
  return faults != nullptr && faults->Trip(op);
}

}  // namespace

// The base class is initialised first, so the message is built from `path` before the path is
// moved into its field.
FileError::FileError(FileErrorKind kind, fs::path path, int systemError)
    : std::runtime_error(Message(kind, path, systemError)),
      kind_(kind),
      path_(std::move(path)),
      systemError_(systemError) {}

File::~File() {
  Release();
}

// The source is left with descriptor -1, so its destructor closes nothing and the descriptor keeps
// one owner.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      reportPath_(std::move(other.reportPath_)),
      faults_(other.faults_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    reportPath_ = std::move(other.reportPath_);
    faults_ = other.faults_;
  }
  return *this;
}

// Ignores close errors because destructors and moves cannot report them; a writer that must know
// calls Close instead.
void File::Release() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void File::Check(FileOp op, FileErrorKind kind) const {
  if (Tripped(faults_, op)) {
    const bool full = kind == FileErrorKind::Write && faults_->DiskFull();
    throw FileError(full ? FileErrorKind::DiskFull : kind, Reported(), full ? ENOSPC : EIO);
  }
}

// Anything but a regular file is refused after opening, by looking at the descriptor itself, so
// the path cannot change between check and use.
bool File::OpenRead(const fs::path& path) {
  Release();
  path_ = path;
  reportPath_.clear();
  if (Tripped(faults_, FileOp::Open)) {
    errno = EIO;
    return false;
  }
  // Non-blocking, so that a FIFO without a writer cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool File::CreateNew(const fs::path& path) {
  Release();
  path_ = path;
  reportPath_.clear();
  if (Tripped(faults_, FileOp::Open)) {
    // DestinationFile::Open reads errno after a failure; EIO differs from EEXIST, so an injected
    // fault ends its attempts at once.
    errno = EIO;
    return false;
  }
  constexpr mode_t kReadWriteAll = 0666;  // narrowed by the user's umask
  // O_EXCL makes a name that is already taken fail with EEXIST instead of opening the file that is
  // there.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kReadWriteAll);
  if (fd < 0) return false;
  fd_ = fd;
  return true;
}

// Repeats short reads until the buffer is full or the file ends, so a count below the buffer's
// size means the end of the file. ConvertFile relies on this to stop.
std::size_t File::Read(MutableBytes buffer) {
  Check(FileOp::Read, FileErrorKind::Read);
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::read(fd_, buffer.data() + done, buffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(FileErrorKind::Read, Reported(), errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void File::Write(Bytes bytes) {
  Check(FileOp::Write, FileErrorKind::Write);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The system may take fewer bytes than offered: if 4096 of 10000 go out, the next turn offers
    // the remaining 5904.
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      const bool full = error == ENOSPC || error == EDQUOT;
      throw FileError(full ? FileErrorKind::DiskFull : FileErrorKind::Write, Reported(), error);
    }
    done += static_cast<std::size_t>(n);
  }
}

void File::Seek(std::uint64_t offset) {
  Check(FileOp::Seek, FileErrorKind::Seek);
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    throw FileError(FileErrorKind::Seek, Reported(), errno);
  }
}

// Copies from the current position of this file to that of `to`, and answers the number of bytes
// copied.
std::uint64_t File::CopyRestTo(File& to) {
  std::uint64_t copied = 0;
  constexpr std::size_t kChunk = 1 << 20;
#if !defined(__EMSCRIPTEN__)  // the browser's C library has no copy_file_range
  for (;;) {
    Check(FileOp::Read, FileErrorKind::Read);
    to.Check(FileOp::Write, FileErrorKind::Write);
    // Null offsets make the kernel use and advance both file positions, so the plain loop below
    // can carry on where this one stopped, with `copied` still right.
    const ssize_t n = ::copy_file_range(fd_, nullptr, to.fd_, nullptr, kChunk, 0);
    if (n == 0) return copied;
    if (n > 0) {
      copied += static_cast<std::uint64_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == ENOSPC || errno == EDQUOT) throw FileError(FileErrorKind::DiskFull, to.Reported(), errno);
    break;  // not to be had here, or an error: the plain way below tells which file failed
  }
#endif
  std::vector<Byte> buffer(kChunk);
  for (std::size_t n = Read(buffer); n > 0; n = Read(buffer)) {
    to.Write(Bytes(buffer).first(n));
    copied += n;
  }
  return copied;
}

void File::Close() {
  if (fd_ < 0) return;
  // The descriptor is given up before closing, so a throw from here cannot lead the destructor to
  // close the same number again.
  const int fd = std::exchange(fd_, -1);
  const bool injected = Tripped(faults_, FileOp::Close);
  if (::close(fd) != 0 && errno != EINTR) throw FileError(FileErrorKind::Close, Reported(), errno);
  if (injected) throw FileError(FileErrorKind::Close, Reported(), EIO);
}

// Device and inode together identify a file whatever path or hard link led to it; {0, 0} stands
// for no open file.
std::pair<std::uint64_t, std::uint64_t> File::Identity() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return {0, 0};
  return {info.st_dev, info.st_ino};
}

void RemoveFile(const fs::path& path, FaultSwitch* faults) {
  if (Tripped(faults, FileOp::Remove)) throw FileError(FileErrorKind::Remove, path, EIO);
  if (::unlink(path.c_str()) != 0) throw FileError(FileErrorKind::Remove, path, errno);
}

void RenameFile(const fs::path& from, const fs::path& to, FaultSwitch* faults) {
  if (Tripped(faults, FileOp::Rename)) throw FileError(FileErrorKind::Rename, to, EIO);
  if (::rename(from.c_str(), to.c_str()) != 0) throw FileError(FileErrorKind::Rename, to, errno);
}

bool CreateFolder(const fs::path& path, FaultSwitch* faults) {
  if (Tripped(faults, FileOp::CreateFolder)) return false;
  constexpr mode_t kFolderMode = 0777;  // narrowed by the user's umask
  return ::mkdir(path.c_str(), kFolderMode) == 0;
}

// Does not follow links, so a link is told apart from its target. Any failure of lstat counts as
// Missing.
NodeType TypeOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return NodeType::Missing;
  if (S_ISREG(info.st_mode)) return NodeType::File;
  if (S_ISDIR(info.st_mode)) return NodeType::Folder;
  if (S_ISLNK(info.st_mode)) return NodeType::Link;
  return NodeType::Other;
}

bool IsWritableFile(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
  // Access alone would let root write a file of mode 0444; the mode bits make such a file count as
  // read-only for root too.
  return (info.st_mode & kAnyWrite) != 0 && ::access(path.c_str(), W_OK) == 0;
}

DestinationFile::~DestinationFile() {
  Discard();
}

TemporaryNames::TemporaryNames() : generator_(std::random_device{}()) {}

std::string TemporaryNames::Next() {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(generator_()));
  return std::string(kTemporaryPrefix) + suffix + ".tmp";
}

bool DestinationFile::Open(const fs::path& finalPath, TemporaryNames& names) {
  finalPath_ = finalPath;
  constexpr int kAttempts = 16;  // names already taken are passed over
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // The temporary file sits in the destination's own folder, since a rename cannot cross file
    // systems.
    const fs::path temporary = finalPath.parent_path() / names.Next();
    if (file_.CreateNew(temporary)) {
      file_.ReportAs(finalPath);
      temporary_ = temporary;
      created_ = true;
      return true;
    }
    // Another name helps only when this one was taken; other errors would come back on each
    // attempt.
    if (errno != EEXIST) break;
  }
  finalPath_.clear();
  return false;
}

void DestinationFile::Write(Bytes bytes) {
  if (bytes.empty()) return;
  written_ += bytes.size();
  file_.Write(bytes);
}

// Closing comes first, so a late write error throws while the old destination is still in place.
// The flag is cleared last, so after a failure the destructor still removes the temporary file.
void DestinationFile::Commit() {
  file_.Close();
  RenameFile(temporary_, finalPath_, faults_);
  created_ = false;
}

void DestinationFile::Discard() noexcept {
  if (!created_) return;  // never created, or committed
  // Assigning an empty File closes the descriptor and keeps the fault switch for later use.
  file_ = File(faults_);
  ::unlink(temporary_.c_str());
  created_ = false;
}

}  // namespace k2n
