// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "storage/pending_file.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "storage/native_file_system.h"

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
  for (const auto& [ticket, entry] : files_) RemoveWhileWritten(entry.folder, entry.name, entry.file);
  files_.clear();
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

std::error_code PendingFile::Create(const Folder& folder, std::string finalName, TemporaryNames& names,
                                    HiddenFiles& hidden, bool& unnamed) {
  folder_ = &folder;
  registry_ = &hidden;
  finalName_ = std::move(finalName);
  if (unnamed) {
    Result<File> created = folder.CreateUnnamed(folder.PathOf(finalName_));
    if (created) {
      file_ = std::move(*created);
      return {};
    }
    if (created.Error() != std::errc::operation_not_supported) return created.Error();
    unnamed = false;
  }
  return CreateHidden(names);
}

std::error_code PendingFile::CreateHidden(TemporaryNames& names) {
  constexpr int kAttempts = 16;  // names already taken are passed over
  const std::error_code taken = std::make_error_code(std::errc::file_exists);
  std::error_code error = taken;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    hidden_ = names.Next();
    error = registry_->Add(
        folder_->Handle(), hidden_,
        [&] {
          Result<File> created = folder_->CreateNamed(hidden_, folder_->PathOf(finalName_));
          if (!created) return created.Error();
          file_ = std::move(*created);
          return std::error_code();
        },
        ticket_);
    if (!error) {
      registry_->SetHandle(ticket_, file_.Handle());
      // A run starting now might take the new file for a leftover: it is
      // ours only once locked and still named (on a medium without locks,
      // no run removes a leftover it cannot lock).
      if (file_.TryLock(true) && file_.Status().links > 0) return {};
      registry_->SetHandle(ticket_, -1);  // before the handle is closed and its number reused
      file_ = File();
      error = taken;
    }
    registry_->Drop(std::exchange(ticket_, 0));
    hidden_.clear();
    if (error != taken) break;
  }
  return error;
}

std::error_code PendingFile::Commit(TemporaryNames& names) {
  const std::error_code taken = std::make_error_code(std::errc::file_exists);
  std::error_code error;
  if (hidden_.empty()) {
    error = folder_->Link(file_, finalName_);
    if (error != taken) {
      file_ = File();
      return error;
    }
    // A name cannot be linked over an existing file: link a hidden name,
    // locked so that no starting run removes it, and rename that over it.
    if (!file_.TryLock(true)) return std::make_error_code(std::errc::operation_would_block);
    constexpr int kAttempts = 16;  // names already taken are passed over
    for (int attempt = 0; attempt < kAttempts && error == taken; ++attempt) {
      hidden_ = names.Next();
      error = registry_->Add(
          folder_->Handle(), hidden_, [&] { return folder_->Link(file_, hidden_); }, ticket_);
      if (error) hidden_.clear();
    }
    if (error) return error;
    registry_->SetHandle(ticket_, file_.Handle());
  }
  error = folder_->Rename(hidden_, finalName_);
  if (!error) {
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
    folder_->Remove(hidden_);  // a name left behind goes with the next run's sweep
    hidden_.clear();
  }
  if (registry_ != nullptr) registry_->Drop(std::exchange(ticket_, 0));
}

void RemoveStaleTemporaries(const Folder& folder) {
  const Result<std::vector<ListedName>> names = folder.List();
  if (!names) throw FileError(FileErrorKind::List, folder.Path(), names.Error());
  // Errors with which a leftover is not ours to open or remove, or is gone.
  const auto notOurs = [](const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::permission_denied ||
           error == std::errc::operation_not_permitted;
  };
  for (const ListedName& entry : *names) {
    if (entry.folder || !IsTemporaryName(entry.name)) continue;
    // Only regular files are ours: a link, FIFO or device of such a name is
    // passed over, never opened or removed.
    const Result<NodeStatus> status = folder.StatusOf(entry.name);
    if (!status) throw FileError(FileErrorKind::Open, folder.PathOf(entry.name), status.Error());
    if (status->type != NodeType::File) continue;
    Result<File> leftover = folder.OpenRead(entry.name);
    // Gone already, replaced by something that is no file, or not ours to
    // open: left alone.
    if (!leftover && (notOurs(leftover.Error()) || leftover.Error() == std::errc::invalid_argument)) continue;
    if (!leftover) throw FileError(FileErrorKind::Open, folder.PathOf(entry.name), leftover.Error());
    // Locked by a live run, or on a medium without locks, where a live
    // run's file cannot be told apart: left alone.
    if (!leftover->TryLock(false)) continue;
    if (const std::error_code error = folder.Remove(entry.name); error && !notOurs(error)) {
      throw FileError(FileErrorKind::Remove, folder.PathOf(entry.name), error);
    }
  }
}

}  // namespace k2n
