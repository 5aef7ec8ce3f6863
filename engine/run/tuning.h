// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The sizes a run works with, and a way for tests to set them otherwise
// (smaller batches, files converted ahead or not, songs streamed however
// short): what a run reports, writes and counts is the same with any of
// them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace k2n {

// Converted files are committed in batches of at most this many files or
// bytes: write-out starts as each is written, one barrier per batch puts
// their data on the medium, then they get their names in the run's order,
// and a second barrier puts the names there. Where the process may hold few
// files open, batches, files converted ahead and replaced files being freed
// are made smaller, each to a third of what the limit leaves.
inline constexpr std::size_t kBatchFiles = 256;
inline constexpr std::uint64_t kBatchBytes = 64ULL << 20;

// A song up to this length is read in one read, converted in memory and
// written in one write; a longer one streams in pieces, so that memory stays
// bounded however long it is.
inline constexpr std::uint64_t kWholeSongRead = 1ULL << 20;

// While the run's thread commits and reports files in its order, workers
// convert the entries after them: at most this many files ahead (a batch's
// worth, so that converting goes on through a batch's syncs). Two workers:
// on a quiet machine one keeps up as well, but on a busy one the second
// holds the run's share of the processors (2,000 files beside other work:
// 673 ms against 903 ms into an empty folder, 835 against 1,137 ms with
// colliding names).
inline constexpr std::size_t kFilesAhead = 256;
inline constexpr std::size_t kWorkers = 2;

struct Tuning {
  // The most files a batch holds.
  std::size_t batchFiles = kBatchFiles;
  // The most files converted ahead by workers (0: every file is converted
  // on the calling thread, as in a build without threads).
  std::size_t filesAhead = kFilesAhead;
  // The threads converting ahead.
  std::size_t workers = kWorkers;
  // The longest song read whole (0 streams every song in pieces).
  std::uint64_t wholeSongRead = kWholeSongRead;
};

}  // namespace k2n
