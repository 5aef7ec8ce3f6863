// The file layer: files held by RAII handles, block-wise reads and writes,
// and errors that carry their kind and the file's path. Opening answers
// false on failure; every other operation raises a FileError.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "big_endian.h"

namespace k2n {

enum class FileErrorKind { Open, Read, Write, DiskFull, Seek, Close, Rename, Remove, List, CreateFolder };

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

// The operations the fault switch counts.
enum class FileOp { Open, Read, Write, Seek, Close, Rename, Remove, List, CreateFolder, Stat };

// Test switch of the file layer: makes the k-th counted operation fail (as a
// full disk, when asked, if it is a write). Owned by the caller and handed
// to the engine; production code passes none.
class FaultSwitch {
 public:
  void FailAt(long k, bool asDiskFull = false) {
    failAt_ = k;
    diskFull_ = asDiskFull;
    count_ = 0;
    failed_ = false;
  }
  // Counts one operation; true when this one is to fail.
  bool Trip(FileOp op) {
    ++count_;
    if (count_ != failAt_) return false;
    failed_ = true;
    failedOp_ = op;
    return true;
  }
  bool DiskFull() const { return diskFull_; }
  long Count() const { return count_; }
  bool Failed() const { return failed_; }
  FileOp FailedOp() const { return failedOp_; }

 private:
  long failAt_ = 0;
  long count_ = 0;
  bool diskFull_ = false;
  bool failed_ = false;
  FileOp failedOp_ = FileOp::Open;
};

// One open file. Closing in the destructor is quiet: it serves the error
// paths, on which the error that is already travelling matters more.
class File {
 public:
  explicit File(FaultSwitch* faults = nullptr) : faults_(faults) {}
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens an existing regular file for reading; false when it cannot be
  // opened or is not a regular file (a folder, FIFO or device is never read).
  bool OpenRead(const std::filesystem::path& path);
  // Creates a new file that must not exist yet, for writing.
  bool CreateNew(const std::filesystem::path& path);

  // Reads until `buffer` is full or the file ends; answers the count read.
  std::size_t Read(MutableBytes buffer);
  void Write(Bytes bytes);
  void Seek(std::uint64_t offset);
  void Close();
  // Copies the rest of this file, from its position on, to the end of `to`,
  // inside the kernel where it can; answers the count copied.
  std::uint64_t CopyRestTo(File& to);

  // Errors name `path` instead of the file's own path (a hidden file is
  // reported under the name the user knows).
  void ReportAs(std::filesystem::path path) { reportPath_ = std::move(path); }

  bool IsOpen() const { return fd_ >= 0; }
  const std::filesystem::path& Path() const { return path_; }
  // Device and inode of the open file.
  std::pair<std::uint64_t, std::uint64_t> Identity() const;

 private:
  void Check(FileOp op, FileErrorKind kind) const;
  void Release() noexcept;

  const std::filesystem::path& Reported() const { return reportPath_.empty() ? path_ : reportPath_; }

  int fd_ = -1;
  std::filesystem::path path_;
  std::filesystem::path reportPath_;
  FaultSwitch* faults_ = nullptr;
};

void RemoveFile(const std::filesystem::path& path, FaultSwitch* faults = nullptr);
void RenameFile(const std::filesystem::path& from, const std::filesystem::path& to,
                FaultSwitch* faults = nullptr);
// Creates the folder; false when it cannot (it may exist already).
bool CreateFolder(const std::filesystem::path& path, FaultSwitch* faults = nullptr);

// What the file layer knows of a name without following a final link.
enum class NodeType { Missing, File, Folder, Link, Other };
NodeType TypeOf(const std::filesystem::path& path);

// A file that may be replaced: it has a write permission bit set (a file
// marked read-only stays so, also for the administrator) and we may write it.
bool IsWritableFile(const std::filesystem::path& path);

// Names for the hidden files: random, from a generator seeded once (seeding
// costs more than a whole small conversion).
class TemporaryNames {
 public:
  TemporaryNames();
  std::string Next();

 private:
  std::mt19937_64 generator_;
};

// A destination file that appears only complete: it is written to a hidden
// file beside its final name and renamed over that name by Commit(). Until
// then an earlier file of that name stays as it was; destroyed uncommitted,
// the hidden file is removed.
class DestinationFile {
 public:
  explicit DestinationFile(FaultSwitch* faults = nullptr) : file_(faults), faults_(faults) {}
  ~DestinationFile();
  DestinationFile(const DestinationFile&) = delete;
  DestinationFile& operator=(const DestinationFile&) = delete;

  // Creates the hidden file in the folder of `finalPath`; false on failure.
  bool Open(const std::filesystem::path& finalPath, TemporaryNames& names);
  // Callers write in blocks: every call is one write to the file.
  void Write(Bytes bytes);
  // Appends the rest of `source` unchanged.
  void CopyRestFrom(File& source) { written_ += source.CopyRestTo(file_); }
  // Closes the file and renames it over its final name.
  void Commit();
  std::uint64_t BytesWritten() const { return written_; }
  const std::filesystem::path& TemporaryPath() const { return temporary_; }

 private:
  void Discard() noexcept;

  File file_;
  FaultSwitch* faults_;
  std::filesystem::path finalPath_;
  std::filesystem::path temporary_;
  std::uint64_t written_ = 0;
  bool created_ = false;
};

// Prefix of the hidden files that destinations are written to.
inline constexpr std::string_view kTemporaryPrefix = ".k2n-";

}  // namespace k2n
