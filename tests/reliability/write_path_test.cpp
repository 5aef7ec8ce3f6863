// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The write path inside one process: names that mark sources are never
// replaced, names the medium refuses fail one file, a source that changes
// while it is read is not committed, leftovers of killed runs are removed
// but never a live run's file, batches keep the run's order, and the
// destination folder is created once even by runs racing for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "conversion_engine.h"
#include "failing_file_system.h"
#include "recorder.h"
#include "sample_files.h"
#include "temp_folder.h"

namespace k2n {
namespace {

namespace fs = std::filesystem;
using samples::ByteVector;
using test::FailingFileSystem;
using test::FileOp;
using testing::Recorder;

class WritePath : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(source_ = root_ / "source");
    fs::create_directories(dest_ = root_ / "dest");
  }

  void Run(const fs::path& source, const fs::path& dest, FileSystem* fileSystem = nullptr,
           std::uint64_t wholeSongRead = kWholeSongRead) {
    ConversionEngine engine(recorder_,
                            EngineOptions{.fileSystem = fileSystem, .wholeSongRead = wholeSongRead});
    engine.SetSourcePath(source);
    engine.SetDestPath(dest);
    engine.RunConversion(recorder_);
  }

  std::vector<std::string> MessagesFor(const fs::path& file) const {
    std::vector<std::string> texts;
    for (const auto& [text, path] : recorder_.messages) {
      if (path == file) texts.push_back(text);
    }
    return texts;
  }

  samples::TempFolder temp_;
  const fs::path root_ = temp_.Path();
  fs::path source_;
  fs::path dest_;
  Recorder recorder_;
};

TEST_F(WritePath, NamesThatMarkSourcesAreNeverReplaced) {
  // One folder as source and destination. Each source whose destination
  // name ends like a source's is refused, whatever its case.
  struct Case {
    const char* source;
    const char* destination;
    std::string_view message;
  };
  const Case cases[] = {
      {"a.b.tpg", "N.N.tpg", text::kNoDestPreset},  // the name of another source below
      {"N.N.tpg", "N.N.tpg", text::kNoDestPreset},  // its own name
      {"x.y.TMR", "N.N.TMR", text::kNoDestSong},
      {"q.r.Tmr", "N.N.Tmr", text::kNoDestSong},
  };
  std::vector<std::pair<fs::path, ByteVector>> before;
  for (const Case& c : cases) {
    const ByteVector bytes = KindOfEntry(c.source) == EntryKind::Preset ? samples::MakePreset('3', 1)
                                                                        : samples::MakeSong('3', 1, 512);
    samples::WriteFile(source_ / c.source, bytes);
    before.emplace_back(source_ / c.source, bytes);
  }
  Run(source_, source_);
  std::vector<std::pair<std::string, fs::path>> expected;
  for (const Case& c : cases) expected.emplace_back(std::string(c.message), source_ / c.destination);
  auto got = recorder_.messages;
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
  for (const auto& [path, bytes] : before) EXPECT_EQ(samples::ReadFile(path), bytes) << path;
  EXPECT_EQ(std::distance(fs::directory_iterator(source_), fs::directory_iterator()), std::ssize(cases));
}

TEST_F(WritePath, NamesTheMediumRefusesFailOnlyTheirFile) {
  // The medium refuses a name when it is made, when it is looked at, or
  // when a file already there is replaced.
  struct Case {
    const char* what;
    FileOp op;
    long nth;
    int error;
    bool earlier;  // an earlier destination of that name exists
  };
  const Case cases[] = {
      {"invalid characters", FileOp::Link, 1, EINVAL, false},
      {"too long, looked at", FileOp::Stat, 2, ENAMETOOLONG, false},
      {"bad encoding", FileOp::Link, 1, EILSEQ, false},
      {"invalid characters, replacing", FileOp::Rename, 1, EINVAL, true},
  };
  for (const std::string name : {"ab.tpg", "cd.tpg", "ef.tmr"}) {
    samples::WriteFile(source_ / name,
                       name.ends_with("tpg") ? samples::MakePreset('2', 7) : samples::MakeSong('2', 7, 4096));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dest_);
    fs::create_directory(dest_);
    const ByteVector earlier(12, 0xEE);
    if (c.earlier) samples::WriteFile(dest_ / "Nb.Npg", earlier);
    recorder_ = Recorder{};
    FailingFileSystem refusing;
    refusing.FailNth(c.op, c.nth, c.error);
    ASSERT_NO_THROW(Run(source_, dest_, &refusing));
    EXPECT_TRUE(refusing.Failed());
    EXPECT_TRUE(recorder_.finished);
    EXPECT_EQ(MessagesFor(dest_ / "Nb.Npg"), std::vector<std::string>{std::string(text::kNoDestPreset)});
    EXPECT_EQ(recorder_.converted.size(), 2u);
    EXPECT_EQ(fs::exists(dest_ / "Nb.Npg"), c.earlier);
    if (c.earlier) {
      EXPECT_EQ(samples::ReadFile(dest_ / "Nb.Npg"), earlier);
    }
    EXPECT_TRUE(fs::exists(dest_ / "Nd.Npg"));
    EXPECT_TRUE(fs::exists(dest_ / "Nf.Nmr"));
    for (const auto& entry : fs::directory_iterator(dest_)) {
      EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
  }
}

TEST_F(WritePath, ASourceThatChangesWhileReadIsNotCommitted) {
  const fs::path song = source_ / "sg.tmr";
  const ByteVector bytes = samples::MakeSong('2', 3, 600 * 1024);  // several pieces when streamed
  const ByteVector earlier(20, 0xDD);
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"cut short", [&] { fs::resize_file(song, bytes.size() / 2); }},
      {"grown", [&] { fs::resize_file(song, bytes.size() + 100); }},
      {"rewritten in place",
       [&] { fs::last_write_time(song, fs::last_write_time(song) + std::chrono::seconds(5)); }},
  };
  for (const bool streamed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (streamed ? ", streamed" : ", read whole"));
      samples::WriteFile(song, bytes);
      samples::WriteFile(dest_ / "Ng.Nmr", earlier);
      recorder_ = Recorder{};
      FailingFileSystem changing;
      int reads = 0;
      // after the head was read, or between the look at its length and the one read
      const int changeAt = streamed ? 2 : 1;
      changing.beforeEach = [&](FileOp op) {
        if (op == FileOp::Read && ++reads == changeAt) c.change();
      };
      Run(source_, dest_, &changing, streamed ? 0 : kWholeSongRead);
      EXPECT_EQ(MessagesFor(song), std::vector<std::string>{std::string(text::kNoSourceSong)});
      EXPECT_TRUE(recorder_.converted.empty());
      EXPECT_EQ(samples::ReadFile(dest_ / "Ng.Nmr"), earlier);
      EXPECT_EQ(std::distance(fs::directory_iterator(dest_), fs::directory_iterator()), 1);
    }
  }
}

TEST_F(WritePath, AFullDiskIsRetriedOnceWhenReplacedFilesWereBeingFreed) {
  // Replaced files are freed behind the run; a disk that is full meanwhile
  // may only lack their space. Each file is committed on its own here, so
  // the first one's replacement comes before the second one is written.
  samples::WriteFile(source_ / "aa.tpg", samples::MakePreset('2', 1));
  samples::WriteFile(source_ / "ab.tpg", samples::MakePreset('3', 2));
  struct Case {
    const char* what;
    bool earlier;  // the first file replaces one
    std::size_t filesAhead;
    bool retried;
  };
  // Files converted ahead hold space too: a run that converts ahead always
  // frees it and retries, whether or not the thread had reached the file.
  const Case cases[] = {{"after a replacement", true, 0, true},
                        {"with nothing replaced", false, 0, false},
                        {"with files converted ahead", false, kFilesAhead, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dest_);
    fs::create_directory(dest_);
    if (c.earlier) samples::WriteFile(dest_ / "Na.Npg", ByteVector(12, 0xEE));
    recorder_ = Recorder{};
    FailingFileSystem full;
    full.FailNth(FileOp::Write, 2, ENOSPC);  // the second file's one write
    ConversionEngine engine(recorder_,
                            EngineOptions{.fileSystem = &full, .batchFiles = 1, .filesAhead = c.filesAhead});
    engine.SetSourcePath(source_);
    engine.SetDestPath(dest_);
    std::optional<FileErrorKind> error;
    try {
      engine.RunConversion(recorder_);
    } catch (const FileError& e) {
      error = e.Kind();
    }
    EXPECT_TRUE(full.Failed());
    EXPECT_EQ(error, c.retried ? std::nullopt : std::optional(FileErrorKind::DiskFull));
    EXPECT_EQ(recorder_.finished, c.retried);
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_EQ(engine.PresetsConverted(), 2);  // the one that ended the run keeps its count
    EXPECT_EQ(samples::ReadFile(dest_ / "Na.Npg"),
              ConvertFileBytes(FileKind::Preset, samples::MakePreset('2', 1)));
    EXPECT_EQ(fs::exists(dest_ / "Nb.Npg"), c.retried);
    if (c.retried) {
      EXPECT_EQ(samples::ReadFile(dest_ / "Nb.Npg"),
                ConvertFileBytes(FileKind::Preset, samples::MakePreset('3', 2)));
    }
  }
}

TEST_F(WritePath, LeftoversOfKilledRunsGoButALiveRunsFileStays) {
  const fs::path stale = dest_ / ".k2n-0000000000000001.tmp";
  const fs::path live = dest_ / ".k2n-0000000000000002.tmp";
  const fs::path foreign = dest_ / ".k2n-notes.txt";  // not one of ours
  for (const fs::path& file : {stale, live, foreign}) samples::WriteFile(file, ByteVector(8, 1));
  // The file a live run writes is locked by it as long as it lives.
  const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  samples::WriteFile(source_ / "ab.tpg", samples::MakePreset('3', 1));
  Run(source_, dest_);
  ::close(held);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_TRUE(fs::exists(dest_ / "Nb.Npg"));
}

TEST_F(WritePath, BatchesKeepTheRunsOrderAndTheLaterFileWins) {
  // More files than one batch holds; two pairs share a destination name,
  // one pair within a batch, one across the boundary between two.
  const std::size_t files = kBatchFiles + 40;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < files; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "a%04zu.tpg", i);
    names.emplace_back(name);
  }
  names.emplace_back("b0003.tpg");  // after every "a": in the second batch, same name as a0003
  names.emplace_back("b0290.tpg");  // same batch as a0290
  for (std::size_t i = 0; i < names.size(); ++i) {
    samples::WriteFile(source_ / names[i],
                       samples::MakePreset(i % 2 == 0 ? '2' : '3', static_cast<std::uint32_t>(i)));
  }
  Run(source_, dest_);
  ASSERT_TRUE(recorder_.finished);
  ASSERT_EQ(recorder_.converted.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(recorder_.converted[i].source, source_ / names[i]);  // reported in the run's order
  }
  for (const char* later : {"b0003.tpg", "b0290.tpg"}) {
    const auto expected = ConvertFileBytes(FileKind::Preset, samples::ReadFile(source_ / later));
    EXPECT_EQ(samples::ReadFile(dest_ / MakeDestinationName(later)), expected.value()) << later;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dest_), fs::directory_iterator()), std::ssize(names) - 2);
}

TEST_F(WritePath, TheInstrumentFolderIsCreatedOnceAlsoByRacingRuns) {
  // What is there already decides.
  fs::create_directory(root_ / "there");
  samples::WriteFile(root_ / "file", ByteVector(1, 0));
  EXPECT_NO_THROW(CreateFolderOnce(root_, "new"));
  EXPECT_TRUE(fs::is_directory(root_ / "new"));
  EXPECT_NO_THROW(CreateFolderOnce(root_, "there"));
  try {
    CreateFolderOnce(root_, "file");
    ADD_FAILURE() << "a file took the folder's name";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Kind(), FileErrorKind::CreateFolder);
    EXPECT_EQ(e.Path(), root_ / "file");
  }
  // Runs racing to create the same folder all succeed.
  constexpr int kRounds = 50;
  constexpr int kRunners = 4;
  for (int round = 0; round < kRounds; ++round) {
    const std::string name = "race" + std::to_string(round);
    std::vector<std::thread> runners;
    std::array<bool, kRunners> failed{};
    for (int r = 0; r < kRunners; ++r) {
      runners.emplace_back([&, r] {
        try {
          CreateFolderOnce(root_, name);
        } catch (const FileError&) {
          failed[static_cast<std::size_t>(r)] = true;
        }
      });
    }
    for (std::thread& runner : runners) runner.join();
    for (const bool f : failed) EXPECT_FALSE(f) << name;
  }
}

}  // namespace
}  // namespace k2n
