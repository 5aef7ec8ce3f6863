// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Two k2n-convert processes writing into the same destination folder at
// once: every file ends as one complete conversion, never a mixture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "processes.h"
#include "run/conversion_engine.h"
#include "sample_files.h"
#include "temp_folder.h"

namespace k2n {
namespace {

namespace fs = std::filesystem;
using samples::ByteVector;

using test::Start;
using test::Wait;

// Converts two source folders into one destination with two processes, and compares each result
// with conversions made beforehand in this process. Both folders use the same file names, so every
// destination name is contested. Either process may win a name, and the winner may differ from
// file to file.
TEST(ConcurrentRuns, EachDestinationIsOneWholeConversion) {
  const samples::TempFolder temp;
  const fs::path root = temp.Path();
  const fs::path dest = root / "dest";
  // Two sources with the same names and different contents.
  constexpr int kFiles = 40;
  std::vector<fs::path> sources{root / "one", root / "two"};
  std::vector<std::vector<ByteVector>> expected(sources.size());
  for (std::size_t s = 0; s < sources.size(); ++s) {
    fs::create_directories(sources[s]);
    for (int i = 0; i < kFiles; ++i) {
      // Seeds run from 0 to 39 for the first folder and from 1000 to 1039 for the second, so no
      // two songs share one.
      const auto seed = static_cast<std::uint32_t>(s * 1000 + i);
      samples::SongSpec song;
      song.version = i % 2 == 0 ? '2' : '3';
      song.seed = seed;
      song.events = samples::MakeEventStream(64 * 1024, seed);
      const ByteVector bytes = samples::MakeSong(song);
      samples::WriteFile(sources[s] / ("s" + std::to_string(i) + ".tmr"), bytes);
      expected[s].push_back(ConvertFileBytes(FileKind::Song, bytes).value());
    }
  }

  constexpr int kRounds = 3;
  // The destination is neither created here nor emptied between rounds: the first round needs the
  // program to make it, and later rounds write over existing files.
  for (int round = 0; round < kRounds; ++round) {
    const pid_t first = Start({K2N_CONVERT, sources[0].string(), dest.string()});
    // Started before the first is waited for; otherwise the runs would follow each other and never
    // compete.
    const pid_t second = Start({K2N_CONVERT, sources[1].string(), dest.string()});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(Wait(second), 0);

    for (int i = 0; i < kFiles; ++i) {
      // The first letter becomes N, so s7.tmr is looked up as N7.Nmr.
      const ByteVector got = samples::ReadFile(dest / ("N" + std::to_string(i) + ".Nmr"));
      EXPECT_TRUE(got == expected[0][static_cast<std::size_t>(i)] ||
                  got == expected[1][static_cast<std::size_t>(i)])
          << "round " << round << ", file " << i << " is no single conversion";
    }
    // Temporary files have names starting with a dot, so one still here was left behind by a
    // finished run.
    for (const auto& entry : fs::directory_iterator(dest)) {
      EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
  }
}

}  // namespace
}  // namespace k2n
