// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// A run asked to stop ends with RunStopped: what it committed stays on the
// medium, counted and reported; nothing else of it is left there, no hidden
// file either; a long song stops between two pieces; the next run is not
// stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "failing_file_system.h"
#include "recorder.h"
#include "run/conversion_engine.h"
#include "run/listing.h"
#include "run/tuning.h"
#include "sample_files.h"
#include "temp_folder.h"

namespace k2n {
namespace {

namespace fs = std::filesystem;
using testing::Recorder;

constexpr std::size_t kLongStream = 2 << 20;  // many pieces of a streamed song

class StopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(source_);
    fs::create_directory(dest_);
    for (int i = 0; i < 12; ++i) {
      const auto seed = static_cast<std::uint32_t>(i);
      samples::WriteFile(source_ / ("p" + std::to_string(100 + i) + ".tpg"), samples::MakePreset('3', seed));
      samples::WriteFile(source_ / ("s" + std::to_string(100 + i) + ".tmr"),
                         samples::MakeSong('2', seed, 3000));
    }
    samples::WriteFile(source_ / "s105x.tmr", samples::MakeSong('2', 99, kLongStream));
    samples::WriteFile(source_ / "notes.txt", {1, 2, 3});
  }

  // The number of presets and songs among the first `count` entries.
  int ConvertibleBefore(int count) const {
    const std::vector<std::string> listing = ListFolder(source_);
    int convertible = 0;
    for (int i = 0; i < count; ++i) {
      if (KindOfEntry(listing[static_cast<std::size_t>(i)]) != EntryKind::Other) ++convertible;
    }
    return convertible;
  }

  // What a stopped run leaves: the files it reported and nothing else, its
  // counts those of the files reported, and no OnRunFinished.
  void ExpectOnlyWhatWasReported(const ConversionEngine& engine, const Recorder& recorder) const {
    std::set<std::string> reported;
    int presets = 0;
    for (const FileReport& report : recorder.converted) {
      reported.insert(report.destination.filename().string());
      if (report.kind == FileKind::Preset) ++presets;
    }
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(dest_)) present.insert(entry.path().filename().string());
    EXPECT_EQ(present, reported);  // no hidden file either
    EXPECT_EQ(engine.PresetsConverted(), presets);
    EXPECT_EQ(engine.SongsConverted(), static_cast<int>(recorder.converted.size()) - presets);
    EXPECT_FALSE(recorder.finished);
    EXPECT_TRUE(recorder.messages.empty());
  }

  // A run after a stopped one converts everything.
  void ExpectNextRunComplete(ConversionEngine& engine) const {
    Recorder again;
    engine.ResetCounters();
    engine.RunConversion(again);
    EXPECT_TRUE(again.finished);
    EXPECT_EQ(engine.PresetsConverted() + engine.SongsConverted(), 25);
  }

  samples::TempFolder root_;
  fs::path source_ = root_ / "source";
  fs::path dest_ = root_ / "dest";
};

struct StopCase {
  const char* name;
  Tuning tuning;
  int entry;      // stop when this entry starts (-1: never)
  int report;     // or when this file is reported, counted from 1 (0: never)
  int committed;  // the files then reported: -1 for those before the entry
};

class StopWhereAsked : public StopTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopWhereAsked, KeepsWhatWasCommittedAndNothingElse) {
  const StopCase& c = GetParam();
  Recorder recorder;
  ConversionEngine engine(recorder, {}, c.tuning);
  engine.SetSourcePath(source_);
  engine.SetDestPath(dest_);
  recorder.onEntry = [&](int index) {
    if (index == c.entry) engine.RequestStop();
  };
  struct Reports : Recorder {
    ConversionEngine* engine = nullptr;
    Recorder* into = nullptr;
    int stopAt = 0;
    void OnFileConverted(const FileReport& report) override {
      into->OnFileConverted(report);
      if (static_cast<int>(into->converted.size()) == stopAt) engine->RequestStop();
    }
    void OnEntryStarting(int index) override { into->OnEntryStarting(index); }
    void OnRunStarted(int entries) override { into->OnRunStarted(entries); }
    void OnRunFinished(std::string_view songs, std::string_view presets) override {
      into->OnRunFinished(songs, presets);
    }
  } progress;
  progress.engine = &engine;
  progress.into = &recorder;
  progress.stopAt = c.report;

  EXPECT_THROW(engine.RunConversion(progress), RunStopped);
  ExpectOnlyWhatWasReported(engine, recorder);
  const int committed = c.committed >= 0 ? c.committed : ConvertibleBefore(c.entry);
  EXPECT_EQ(static_cast<int>(recorder.converted.size()), committed);
  ExpectNextRunComplete(engine);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StopWhereAsked,
    ::testing::Values(
        // A batch not yet committed is discarded with the file being converted.
        StopCase{"BatchDiscarded", {}, 9, 0, 0}, StopCase{"BatchDiscardedAlone", {.filesAhead = 0}, 9, 0, 0},
        // Files committed one by one stay, up to the entry that was stopped.
        StopCase{"EachFileCommitted", {.batchFiles = 1}, 9, 0, -1},
        StopCase{"EachFileCommittedAlone", {.batchFiles = 1, .filesAhead = 0}, 9, 0, -1},
        StopCase{"AtTheLastEntry", {.batchFiles = 1}, 26, 0, -1},
        // A stop while a batch is reported lets the batch end: all of it is
        // on the medium.
        StopCase{"WhileABatchIsReported", {.batchFiles = 7}, -1, 3, 7},
        StopCase{"WhileABatchIsReportedAlone", {.batchFiles = 7, .filesAhead = 0}, -1, 10, 14}),
    [](const auto& info) { return std::string(info.param.name); });

// Blocks the reads of the long song, once one piece of it is read, until a
// stop is sent; counts the reads after that.
class HeldSong {
 public:
  HeldSong(test::FailingFileSystem& files, const ConversionEngine& engine) {
    files.beforeEach = [this, &engine](test::FileOp op) {
      if (op != test::FileOp::Read) return;
      std::unique_lock lock(mutex_);
      if (stopSent_) {
        ++readsAfterStop_;
        return;
      }
      const std::optional<FileProgress> progress = engine.ProgressOfFileUnderWay();
      if (!progress || progress->size < kLongStream || progress->done == 0) return;
      underWay_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return stopSent_; });
      readsAfterStop_ = 0;
    };
  }
  void AwaitSong() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return underWay_; });
  }
  void StopSent() {
    const std::lock_guard lock(mutex_);
    stopSent_ = true;
    changed_.notify_all();
  }
  int ReadsAfterStop() {
    const std::lock_guard lock(mutex_);
    return readsAfterStop_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool underWay_ = false;
  bool stopSent_ = false;
  int readsAfterStop_ = 0;
};

// Every file is converted on the run's thread, so that the song is the file
// the run waits for while it is read.
TEST_F(StopTest, ALongSongBetweenTwoPiecesFromAnotherThread) {
  test::FailingFileSystem files;
  Recorder recorder;
  ConversionEngine engine(recorder, {.fileSystem = &files}, Tuning{.batchFiles = 1, .filesAhead = 0});
  engine.SetSourcePath(source_);
  engine.SetDestPath(dest_);
  HeldSong song(files, engine);
  std::thread stopper([&] {
    song.AwaitSong();
    engine.RequestStop();
    song.StopSent();
  });
  EXPECT_THROW(engine.RunConversion(recorder), RunStopped);
  stopper.join();
  files.beforeEach = {};

  ExpectOnlyWhatWasReported(engine, recorder);
  EXPECT_FALSE(fs::exists(dest_ / "N105x.Nmr"));
  // Every file before the song was committed on its own.
  const std::vector<std::string> listing = ListFolder(source_);
  const auto songAt = std::find(listing.begin(), listing.end(), "s105x.tmr") - listing.begin();
  EXPECT_EQ(static_cast<int>(recorder.converted.size()), ConvertibleBefore(static_cast<int>(songAt)));
  EXPECT_EQ(song.ReadsAfterStop(), 0);  // the piece being read was the last
  ExpectNextRunComplete(engine);
}

}  // namespace
}  // namespace k2n
