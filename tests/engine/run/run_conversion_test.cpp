// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The batch run, through RunConversion on real folders: what it notifies,
// which entries it converts, how it counts, and how it ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recorder.h"
#include "run/conversion_engine.h"
#include "test_folders.h"

namespace k2n::test {
namespace {

// "entry 0" .. "entry n-1"
std::vector<std::string> Entries(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) lines.push_back("entry " + std::to_string(i));
  return lines;
}

class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    fs::create_directories(source_);
    fs::create_directories(dest_);
    engine_.SetSourcePath(source_);
    engine_.SetDestPath(dest_);
  }

  void Put(const std::string& name, const ByteVector& bytes) { samples::WriteFile(source_ / name, bytes); }
  ByteVector Output(const std::string& name) const { return samples::ReadFile(dest_ / name); }

  TempFolder temp_;
  const fs::path source_ = temp_ / "source";
  const fs::path dest_ = temp_ / "dest";
  test::Recorder timeline_;
  ConversionEngine engine_{timeline_};
};

// The source folders are not medium roots, so every listing starts with [..].
constexpr int kParentEntry = 1;

TEST_F(RunTest, FoldersWithNothingToConvertOnlyStepThroughTheirEntries) {
  struct Case {
    std::string what;
    std::vector<std::string> files;
    std::vector<std::string> folders;
  };
  const std::vector<Case> cases{
      {"empty folder", {}, {}},
      {"subfolders and other files",
       {"readme.txt", "a.tp", "b.tpg.bak", "song.tmr~", "c.tmrx"},
       {"Backup", "a.tpg", "X.TMR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(source_);
    fs::create_directories(source_);
    for (const auto& name : c.files) Put(name, Preset('3', 1));
    for (const auto& name : c.folders) fs::create_directories(source_ / name / "inner.tpg");
    timeline_.lines.clear();

    engine_.RunConversion(timeline_);

    const int n = kParentEntry + static_cast<int>(c.files.size() + c.folders.size());
    std::vector<std::string> expected{"started " + std::to_string(n)};
    for (const auto& line : Entries(n)) expected.push_back(line);
    expected.push_back("finished 0 0");
    EXPECT_EQ(timeline_.lines, expected);
    EXPECT_TRUE(NamesIn(dest_).empty());
    EXPECT_TRUE(timeline_.messages.empty());
  }
}

TEST_F(RunTest, EndingsAreRecognisedWithoutRegardToCaseAndConvertedInListingOrder) {
  const std::vector<std::pair<std::string, ByteVector>> sources{
      {"AB12.TPG", Preset('3', 1)}, {"ab12.tpg", Preset('2', 2)}, {"X.Tmr", Song('3', 3)},
      {"y.tMR", Song('2', 4)},      {"z.tpgx", Preset('3', 5)},
  };
  for (const auto& [name, bytes] : sources) Put(name, bytes);

  engine_.RunConversion(timeline_);

  // Files are reported once committed: in the run's order, after the last
  // entry of their batch.
  const std::vector<std::string> expected{
      "started 6", "entry 0",       "entry 1",       "entry 2",    "entry 3",    "entry 4",
      "entry 5",   "file AB12.TPG", "file ab12.tpg", "file X.Tmr", "file y.tMR", "finished 2 2",
  };
  EXPECT_EQ(timeline_.lines, expected);
  EXPECT_EQ(Output("NB12.NPG"), Converted(FileKind::Preset, sources[0].second));
  EXPECT_EQ(Output("Nb12.Npg"), Converted(FileKind::Preset, sources[1].second));
  EXPECT_EQ(Output("N.Nmr"), Converted(FileKind::Song, sources[2].second));
  EXPECT_EQ(Output("N.NMR"), Converted(FileKind::Song, sources[3].second));
  EXPECT_EQ(NamesIn(dest_).size(), 4u);
  EXPECT_EQ(engine_.PresetsConverted(), 2);
  EXPECT_EQ(engine_.SongsConverted(), 2);
}

TEST_F(RunTest, AFolderThatCannotBeListedEndsTheRunBeforeItStarts) {
  engine_.SetSourcePath(temp_ / "missing");
  try {
    engine_.RunConversion(timeline_);
    FAIL() << "a missing folder was listed";
  } catch (const FileError& error) {
    EXPECT_EQ(error.Kind(), FileErrorKind::List);
    EXPECT_EQ(error.Path(), temp_ / "missing");
  }
  EXPECT_TRUE(timeline_.lines.empty());
}

TEST_F(RunTest, ADestinationPathThatNoLongerNamesTheFolderWrittenIntoEndsTheRun) {
  // What stands at the destination path once the run has written its file.
  enum class Then { TheSameFolder, Nothing, AFile, AnotherFolder };
  struct Case {
    std::string what;
    Then then;
  };
  const std::vector<Case> cases{{"the same folder", Then::TheSameFolder},
                                {"nothing", Then::Nothing},
                                {"a file", Then::AFile},
                                {"another folder", Then::AnotherFolder}};
  Put("a.tpg", Preset('3', 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dest_);
    fs::remove_all(temp_ / "moved");
    fs::create_directories(dest_);
    timeline_.lines.clear();
    // The folder is moved away as the run steps past the file: the run
    // still holds it and writes into it.
    timeline_.onEntry = [&](int index) {
      if (index != kParentEntry + 1 || c.then == Then::TheSameFolder) return;
      fs::rename(dest_, temp_ / "moved");
      if (c.then == Then::AFile) samples::WriteFile(dest_, ByteVector(4, 0));
      if (c.then == Then::AnotherFolder) fs::create_directories(dest_);
    };
    Put("b.txt", {});  // an entry after the file, at which the folder moves

    std::optional<FileError> error;
    try {
      engine_.RunConversion(timeline_);
    } catch (const DestinationGoneError& e) {
      error = e;
    }

    if (c.then == Then::TheSameFolder) {
      EXPECT_FALSE(error.has_value());
      EXPECT_EQ(timeline_.lines.back(), "finished 0 1");
      continue;
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Path(), dest_);
    EXPECT_EQ(error->SystemError(), std::errc::no_such_device);
    EXPECT_NE(timeline_.lines.back().rfind("finished", 0), 0u) << timeline_.lines.back();
    EXPECT_EQ(samples::ReadFile(temp_ / "moved" / "N.Npg"), Converted(FileKind::Preset, Preset('3', 1)));
  }
}

TEST_F(RunTest, CollidingDestinationNamesKeepTheLaterOutputAndCountBoth) {
  const ByteVector first = Preset('3', 1);
  const ByteVector second = Preset('2', 2);
  Put("a1.tpg", first);
  Put("b1.tpg", second);

  engine_.RunConversion(timeline_);

  EXPECT_EQ(timeline_.lines.back(), "finished 0 2");
  ASSERT_EQ(timeline_.converted.size(), 2u);
  EXPECT_EQ(timeline_.converted[0].destination, timeline_.converted[1].destination);
  EXPECT_EQ(Output("N1.Npg"), Converted(FileKind::Preset, second));
  EXPECT_EQ(NamesIn(dest_), std::set<std::string>{"N1.Npg"});
}

TEST_F(RunTest, FilesThatCannotBeConvertedAreReportedAndTheirCountTakenBack) {
  const ByteVector good = Preset('3', 1);
  const ByteVector goodSong = Song('3', 2);
  Put("a.tpg", good);                                         // -> N.Npg
  ASSERT_EQ(::mkfifo((source_ / "b.tpg").c_str(), 0600), 0);  // never opened as a file
  fs::create_symlink(temp_ / "nowhere", source_ / "c.tmr");
  Put("d.tmr", goodSong);  // its destination N.Nmr is a folder
  fs::create_directories(dest_ / "N.Nmr");
  Put("e.tpg", ByteVector(100, '2'));  // far shorter than a preset; would also go to N.Npg
  Put("song.tmr", goodSong);

  engine_.RunConversion(timeline_);

  const std::vector<std::pair<std::string, fs::path>> expected{
      {std::string(text::kNoSourcePreset), source_ / "b.tpg"},
      {std::string(text::kNoSourceSong), source_ / "c.tmr"},
      {std::string(text::kNoDestSong), dest_ / "N.Nmr"},
      {std::string(text::kIncompletePreset), source_ / "e.tpg"},
  };
  std::vector<std::pair<std::string, fs::path>> got;
  for (const test::ShownMessage& message : timeline_.messages) got.emplace_back(message.text, message.file);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(timeline_.lines.back(), "finished 1 1");
  EXPECT_EQ(engine_.PresetsConverted(), 1);
  EXPECT_EQ(engine_.SongsConverted(), 1);
  // The failures touched no earlier output.
  EXPECT_EQ(Output("N.Npg"), Converted(FileKind::Preset, good));
  EXPECT_TRUE(fs::is_directory(dest_ / "N.Nmr"));
  EXPECT_EQ(Output("Nong.Nmr"), Converted(FileKind::Song, goodSong));
}

TEST_F(RunTest, ARealFolderOfTenThousandPresetsCountsBeyondFourDigits) {
  // Ten thousand names of one preset file (hard links cost no room), run as
  // a dry run: the folder is listed, every entry converted and counted, and
  // the count text is shown in full where the window's kept four digits.
  constexpr int kFiles = 10'000;
  Put("a0.tpg", Preset('3', 1));
  for (int i = 1; i < kFiles; ++i)
    fs::create_hard_link(source_ / "a0.tpg", source_ / ("a" + std::to_string(i) + ".tpg"));
  ConversionEngine dryEngine(timeline_, EngineOptions{.dryRun = true});
  dryEngine.SetSourcePath(source_);
  dryEngine.SetDestPath(dest_);

  dryEngine.RunConversion(timeline_);

  EXPECT_EQ(timeline_.lines.front(), "started " + std::to_string(kFiles + kParentEntry));
  EXPECT_EQ(timeline_.lines.back(), "finished 0 10000");
  EXPECT_EQ(timeline_.converted.size(), static_cast<std::size_t>(kFiles));
  EXPECT_TRUE(timeline_.messages.empty());
  EXPECT_EQ(dryEngine.PresetsConverted(), kFiles);
  EXPECT_TRUE(NamesIn(dest_).empty());
}

}  // namespace
}  // namespace k2n::test
