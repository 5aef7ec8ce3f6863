// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "storage/batch.h"

#include <string_view>
#include <unordered_map>
#include <utility>

namespace k2n {
namespace {

enum class Fate { Named, Replaced, Refused, Lost };

class BatchCommit {
 public:
  BatchCommit(const BatchTarget& target, std::vector<BatchFile> files, BatchEvents& events)
      : target_(target),
        files_(std::move(files)),
        events_(events),
        fate_(files_.size(), Fate::Lost),
        replacedBy_(files_.size(), kLast) {
    std::unordered_map<std::string_view, std::size_t> next;
    for (std::size_t i = files_.size(); i-- > 0;) {
      const auto [found, first] = next.try_emplace(files_[i].file.FinalName(), i);
      if (!first) replacedBy_[i] = std::exchange(found->second, i);
    }
  }

  void Run() {
    // Their data first: no name may point at bytes not yet on the medium.
    if (const std::error_code error = target_.folder.SyncMedium()) {
      Lose(0, files_.size());
      throw FileError(FileErrorKind::Sync, target_.folder.Path(), error);
    }
    // A file that a later file of the batch replaces need not be named: the
    // later one would replace it a moment after, and freeing a replaced file
    // may wait for the medium. It counts as committed with the one that
    // replaces it.
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (replacedBy_[i] != kLast) {
        fate_[i] = Fate::Replaced;
        continue;
      }
      if (const std::error_code error = Name(i)) EndAt(i, error);
    }
    // Files replaced before they were named are closed behind the run, as
    // replaced files are.
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (fate_[i] == Fate::Replaced) target_.releaser.Release(files_[i].file.Abandon());
    }
    // Then the names.
    if (const std::error_code error = target_.folder.Sync()) {
      for (std::size_t i = 0; i < files_.size(); ++i) {
        if (Committed(i)) events_.Lost(i);
      }
      throw FileError(FileErrorKind::Sync, target_.folder.Path(), error);
    }
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (Committed(i)) events_.Committed(i);
    }
  }

 private:
  static constexpr std::size_t kLast = static_cast<std::size_t>(-1);

  bool Committed(std::size_t i) const { return fate_[i] == Fate::Named || fate_[i] == Fate::Replaced; }

  void Lose(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) events_.Lost(i);
  }

  // Calls `each` for the earlier files that `i` was to replace.
  template <typename Each>
  void ForEarlierOfName(std::size_t i, const Each& each) {
    for (std::size_t k = 0; k < i; ++k) {
      if (fate_[k] == Fate::Replaced && replacedBy_[k] <= i &&
          files_[k].file.FinalName() == files_[i].file.FinalName()) {
        each(k);
      }
    }
  }

  // Gives a file its name and settles its fate; answers the reason of a
  // failure that ends the run, if there is one.
  std::error_code Name(std::size_t i) {
    BatchFile& file = files_[i];
    // The file being replaced is held open across the rename, so that it is
    // freed when the releaser closes it rather than inside the rename. Where
    // it cannot be opened, it is freed inside the rename as it would be
    // anyway: nothing is lost.
    File replaced;
    if (file.replaces && target_.holdReplaced) {
      if (Result<File> opened = target_.folder.OpenRead(file.file.FinalName())) replaced = std::move(*opened);
    }
    std::error_code error;
    try {
      error = file.file.Commit(target_.names);
    } catch (const FileError&) {
      error = std::make_error_code(std::errc::io_error);
    }
    if (!error) {
      if (replaced.IsOpen()) target_.releaser.Release(std::move(replaced));
      fate_[i] = Fate::Named;
      return {};
    }
    fate_[i] = Fate::Lost;
    if (!NameRefused(error)) return error;
    // The medium refuses the name, and so refuses it to the earlier files
    // of the name too.
    ForEarlierOfName(i, [&](std::size_t k) {
      fate_[k] = Fate::Refused;
      events_.Refused(k, error);
    });
    fate_[i] = Fate::Refused;
    events_.Refused(i, error);
    return {};
  }

  // Ends the run at file `i`: it and the files after it are not committed;
  // those before it are, as far as the medium still takes them, so the last
  // file of a name that only later ones replace is named after all (the
  // error of a second failure here would only repeat this one's).
  [[noreturn]] void EndAt(std::size_t i, std::error_code error) {
    for (std::size_t k = 0; k < i; ++k) {
      if (fate_[k] != Fate::Replaced || replacedBy_[k] < i || !Name(k)) continue;
      ForEarlierOfName(k, [&](std::size_t e) { fate_[e] = Fate::Lost; });
    }
    for (std::size_t k = 0; k < i; ++k) {
      if (fate_[k] == Fate::Lost) events_.Lost(k);
    }
    Lose(i, files_.size());
    const bool durable = !target_.folder.Sync();
    for (std::size_t k = 0; k < i; ++k) {
      if (!Committed(k)) continue;
      if (durable) {
        events_.Committed(k);
      } else {
        events_.Lost(k);
      }
    }
    throw FileError(FileErrorKind::Link, target_.folder.PathOf(files_[i].file.FinalName()), error);
  }

  const BatchTarget& target_;
  std::vector<BatchFile> files_;
  BatchEvents& events_;
  std::vector<Fate> fate_;
  std::vector<std::size_t> replacedBy_;
};

}  // namespace

void CommitBatch(const BatchTarget& target, std::vector<BatchFile> files, BatchEvents& events) {
  if (files.empty()) return;
  BatchCommit(target, std::move(files), events).Run();
}

}  // namespace k2n
