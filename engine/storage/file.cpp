// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "storage/file.h"

#include <cerrno>
#include <cstring>
#include <utility>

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
    case FileErrorKind::Sync:
      return "cannot write to the medium";
    case FileErrorKind::Link:
      return "cannot name";
  }
  return "file error";
}

namespace {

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

}  // namespace

FileError::FileError(FileErrorKind kind, fs::path path, int systemError)
    : std::runtime_error(Message(kind, path, systemError)),
      kind_(kind),
      path_(std::move(path)),
      systemError_(systemError) {}

bool IsTemporaryName(std::string_view name) {
  return name.starts_with(kTemporaryPrefix) && name.ends_with(kTemporarySuffix);
}

// ---------------------------------------------------------------------------
// OwnedHandle, File

OwnedHandle::OwnedHandle(OwnedHandle&& other) noexcept
    : fs_(other.fs_), handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
  if (this != &other) {
    Release();
    fs_ = other.fs_;
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

void OwnedHandle::Release() noexcept {
  if (handle_ >= 0) fs_->Close(std::exchange(handle_, -1));
}

void File::Raise(FileErrorKind kind, int result) const {
  const int error = -result;
  if (kind == FileErrorKind::Write && (error == ENOSPC || error == EDQUOT)) kind = FileErrorKind::DiskFull;
  throw FileError(kind, path_, error);
}

NodeStatus File::Status() const {
  NodeStatus status;
  if (const int result = fs_->Status(handle_, status); result < 0) Raise(FileErrorKind::Read, result);
  return status;
}

std::size_t File::Read(MutableBytes buffer) {
  const std::int64_t n = fs_->Read(handle_, buffer);
  if (n < 0) Raise(FileErrorKind::Read, static_cast<int>(n));
  return static_cast<std::size_t>(n);
}

void File::Write(Bytes bytes) {
  if (const int result = fs_->Write(handle_, bytes); result < 0) Raise(FileErrorKind::Write, result);
}

std::uint64_t File::CopyRestTo(File& to, const std::function<void(std::uint64_t)>& onCopied) {
  std::uint64_t copied = 0;
  constexpr std::size_t kChunk = 1 << 20;
  for (;;) {
    const std::int64_t n = fs_->CopyRange(handle_, to.handle_, kChunk);
    if (n == 0) return copied;
    if (n > 0) {
      copied += static_cast<std::uint64_t>(n);
      if (onCopied) onCopied(static_cast<std::uint64_t>(n));
      continue;
    }
    // Not to be had between these files: the plain way below.
    if (n == -EXDEV || n == -EINVAL || n == -ENOSYS || n == -EOPNOTSUPP || n == -EBADF) break;
    to.Raise(FileErrorKind::Write, static_cast<int>(n));
  }
  std::vector<Byte> buffer(kChunk);
  for (std::size_t n = Read(buffer); n > 0; n = Read(buffer)) {
    to.Write(Bytes(buffer).first(n));
    copied += n;
    if (onCopied) onCopied(n);
  }
  return copied;
}

void File::StartWriteOut() {
  if (const int result = fs_->StartWriteOut(handle_); result < 0) Raise(FileErrorKind::Write, result);
}

bool File::TryLock(bool lockless) {
  const int result = fs_->Lock(handle_);
  if (result == -EWOULDBLOCK) return false;
  if (result == -ENOLCK || result == -EOPNOTSUPP) return lockless;
  if (result < 0) Raise(FileErrorKind::Open, result);
  return true;
}

void File::Close() {
  if (handle_ < 0) return;
  if (const int result = fs_->Close(std::exchange(handle_, -1)); result < 0)
    Raise(FileErrorKind::Close, result);
}

// ---------------------------------------------------------------------------
// Folder

Folder::Folder(FileSystem& fs, fs::path path) : OwnedHandle(fs, -1, std::move(path)) {
  handle_ = fs.OpenFolder(path_);
  if (handle_ < 0) throw FileError(FileErrorKind::Open, path_, -std::exchange(handle_, -1));
}

Folder Folder::TryOpen(FileSystem& fs, fs::path path, int& error) {
  Folder folder;
  folder.fs_ = &fs;
  folder.path_ = std::move(path);
  folder.handle_ = fs.OpenFolder(folder.path_);
  error = folder.handle_ < 0 ? -std::exchange(folder.handle_, -1) : 0;
  return folder;
}

std::vector<ListedName> Folder::List() const {
  std::vector<ListedName> names;
  if (const int result = fs_->List(handle_, names); result < 0)
    throw FileError(FileErrorKind::List, path_, -result);
  return names;
}

bool Folder::IsMediumRoot() const {
  return fs_->IsMediumRoot(handle_) != 0;
}

bool Folder::KeepsReplacedWhileOpen() const {
  return fs_->KeepsReplacedWhileOpen(handle_);
}

int Folder::Status(NodeStatus& status) const {
  return -fs_->Status(handle_, status);
}

int Folder::StatusOf(const std::string& name, NodeStatus& status) const {
  status = NodeStatus{};
  const int result = fs_->StatusAt(handle_, name, status);
  if (result == -ENOENT) return 0;  // Missing
  return -result;
}

File Folder::OpenRead(const std::string& name, int& error) const {
  const int handle = fs_->OpenRead(handle_, name);
  error = handle < 0 ? -handle : 0;
  return handle < 0 ? File() : File(*fs_, handle, PathOf(name));
}

File Folder::OpenFromMedium(const std::string& name, MediumRead& how, int& error) const {
  const int handle = fs_->OpenFromMedium(handle_, name, how);
  error = handle < 0 ? -handle : 0;
  return handle < 0 ? File() : File(*fs_, handle, PathOf(name));
}

File Folder::CreateUnnamed(const fs::path& reportAs, int& error) const {
  const int handle = fs_->CreateUnnamed(handle_);
  error = handle < 0 ? -handle : 0;
  return handle < 0 ? File() : File(*fs_, handle, reportAs);
}

File Folder::CreateNamed(const std::string& name, const fs::path& reportAs, int& error) const {
  const int handle = fs_->CreateNamed(handle_, name);
  error = handle < 0 ? -handle : 0;
  return handle < 0 ? File() : File(*fs_, handle, reportAs);
}

int Folder::Link(const File& file, const std::string& name) const {
  return -fs_->Link(file.Handle(), handle_, name);
}

int Folder::Rename(const std::string& from, const std::string& to) const {
  return -fs_->Rename(handle_, from, to);
}

int Folder::Remove(const std::string& name) const {
  return -fs_->Remove(handle_, name);
}

void Folder::Sync() const {
  if (const int result = fs_->Sync(handle_); result < 0) throw FileError(FileErrorKind::Sync, path_, -result);
}

void Folder::SyncMedium() const {
  if (const int result = fs_->SyncMedium(handle_); result < 0)
    throw FileError(FileErrorKind::Sync, path_, -result);
}

}  // namespace k2n
