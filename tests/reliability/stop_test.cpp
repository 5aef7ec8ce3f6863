// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// A run asked to stop, as a termination signal asks it, keeps what it
// committed, counts and reports exactly that, discards the rest with its
// hidden files, and raises RunStopped instead of finishing: before an
// entry, and within a long song, whether it is converted in pieces or
// copied as it stands. A process told to end at once removes the named
// hidden files of the files under way first.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "failing_file_system.h"
#include "recorder.h"
#include "run/conversion_engine.h"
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

constexpr int kPresets = 20;
constexpr std::size_t kLongSong = 3 * 1024 * 1024 + 5;  // longer than a song read whole

struct StopCase {
  const char* what;
  int beforePreset;  // the stop is asked for as this preset starts, or
  FileOp op;         // else at the nth such operation once the song starts
  int nth;
  Byte songVersion;
  std::size_t filesAhead;
  std::size_t batchFiles;
  int presets;  // what the stopped run keeps
  int songs;
};

const StopCase kStops[] = {
    {"before the first entry", 0, FileOp::Open, 0, '2', 0, kBatchFiles, 0, 0},
    {"between presets, committed in batches", 12, FileOp::Open, 0, '2', 0, 5, 12, 0},
    {"between presets, with files converted ahead", 12, FileOp::Open, 0, '2', kFilesAhead, 5, 12, 0},
    {"within a song converted in pieces", -1, FileOp::Read, 2, '2', 0, kBatchFiles, kPresets, 0},
    {"within a song copied as it stands", -1, FileOp::Write, 2, '3', 0, kBatchFiles, kPresets, 0},
};

class StoppedRun : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedRun, KeepsAndCountsWhatItCommittedAndNothingElse) {
  const StopCase& c = GetParam();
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
  EngineOptions options;
  options.fileSystem = &files;
  options.filesAhead = c.filesAhead;
  options.batchFiles = c.batchFiles;
  testing::Recorder recorder;
  ConversionEngine engine(recorder, options);
  engine.SetSourcePath(source);
  engine.SetDestPath(dest);
  // Operations come from the engine's threads too.
  std::atomic<bool> songStarted{false};
  std::atomic<int> ops{0};
  // The presets come first in the listing, after the parent folder's entry
  // where there is one, and the song last.
  recorder.onEntry = [&](int index) {
    const int first = recorder.entries - (kPresets + 1);
    if (c.beforePreset >= 0 && index == first + c.beforePreset) engine.RequestStop();
    songStarted = index == recorder.entries - 1;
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
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

TEST(HiddenFiles, AreRemovedAtOnceAndNoneIsMadeAfter) {
  const samples::TempFolder temp;
  NativeFileSystem native;
  const Folder folder(native, temp.Path());
  HiddenFiles hidden;
  TemporaryNames names;
  bool unnamed = false;  // as on a medium without unnamed files
  PendingFile first;
  PendingFile second;
  ASSERT_EQ(first.Create(folder, "Na.Npg", names, hidden, unnamed), 0);
  ASSERT_EQ(second.Create(folder, "Nb.Npg", names, hidden, unnamed), 0);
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
  EXPECT_EQ(late.Create(folder, "Nc.Npg", names, hidden, unnamed), ECANCELED);
  EXPECT_EQ(count(), 0);
}

}  // namespace
}  // namespace k2n
