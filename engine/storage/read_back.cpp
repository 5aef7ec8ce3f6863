// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "storage/read_back.h"

#include <algorithm>
#include <memory>

namespace k2n {
namespace {

// Pieces in which files are read back: whole blocks for unbuffered reads.
constexpr std::size_t kReadBackPiece = 1024 * 1024;
static_assert(kReadBackPiece % kDirectReadAlign == 0);

}  // namespace

MediumReader::MediumReader(FileFromMedium opened, std::vector<Byte>& storage)
    : how_(opened.how), file_(std::move(opened.file)) {
  storage.resize(kReadBackPiece + kDirectReadAlign);
  void* start = storage.data();
  std::size_t space = storage.size();
  std::align(kDirectReadAlign, kReadBackPiece, start, space);
  buffer_ = MutableBytes(static_cast<Byte*>(start), kReadBackPiece);
}

Bytes MediumReader::Next() {
  // Every read but the last fills the buffer, so that each starts at a
  // whole block of the file.
  const std::size_t got = file_.Read(buffer_);
  return Bytes(buffer_).first(got);
}

void MediumComparison::Add(Bytes bytes) {
  while (!bytes.empty() && !differs_) {
    if (held_.empty()) {
      held_ = reader_.Next();
      if (held_.empty()) {  // the file on the medium ends here
        differs_ = offset_;
        return;
      }
    }
    const std::size_t n = std::min(bytes.size(), held_.size());
    const auto [ours, theirs] = std::mismatch(bytes.begin(), bytes.begin() + n, held_.begin());
    if (ours != bytes.begin() + n) {
      differs_ = offset_ + static_cast<std::uint64_t>(ours - bytes.begin());
      return;
    }
    offset_ += n;
    bytes = bytes.subspan(n);
    held_ = held_.subspan(n);
  }
}

std::optional<std::uint64_t> MediumComparison::Finish() {
  // The file on the medium goes on after the bytes given.
  if (!differs_ && (!held_.empty() || !reader_.Next().empty())) differs_ = offset_;
  return differs_;
}

}  // namespace k2n
