// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Files converted ahead that the run will not take: their conversion stops
// between two pieces, and nothing of them reaches the destination.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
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

struct DroppedCase {
  const char* name;
  Byte version;  // '2' is read and upgraded in pieces, '3' copied in pieces
};

class DroppedSong : public EngineFolders, public ::testing::WithParamInterface<DroppedCase> {};

TEST_P(DroppedSong, StopsBetweenTwoPiecesAndLeavesNothingBehind) {
  constexpr std::size_t kStream = 8 << 20;  // 32 pieces read, or 8 copied
  PutSource("a0.tmr", Song(GetParam().version, samples::MakeEventStream(kStream)));
  PutSource("b1.tpg", Preset('3', 1));

  FailingFileSystem files;
  // One worker: it must give up the song before it can convert the preset.
  ConversionEngine engine(recorder_, WithFaults(files), Tuning{.workers = 1});
  engine.SetSourcePath(source_);
  engine.SetDestPath(dest_);

  // The run asks for the preset once the song is under way, which drops
  // the song: from then on it is work to be discarded. Its third piece
  // waits until then.
  std::mutex mutex;
  std::condition_variable started;
  int songPieces = 0;
  files.beforeOperation = [&](FileOp op, const std::string& file) {
    if ((op != FileOp::Read && op != FileOp::Write) || file.find("a0.tmr") == std::string::npos) return;
    {
      const std::lock_guard lock(mutex);
      if (++songPieces == 1) started.notify_all();
      if (songPieces != 3) return;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::minutes(1);  // a guard, not a measure
    while (!engine.ProgressOfFileUnderWay() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  {
    ConversionEngine::Run run(engine, recorder_);
    const std::vector<std::string> plan{"a0.tmr", "b1.tpg"};
    run.Plan(plan);
    {
      std::unique_lock lock(mutex);
      started.wait(lock, [&] { return songPieces > 0; });
    }
    EXPECT_EQ(run.Convert("b1.tpg"), EntryKind::Preset);
    run.Finish();
  }
  files.beforeOperation = nullptr;

  {
    const std::lock_guard lock(mutex);
    EXPECT_LE(songPieces, 4) << "the dropped song was converted on";
  }
  EXPECT_TRUE(fs::exists(dest_ / "N1.Npg"));
  EXPECT_FALSE(fs::exists(dest_ / "N0.Nmr"));
  EXPECT_TRUE(TemporariesIn(dest_).empty());
  EXPECT_TRUE(recorder_.messages.empty());
  EXPECT_EQ(engine.PresetsConverted(), 1);
  EXPECT_EQ(engine.SongsConverted(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pipeline, DroppedSong,
                         ::testing::Values(DroppedCase{"Streamed", '2'}, DroppedCase{"Copied", '3'}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace k2n::test
