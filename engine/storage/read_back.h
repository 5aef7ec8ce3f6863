// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Reading a file back from its medium, past this machine's cache where the
// file system allows it, and comparing it with bytes given in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/file.h"

namespace k2n {

// One file of a folder, read from its medium in pieces.
class MediumReader {
 public:
  // Reads a file that Folder::OpenFromMedium opened into `storage`, which
  // the caller keeps from file to file: a piece's worth of memory is then
  // taken and touched once, not once a file.
  MediumReader(FileFromMedium opened, std::vector<Byte>& storage);

  // How it reads: past the cache or not.
  MediumRead How() const { return how_; }
  // The next piece of the file; empty at its end. Raises FileError (Read).
  Bytes Next();

 private:
  MediumRead how_;
  File file_;
  MutableBytes buffer_;  // the part of the storage aligned for unbuffered reads
};

// Compares bytes given in order with a file read from its medium.
class MediumComparison final {
 public:
  explicit MediumComparison(MediumReader& reader) : reader_(reader) {}
  // Raises FileError (Read).
  void Add(Bytes bytes);
  // The first byte at which the two differ, when they do; one that ends
  // before the other differs at its end.
  std::optional<std::uint64_t> Finish();

 private:
  MediumReader& reader_;
  Bytes held_;  // what is left of the piece read last
  std::uint64_t offset_ = 0;
  std::optional<std::uint64_t> differs_;
};

}  // namespace k2n
