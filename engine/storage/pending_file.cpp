// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "storage/pending_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace k2n {
namespace {

// A hidden name is ".k2n-" + 16 hexadecimal digits + ".tmp".
constexpr std::size_t kNameCapacity = 32;

}  // namespace

// ---------------------------------------------------------------------------
// HiddenFiles

void HiddenFiles::SetHandle(Ticket ticket, int file) noexcept {
  const std::lock_guard lock(mutex_);
  if (const auto found = files_.find(ticket); found != files_.end()) found->second.file = file;
}

void HiddenFiles::Drop(Ticket ticket) noexcept {
  if (ticket == 0) return;
  const std::lock_guard lock(mutex_);
  files_.erase(ticket);
}

void HiddenFiles::RemoveNow() noexcept {
  const std::lock_guard lock(mutex_);
  ending_ = true;
  const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (const auto& [ticket, entry] : files_) {
    if (entry.file >= 0 && nothing >= 0) ::dup3(nothing, entry.file, O_CLOEXEC);
    ::unlinkat(entry.folder, entry.name.c_str(), 0);
  }
  files_.clear();
  if (nothing >= 0) ::close(nothing);
}

TemporaryNames::TemporaryNames() : generator_(std::random_device{}()) {}

std::string TemporaryNames::Next() {
  std::array<char, kNameCapacity> suffix{};
  std::snprintf(suffix.data(), suffix.size(), "%016llx", static_cast<unsigned long long>(generator_()));
  return std::string(kTemporaryPrefix) + suffix.data() + std::string(kTemporarySuffix);
}

// ---------------------------------------------------------------------------
// PendingFile

PendingFile::PendingFile(PendingFile&& other) noexcept
    : folder_(other.folder_),
      registry_(other.registry_),
      file_(std::move(other.file_)),
      finalName_(std::move(other.finalName_)),
      hidden_(std::exchange(other.hidden_, {})),
      ticket_(std::exchange(other.ticket_, 0)) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    folder_ = other.folder_;
    registry_ = other.registry_;
    file_ = std::move(other.file_);
    finalName_ = std::move(other.finalName_);
    hidden_ = std::exchange(other.hidden_, {});
    ticket_ = std::exchange(other.ticket_, 0);
  }
  return *this;
}

int PendingFile::Create(const Folder& folder, std::string finalName, TemporaryNames& names,
                        HiddenFiles& hidden, bool& unnamed) {
  folder_ = &folder;
  registry_ = &hidden;
  finalName_ = std::move(finalName);
  if (unnamed) {
    int error = 0;
    file_ = folder.CreateUnnamed(folder.PathOf(finalName_), error);
    if (error != EOPNOTSUPP) return error;
    unnamed = false;
  }
  return CreateHidden(names);
}

int PendingFile::CreateHidden(TemporaryNames& names) {
  constexpr int kAttempts = 16;  // names already taken are passed over
  int error = EEXIST;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    hidden_ = names.Next();
    error = registry_->Add(
        folder_->Handle(), hidden_,
        [&] {
          int created = 0;
          file_ = folder_->CreateNamed(hidden_, folder_->PathOf(finalName_), created);
          return created;
        },
        ticket_);
    if (error == 0) {
      registry_->SetHandle(ticket_, file_.Handle());
      // A run starting now might take the new file for a leftover: it is
      // ours only once locked and still named (on a medium without locks,
      // no run removes a leftover it cannot lock).
      if (file_.TryLock(true) && file_.Status().links > 0) return 0;
      registry_->SetHandle(ticket_, -1);  // before the handle is closed and its number reused
      file_ = File();
      error = EEXIST;
    }
    registry_->Drop(std::exchange(ticket_, 0));
    hidden_.clear();
    if (error != EEXIST) break;
  }
  return error;
}

int PendingFile::Commit(TemporaryNames& names) {
  int error = 0;
  if (hidden_.empty()) {
    error = folder_->Link(file_, finalName_);
    if (error != EEXIST) {
      file_ = File();
      return error;
    }
    // A name cannot be linked over an existing file: link a hidden name,
    // locked so that no starting run removes it, and rename that over it.
    if (!file_.TryLock(true)) return EWOULDBLOCK;
    constexpr int kAttempts = 16;  // names already taken are passed over
    for (int attempt = 0; attempt < kAttempts && error == EEXIST; ++attempt) {
      hidden_ = names.Next();
      error = registry_->Add(
          folder_->Handle(), hidden_, [&] { return folder_->Link(file_, hidden_); }, ticket_);
      if (error != 0) hidden_.clear();
    }
    if (error != 0) return error;
    registry_->SetHandle(ticket_, file_.Handle());
  }
  error = folder_->Rename(hidden_, finalName_);
  if (error == 0) {
    registry_->Drop(std::exchange(ticket_, 0));
    hidden_.clear();
  }
  Discard();
  return error;
}

File PendingFile::Abandon() noexcept {
  if (registry_ != nullptr) registry_->SetHandle(ticket_, -1);  // the handle leaves with the file
  File file = std::move(file_);
  Discard();
  return file;
}

void PendingFile::Discard() noexcept {
  // The registry lets go of the handle before it is closed and its number reused.
  if (registry_ != nullptr) registry_->SetHandle(ticket_, -1);
  file_ = File();
  if (!hidden_.empty()) {
    folder_->Remove(hidden_);
    hidden_.clear();
  }
  if (registry_ != nullptr) registry_->Drop(std::exchange(ticket_, 0));
}

void RemoveStaleTemporaries(const Folder& folder) {
  for (const ListedName& entry : folder.List()) {
    if (entry.folder || !IsTemporaryName(entry.name)) continue;
    // Only regular files are ours: a link, FIFO or device of such a name is
    // passed over, never opened or removed.
    NodeStatus status;
    int error = folder.StatusOf(entry.name, status);
    if (error != 0) throw FileError(FileErrorKind::Open, folder.PathOf(entry.name), error);
    if (status.type != NodeType::File) continue;
    File leftover = folder.OpenRead(entry.name, error);
    // Gone already, replaced by something that is no file, or not ours to
    // open: left alone.
    if (error == ENOENT || error == EINVAL || error == EACCES || error == EPERM) continue;
    if (error != 0) throw FileError(FileErrorKind::Open, folder.PathOf(entry.name), error);
    // Locked by a live run, or on a medium without locks, where a live
    // run's file cannot be told apart: left alone.
    if (!leftover.TryLock(false)) continue;
    error = folder.Remove(entry.name);
    if (error != 0 && error != ENOENT && error != EACCES && error != EPERM) {
      throw FileError(FileErrorKind::Remove, folder.PathOf(entry.name), error);
    }
  }
}

}  // namespace k2n
