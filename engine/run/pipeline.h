// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Converting the files of a run ahead of the thread that commits and
// reports them, on a thread of its own, at most so many files and so many
// bytes ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "run/file_conversion.h"

namespace k2n {

// The most bytes of files converted ahead; no new one starts beyond them.
inline constexpr std::uint64_t kBytesAhead = 64ULL << 20;

class Pipeline {
 public:
  // Converts the entries of `plan` that are presets or songs, at most
  // `files` ahead of the one the run takes.
  Pipeline(const FileConverter& converter, FileUnderWay& underWay, std::span<const std::string> plan,
           std::size_t files);
  // Discards what was converted ahead and ends the thread.
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // The outcome of `name`, converted ahead or here in `workspace`; work
  // ahead on entries of the plan before it is discarded. Nothing for a name
  // that is not among the plan's entries still to come: the caller converts
  // it, and the work ahead stays.
  std::optional<Outcome> Take(FileKind kind, std::string_view name, Workspace& workspace);

  // Discards what was converted ahead, to be converted again, and holds the
  // thread until the next Take.
  void Rewind();

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace k2n
