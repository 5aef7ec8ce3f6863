// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "storage/file.h"

#include <cerrno>
#include <utility>

#include "storage/path_text.h"

namespace k2n {
namespace fs = std::filesystem;

// Each enumerator has its own case and there is no default, so a compiler that checks switches can
// point out a kind added without a text. The return after the switch serves values outside the
// enumeration.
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
    case FileErrorKind::Close:
      return "close error";
    case FileErrorKind::Remove:
      return "cannot remove";
    case FileErrorKind::List:
      return "cannot list folder";
    case FileErrorKind::CreateFolder:
      return "cannot create folder";
    case FileErrorKind::Sync:
      return "cannot write to the medium";
    case FileErrorKind::Link:
      return "cannot name";
  }
  return "file error";
}

namespace {

// Gives "disk full: <path> (<reason>)" for a DiskFull with a system error. An error code of zero
// leaves out the brackets, as in "cannot open: <path>".
std::string Message(FileErrorKind kind, const fs::path& path, const std::error_code& systemError) {
  std::string text(Describe(kind));
  text += ": ";
  text += PathText(path);
  if (systemError) {
    text += " (";
    text += systemError.message();
    text += ")";
  }
  return text;
}

}  // namespace

// The base class is initialised before the members, so Message reads `path` before it is moved
// into path_.
FileError::FileError(FileErrorKind kind, fs::path path, std::error_code systemError)
    : std::runtime_error(Message(kind, path, systemError)),
      kind_(kind),
      path_(std::move(path)),
      systemError_(systemError) {}

// The prefix and suffix cannot overlap, so the shortest name accepted is ".k2n-.tmp", nine
// characters long.
bool IsTemporaryName(std::string_view name) {
  return name.starts_with(kTemporaryPrefix) && name.ends_with(kTemporarySuffix);
}

// ---------------------------------------------------------------------------
// OwnedHandle, File

OwnedHandle::OwnedHandle(OwnedHandle&& other) noexcept
    : fs_(other.fs_), handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

// The handle held so far is closed before it is overwritten, or it would leak. Without the self
// check, assigning an object to itself would close its own handle. The source is left at -1, so
// only one owner closes the handle.
OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
  if (this != &other) {
    Release();
    fs_ = other.fs_;
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

// The handle becomes -1 before the call, so a second Release does nothing. A default-constructed
// object has a null fs_, but its handle of -1 keeps it from being used.
void OwnedHandle::Release() noexcept {
  if (handle_ >= 0) fs_->Close(std::exchange(handle_, -1));
}

namespace {

// A full medium, or a user's quota of it used up (where there are quotas).
bool Full(const std::error_code& error) {
#if defined(EDQUOT)
  // std::errc has no value for a used-up quota, so the errno number itself is compared.
  if (error == ErrorOf(EDQUOT)) return true;
#endif
  return error == std::errc::no_space_on_device;
}

}  // namespace

// Only a Write error turns into DiskFull; a full medium first noticed while closing is still
// raised as Close.
void File::Raise(FileErrorKind kind, std::error_code error) const {
  if (kind == FileErrorKind::Write && Full(error)) kind = FileErrorKind::DiskFull;
  throw FileError(kind, path_, error);
}

NodeStatus File::Status() const {
  Result<NodeStatus> status = fs_->Status(handle_);
  if (!status) Raise(FileErrorKind::Read, status.Error());
  return *status;
}

std::size_t File::Read(MutableBytes buffer) {
  const Result<std::size_t> n = fs_->Read(handle_, buffer);
  if (!n) Raise(FileErrorKind::Read, n.Error());
  return *n;
}

void File::Write(Bytes bytes) {
  if (const std::error_code error = fs_->Write(handle_, bytes)) Raise(FileErrorKind::Write, error);
}

namespace {

// Errors with which a system says that it cannot copy between two files
// itself: the copy goes on the plain way.
bool CopyRefused(const std::error_code& error) {
  // A refusal need not be final: if a handle really is unusable, the plain Read or Write that
  // follows raises the error.
  return error == std::errc::cross_device_link || error == std::errc::invalid_argument ||
         error == std::errc::function_not_supported || error == std::errc::operation_not_supported ||
         error == std::errc::bad_file_descriptor;
}

}  // namespace

// Both loops work from the handles' own positions, so when the system refuses after some pieces,
// the plain copy carries on where they ended and `copied` keeps its count. A rest of 2.5 MiB may
// go as 1 MiB, 1 MiB and 0.5 MiB; the next call answers 0 and ends the copy.
std::uint64_t File::CopyRestTo(File& to, const std::function<void(std::uint64_t)>& onCopied) {
  std::uint64_t copied = 0;
  constexpr std::size_t kChunk = 1 << 20;
  for (;;) {
    const Result<std::size_t> n = fs_->CopyRange(handle_, to.handle_, kChunk);
    if (n && *n == 0) return copied;
    if (n) {
      copied += *n;
      if (onCopied) onCopied(*n);
      continue;
    }
    if (CopyRefused(n.Error())) break;
    // Raised on `to`, so that the error names the destination's path and a full medium becomes
    // DiskFull.
    to.Raise(FileErrorKind::Write, n.Error());
  }
  std::vector<Byte> buffer(kChunk);
  // A short piece does not end the loop; the Read after it answers 0 and does.
  for (std::size_t n = Read(buffer); n > 0; n = Read(buffer)) {
    to.Write(Bytes(buffer).first(n));
    copied += n;
    if (onCopied) onCopied(n);
  }
  return copied;
}

void File::StartWriteOut() {
  if (const std::error_code error = fs_->StartWriteOut(handle_)) Raise(FileErrorKind::Write, error);
}

// Three outcomes are told apart: held elsewhere gives false, no lock support gives the caller's
// choice, and other errors raise.
bool File::TryLock(bool lockless) {
  const std::error_code error = fs_->Lock(handle_);
  if (error == std::errc::operation_would_block) return false;
  if (error == std::errc::no_lock_available || error == std::errc::operation_not_supported) return lockless;
  if (error) Raise(FileErrorKind::Open, error);
  return true;
}

void File::Close() {
  if (handle_ < 0) return;
  // The handle is given up before the result is judged, so the destructor does not close it again
  // when this raises.
  if (const std::error_code error = fs_->Close(std::exchange(handle_, -1)))
    Raise(FileErrorKind::Close, error);
}

// ---------------------------------------------------------------------------
// Folder

Result<Folder> Folder::Open(FileSystem& fs, fs::path path) {
  // Only a pointer to `fs` is kept, so the file system must outlive the folder and the files
  // opened through it.
  const Result<int> handle = fs.OpenFolder(path);
  if (!handle) return handle.Error();
  return Folder(fs, *handle, std::move(path));
}

Result<std::vector<ListedName>> Folder::List() const {
  return fs_->List(handle_);
}

bool Folder::IsMediumRoot() const {
  return fs_->IsMediumRoot(handle_);
}

bool Folder::KeepsReplacedWhileOpen() const {
  return fs_->KeepsReplacedWhileOpen(handle_);
}

Result<NodeStatus> Folder::Status() const {
  return fs_->Status(handle_);
}

Result<NodeStatus> Folder::StatusOf(const std::string& name) const {
  Result<NodeStatus> status = fs_->StatusAt(handle_, name);
  // A missing name is a successful answer here, so callers must check both the result and its
  // type; other errors pass through.
  if (!status && status.Error() == std::errc::no_such_file_or_directory) return NodeStatus{};  // Missing
  return status;
}

Result<File> Folder::OpenRead(const std::string& name) const {
  const Result<int> handle = fs_->OpenRead(handle_, name);
  if (!handle) return handle.Error();
  return File(*fs_, *handle, PathOf(name));
}

Result<FileFromMedium> Folder::OpenFromMedium(const std::string& name) const {
  const Result<MediumHandle> opened = fs_->OpenFromMedium(handle_, name);
  if (!opened) return opened.Error();
  return FileFromMedium{File(*fs_, opened->handle, PathOf(name)), opened->how};
}

// The file has no name yet, so its errors carry the path the caller gives.
Result<File> Folder::CreateUnnamed(const fs::path& reportAs) const {
  const Result<int> handle = fs_->CreateUnnamed(handle_);
  if (!handle) return handle.Error();
  return File(*fs_, *handle, reportAs);
}

Result<File> Folder::CreateNamed(const std::string& name, const fs::path& reportAs) const {
  const Result<int> handle = fs_->CreateNamed(handle_, name);
  if (!handle) return handle.Error();
  return File(*fs_, *handle, reportAs);
}

// The file's handle is passed to this folder's file system, so both must come from the same one.
// The file stays open and with its owner.
std::error_code Folder::Link(const File& file, const std::string& name) const {
  return fs_->Link(file.Handle(), handle_, name);
}

std::error_code Folder::Rename(const std::string& from, const std::string& to) const {
  return fs_->Rename(handle_, from, to);
}

std::error_code Folder::Remove(const std::string& name) const {
  return fs_->Remove(handle_, name);
}

std::error_code Folder::Sync() const {
  return fs_->Sync(handle_);
}

// BatchCommit calls this before it names files and Sync after, so that a name on the medium has
// its data there too.
std::error_code Folder::SyncMedium() const {
  return fs_->SyncMedium(handle_);
}

}  // namespace k2n
