// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Converting the files of a run on worker threads while the run's own
// thread takes their outcomes in the run's order and commits them: at most
// so many files and so many bytes ahead of the file the run waits for.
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

// The most bytes of files converted ahead; no new one starts beyond them
// (the file the run waits for always may).
inline constexpr std::uint64_t kBytesAhead = 64ULL << 20;

struct PipelineSize {
  std::size_t workers = 1;  // threads converting
  std::size_t files = 1;    // the most files converted or being converted ahead
};

class Pipeline {
 public:
  // Converts the entries of `plan` that are presets or songs, in its order.
  Pipeline(const FileConverter& converter, FileUnderWay& underWay, std::span<const std::string> plan,
           PipelineSize size);
  // Stops what is being converted between two pieces, discards what was
  // converted, and ends the threads.
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // The outcome of `name`, once a worker has converted it; the plan's
  // entries before it are discarded. Nothing for a name that is not among
  // the plan's entries still to come: the caller converts it, and the work
  // ahead stays.
  std::optional<Outcome> Take(std::string_view name);

  // Discards what was converted ahead (stopping what is being converted),
  // to be converted again, and holds the workers until the next Take. When
  // it returns, no worker holds anything of what it discarded.
  void Rewind();

 private:
  class Jobs;
  std::unique_ptr<Jobs> jobs_;
};

}  // namespace k2n
