// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// How far the file a run waits for has come: a face's timer asks this to
// move its bar within a long song, while the song is converted on whichever
// thread took it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine_folders.h"
#include "failing_file_system.h"
#include "run/conversion_engine.h"
#include "run/tuning.h"
#include "sample_recipes.h"

namespace k2n::test {
namespace {

struct ProgressCase {
  const char* name;
  Byte version;            // '2' streams in pieces and is upgraded, '3' is copied as it stands
  std::size_t filesAhead;  // 0: every file on the calling thread
};

class FileProgressTest : public EngineFolders, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(FileProgressTest, MovesWithinALongSongAndEndsWithTheRun) {
  const ProgressCase& c = GetParam();
  constexpr std::size_t kStream = 8 << 20;  // many pieces, more than one whole-song read
  const ByteVector song = Song(c.version, samples::MakeEventStream(kStream));
  // The song first: the run waits for it before anything else.
  PutSource("a0.tmr", song);
  PutSource("b1.tpg", Preset('3', 1));
  PutSource("c1.tpg", Preset('2', 2));

  FailingFileSystem files;
  ConversionEngine engine(recorder_, WithFaults(files), Tuning{.filesAhead = c.filesAhead});
  engine.SetSourcePath(source_);
  engine.SetDestPath(dest_);

  // What a face polling the engine would see, asked before every operation
  // of the file system, from whichever thread makes it.
  std::mutex mutex;
  std::vector<FileProgress> seen;
  files.beforeEach = [&](FileOp) {
    if (const std::optional<FileProgress> now = engine.ProgressOfFileUnderWay()) {
      const std::lock_guard lock(mutex);
      seen.push_back(*now);
    }
  };
  // A song converted ahead waits, before each read, until the run waits
  // for it, as the run does for a song long enough: else a fast worker could
  // convert it whole before anybody asks.
  const std::thread::id caller = std::this_thread::get_id();
  const auto awaited = [&] {
    const std::optional<FileProgress> now = engine.ProgressOfFileUnderWay();
    return now && now->size == song.size();
  };
  files.beforeOperation = [&](FileOp op, const std::string& file) {
    if (op != FileOp::Read || file.find("a0.tmr") == std::string::npos) return;
    if (std::this_thread::get_id() == caller) return;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::minutes(1);  // a guard, not a measure
    while (!awaited() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  engine.RunConversion(recorder_);
  files.beforeEach = nullptr;
  files.beforeOperation = nullptr;

  std::vector<std::uint64_t> withinTheSong;
  for (const FileProgress& p : seen) {
    ASSERT_LE(p.done, p.size);
    if (p.size == song.size() && p.done > 0 && p.done < p.size) withinTheSong.push_back(p.done);
  }
  // The song is read in pieces of 256 KiB or copied in pieces of 1 MiB:
  // its progress is seen to move several times, never backwards.
  EXPECT_GE(withinTheSong.size(), 4u);
  EXPECT_TRUE(std::is_sorted(withinTheSong.begin(), withinTheSong.end()));
  EXPECT_FALSE(engine.ProgressOfFileUnderWay().has_value());
  EXPECT_TRUE(recorder_.messages.empty());
  EXPECT_EQ(engine.SongsConverted(), 1);
  EXPECT_EQ(engine.PresetsConverted(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engine, FileProgressTest,
                         ::testing::Values(ProgressCase{"LegacyOnTheCallingThread", '2', 0},
                                           ProgressCase{"LegacyConvertedAhead", '2', kFilesAhead},
                                           ProgressCase{"CopiedOnTheCallingThread", '3', 0},
                                           ProgressCase{"CopiedAhead", '3', kFilesAhead}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace k2n::test
