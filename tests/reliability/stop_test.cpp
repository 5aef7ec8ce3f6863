// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// A run asked to stop ends with RunStopped: what it committed stays on the
// medium, counted and reported; nothing else of it is left there, no hidden
// file either; a long song stops between two pieces; the next run is not
// stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <map>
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
#include "storage/native_file_system.h"
#include "storage/pending_file.h"
#include "temp_folder.h"

namespace k2n {
namespace {

namespace fs = std::filesystem;
using samples::ByteVector;
using test::FailingFileSystem;
using test::FileOp;
using test::Recorder;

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
    const std::vector<ListingEntry> listing = ListFolder(source_);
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
  const std::vector<ListingEntry> listing = ListFolder(source_);
  const auto songAt = std::find_if(listing.begin(), listing.end(),
                                   [](const ListingEntry& entry) { return entry.name == "s105x.tmr"; }) -
                      listing.begin();
  EXPECT_EQ(static_cast<int>(recorder.converted.size()), ConvertibleBefore(static_cast<int>(songAt)));
  EXPECT_EQ(song.ReadsAfterStop(), 0);  // the piece being read was the last
  ExpectNextRunComplete(engine);
}

// Stops at points within a song: converted in pieces, or copied as it
// stands.
constexpr int kPresets = 20;
constexpr std::size_t kLongSong = 3 * 1024 * 1024 + 5;  // longer than a song read whole

struct StopPoint {
  const char* what;
  int beforePreset;  // the stop is asked for as this preset starts, or
  FileOp op;         // else at the nth such operation once the song starts
  int nth;
  Byte songVersion;
  std::size_t filesAhead;
  std::size_t batchFiles;
  int presets;  // what the stopped run keeps: the batches committed before the stop
  int songs;
};

const StopPoint kStops[] = {
    {"before the first entry", 0, FileOp::Open, 0, '2', 0, kBatchFiles, 0, 0},
    // the batch of the presets 10 and 11 is not committed yet: discarded
    {"between presets, committed in batches", 12, FileOp::Open, 0, '2', 0, 5, 10, 0},
    {"between presets, with files converted ahead", 12, FileOp::Open, 0, '2', kFilesAhead, 5, 10, 0},
    // the presets wait in the song's batch, which the stop discards
    {"within a song converted in pieces", -1, FileOp::Read, 2, '2', 0, kBatchFiles, 0, 0},
    {"within a song copied as it stands", -1, FileOp::Write, 2, '3', 0, kBatchFiles, 0, 0},
};

class StoppedRun : public ::testing::TestWithParam<StopPoint> {};

TEST_P(StoppedRun, KeepsAndCountsWhatItCommittedAndNothingElse) {
  const StopPoint& c = GetParam();
  const samples::TempFolder temp;
  const fs::path source = temp / "source";
  const fs::path dest = temp / "dest";
  fs::create_directories(source);
  fs::create_directories(dest);
  std::map<std::string, ByteVector> expected;  // by destination name
  for (int i = 0; i < kPresets; ++i) {
    const std::string name = "p" + std::to_string(100 + i) + ".tpg";
    const ByteVector bytes = samples::MakePreset(i % 2 == 0 ? '2' : '3', static_cast<std::uint32_t>(i));
    samples::WriteFile(source / name, bytes);
    expected[MakeDestinationName(name)] = ConvertFileBytes(FileKind::Preset, bytes).value();
  }
  const ByteVector song = samples::MakeSong(c.songVersion, 7, kLongSong);
  samples::WriteFile(source / "z.tmr", song);  // the last entry
  expected["N.Nmr"] = ConvertFileBytes(FileKind::Song, song).value();

  FailingFileSystem files;
  Recorder recorder;
  ConversionEngine engine(recorder, {.fileSystem = &files},
                          Tuning{.batchFiles = c.batchFiles, .filesAhead = c.filesAhead});
  engine.SetSourcePath(source);
  engine.SetDestPath(dest);
  // Operations come from the engine's threads too.
  std::atomic<bool> songStarted{false};
  std::atomic<int> ops{0};
  // The presets come first in the listing, after the parent folder's entry
  // where there is one, and the song last.
  recorder.onEntry = [&](int index) {
    const int first = recorder.started.back() - (kPresets + 1);
    if (c.beforePreset >= 0 && index == first + c.beforePreset) engine.RequestStop();
    songStarted = index == recorder.started.back() - 1;
  };
  files.beforeEach = [&](FileOp op) {
    if (songStarted && c.beforePreset < 0 && op == c.op && ++ops == c.nth) engine.RequestStop();
  };

  EXPECT_THROW(engine.RunConversion(recorder), RunStopped);
  EXPECT_FALSE(recorder.finished);
  EXPECT_EQ(engine.PresetsConverted(), c.presets);
  EXPECT_EQ(engine.SongsConverted(), c.songs);
  // What is on the medium is what was reported, each a whole conversion,
  // and nothing else: no hidden file.
  std::vector<std::string> reported;
  for (const FileReport& report : recorder.converted) reported.push_back(report.destination.filename());
  std::vector<std::string> there;
  for (const auto& entry : fs::directory_iterator(dest)) {
    const std::string name = entry.path().filename().string();
    there.push_back(name);
    const auto found = expected.find(name);
    ASSERT_NE(found, expected.end()) << name << " left behind";
    EXPECT_TRUE(samples::ReadFile(entry.path()) == found->second) << name << " is not a whole conversion";
  }
  std::sort(reported.begin(), reported.end());
  std::sort(there.begin(), there.end());
  EXPECT_EQ(there, reported);
  EXPECT_EQ(static_cast<int>(there.size()), c.presets + c.songs);

  // The stop was for that run: the next one converts everything.
  files.beforeEach = nullptr;
  recorder.onEntry = nullptr;
  engine.ResetCounters();
  engine.RunConversion(recorder);
  EXPECT_TRUE(recorder.finished);
  EXPECT_EQ(engine.PresetsConverted() + engine.SongsConverted(), kPresets + 1);
}

INSTANTIATE_TEST_SUITE_P(Engine, StoppedRun, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<StopPoint>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

TEST(HiddenFiles, AreRemovedAtOnceAndNoneIsMadeAfter) {
  const samples::TempFolder temp;
  NativeFileSystem native;
  const Result<Folder> opened = Folder::Open(native, temp.Path());
  ASSERT_TRUE(opened);
  const Folder& folder = *opened;
  HiddenFiles hidden;
  TemporaryNames names;
  bool unnamed = false;  // as on a medium without unnamed files
  PendingFile first;
  PendingFile second;
  ASSERT_FALSE(first.Create(folder, "Na.Npg", names, hidden, unnamed));
  ASSERT_FALSE(second.Create(folder, "Nb.Npg", names, hidden, unnamed));
  const auto count = [&] {
    return std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator());
  };
  ASSERT_EQ(count(), 2);

  hidden.RemoveNow();
  EXPECT_EQ(count(), 0);
  // A thread still writing one writes into nothing.
  const ByteVector bytes(100, 0x42);
  EXPECT_NO_THROW(first.Data().Write(bytes));
  EXPECT_EQ(count(), 0);
  PendingFile late;
  EXPECT_EQ(late.Create(folder, "Nc.Npg", names, hidden, unnamed), std::errc::operation_canceled);
  EXPECT_EQ(count(), 0);
}

}  // namespace
}  // namespace k2n
