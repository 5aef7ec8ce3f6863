// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "storage/pending_file.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace k2n {
namespace {

// ---------------------------------------------------------------------------
// The registry of named hidden files, read by the signal handler.
//
// This is the one piece of state shared by the whole process: a signal
// handler can reach nothing else. It is a fixed table of slots, each taken
// and given back with atomic operations and read by the handler without
// locks, so that the handler stays async-signal-safe (it only calls
// nanosleep, close, unlinkat, sigaction and raise).

// More than a run ever holds at once: a batch, the files converted ahead,
// and one being named.
constexpr std::size_t kSlots = 1024;
// A hidden name is ".k2n-" + 16 hexadecimal digits + ".tmp".
constexpr std::size_t kNameCapacity = 32;

enum SlotState : int { kFree = 0, kFilling = 1, kInUse = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  std::atomic<int> file{-1};  // the file's handle once it is open
  int folder = -1;
  std::array<char, kNameCapacity> name{};
};

std::array<Slot, kSlots> registry;

// Hidden files are made on several threads while a signal's clean-up may
// run on any of them. Once the clean-up has begun, no new hidden file is
// made; one being made on another thread is waited for, so that the
// clean-up finds it registered and named.
std::atomic<bool> ending{false};
std::atomic<int> making{0};       // hidden files being made, on all threads
thread_local int makingHere = 0;  // and on this one
// The longest the clean-up waits for them: the process ends after it anyway.
constexpr int kMostWaits = 20'000;
constexpr long kWaitNs = 50'000;

// Brackets the making of a hidden name: Allowed() is false once the
// clean-up has begun, and nothing may then be made.
class Making {
 public:
  Making() {
    ++makingHere;
    making.fetch_add(1);
    allowed_ = !ending.load();
  }
  ~Making() {
    making.fetch_sub(1);
    --makingHere;
  }
  Making(const Making&) = delete;
  Making& operator=(const Making&) = delete;
  bool Allowed() const { return allowed_; }

 private:
  bool allowed_;
};

int Register(int folder, const std::string& name) {
  if (name.size() >= kNameCapacity) return -1;
  for (std::size_t i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!registry[i].state.compare_exchange_strong(expected, kFilling)) continue;
    registry[i].folder = folder;
    std::memcpy(registry[i].name.data(), name.c_str(), name.size() + 1);
    registry[i].state.store(kInUse, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;  // full: the next run removes the file if a signal comes
}

// Tells the clean-up which handle the registered file is open under.
void SetHandle(int slot, int file) {
  if (slot >= 0) registry[static_cast<std::size_t>(slot)].file.store(file, std::memory_order_release);
}

void Unregister(int slot) {
  if (slot < 0) return;
  registry[static_cast<std::size_t>(slot)].file.store(-1, std::memory_order_release);
  registry[static_cast<std::size_t>(slot)].state.store(kFree, std::memory_order_release);
}

constexpr std::array<int, 4> kCleanedSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::array<struct sigaction, kCleanedSignals.size()> previousActions{};

extern "C" void RemoveHiddenFilesAndEnd(int signal) {
  ending.store(true);
  struct timespec pause {};
  pause.tv_nsec = kWaitNs;
  for (int waits = 0; making.load() > makingHere && waits < kMostWaits; ++waits) ::nanosleep(&pause, nullptr);
  for (Slot& slot : registry) {
    if (slot.state.load(std::memory_order_acquire) != kInUse) continue;
    // Closed first: some file systems (FUSE) keep a file removed while open
    // under a hidden name of their own until it is closed.
    if (const int file = slot.file.load(std::memory_order_acquire); file >= 0) ::close(file);
    ::unlinkat(slot.folder, slot.name.data(), 0);
  }
  // End as the signal would have: default action, raised again; it arrives
  // as soon as this handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

}  // namespace

SignalCleanup::SignalCleanup() {
  struct sigaction action {};
  action.sa_handler = RemoveHiddenFilesAndEnd;
  ::sigemptyset(&action.sa_mask);
  for (const int signal : kCleanedSignals) ::sigaddset(&action.sa_mask, signal);
  for (std::size_t i = 0; i < kCleanedSignals.size(); ++i) {
    ::sigaction(kCleanedSignals[i], &action, &previousActions[i]);
  }
}

SignalCleanup::~SignalCleanup() {
  for (std::size_t i = 0; i < kCleanedSignals.size(); ++i) {
    ::sigaction(kCleanedSignals[i], &previousActions[i], nullptr);
  }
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
      file_(std::move(other.file_)),
      finalName_(std::move(other.finalName_)),
      hidden_(std::exchange(other.hidden_, {})),
      slot_(std::exchange(other.slot_, -1)) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    folder_ = other.folder_;
    file_ = std::move(other.file_);
    finalName_ = std::move(other.finalName_);
    hidden_ = std::exchange(other.hidden_, {});
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

int PendingFile::Create(const Folder& folder, std::string finalName, TemporaryNames& names, bool& unnamed) {
  folder_ = &folder;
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
  const Making making;
  if (!making.Allowed()) return EINTR;  // the process is ending
  constexpr int kAttempts = 16;         // names already taken are passed over
  int error = EEXIST;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    hidden_ = names.Next();
    slot_ = Register(folder_->Handle(), hidden_);
    file_ = folder_->CreateNamed(hidden_, folder_->PathOf(finalName_), error);
    if (error == 0) {
      SetHandle(slot_, file_.Handle());
      // A run starting now might take the new file for a leftover: it is
      // ours only once locked and still named (on a medium without locks,
      // no run removes a leftover it cannot lock).
      if (file_.TryLock(true) && file_.Status().links > 0) return 0;
      SetHandle(slot_, -1);  // before the handle is closed and its number reused
      file_ = File();
      error = EEXIST;
    }
    Unregister(std::exchange(slot_, -1));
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
    const Making making;
    if (!making.Allowed()) return EINTR;  // the process is ending
    constexpr int kAttempts = 16;         // names already taken are passed over
    for (int attempt = 0; attempt < kAttempts && error == EEXIST; ++attempt) {
      hidden_ = names.Next();
      slot_ = Register(folder_->Handle(), hidden_);
      SetHandle(slot_, file_.Handle());
      error = folder_->Link(file_, hidden_);
      if (error != 0) {
        Unregister(std::exchange(slot_, -1));
        hidden_.clear();
      }
    }
    if (error != 0) return error;
  }
  error = folder_->Rename(hidden_, finalName_);
  if (error == 0) {
    Unregister(std::exchange(slot_, -1));
    hidden_.clear();
  }
  Discard();
  return error;
}

File PendingFile::Abandon() noexcept {
  SetHandle(slot_, -1);  // the handle leaves with the file
  File file = std::move(file_);
  Discard();
  return file;
}

void PendingFile::Discard() noexcept {
  SetHandle(slot_, -1);  // before the handle is closed and its number reused
  file_ = File();
  if (!hidden_.empty()) {
    folder_->Remove(hidden_);
    hidden_.clear();
  }
  Unregister(std::exchange(slot_, -1));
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
