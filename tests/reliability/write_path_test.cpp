// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The write path inside one process: names that mark sources replace only
// earlier conversions, names the medium refuses fail one file, a
// destination that refuses every file ends the run, so does a lack of file
// handles, a source that changes while it is read is not committed,
// leftovers of killed runs are removed but never a live run's file, batches
// keep the run's order, and the destination folder is created once even by
// runs racing for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "failing_file_system.h"
#include "recorder.h"
#include "run/conversion_engine.h"
#include "run/tuning.h"
#include "sample_files.h"
#include "storage/native_file_system.h"
#include "temp_folder.h"

namespace k2n {
namespace {

namespace fs = std::filesystem;
using samples::ByteVector;
using test::FailingFileSystem;
using test::FileOp;
using test::Recorder;
using test::ShownMessage;

class WritePath : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(source_ = root_ / "source");
    fs::create_directories(dest_ = root_ / "dest");
  }

  void Run(const fs::path& source, const fs::path& dest, FileSystem* fileSystem = nullptr,
           std::uint64_t wholeSongRead = kWholeSongRead) {
    ConversionEngine engine(recorder_, {.fileSystem = fileSystem}, Tuning{.wholeSongRead = wholeSongRead});
    engine.SetSourcePath(source);
    engine.SetDestPath(dest);
    engine.RunConversion(recorder_);
  }

  std::vector<std::string> MessagesFor(const fs::path& file) const {
    std::vector<std::string> texts;
    for (const ShownMessage& message : recorder_.messages) {
      if (message.file == file) texts.push_back(message.text);
    }
    return texts;
  }

  samples::TempFolder temp_;
  const fs::path root_ = temp_.Path();
  fs::path source_;
  fs::path dest_;
  Recorder recorder_;
};

TEST_F(WritePath, NamesThatMarkSourcesAreWrittenButReplaceOnlyEarlierConversions) {
  // x.y.tpg gives N.N.tpg. A file already at such a name may be a source: it
  // is replaced only when it says version 4, as an earlier conversion does.
  const ByteVector preset = samples::MakePreset('3', 1);
  const ByteVector conversion = ConvertFileBytes(FileKind::Preset, preset).value();
  struct Case {
    const char* what;
    std::optional<ByteVector> there;  // at N.N.tpg before the run
    bool replaced;
  };
  const Case cases[] = {
      {"nothing there", std::nullopt, true},
      {"an earlier conversion", ConvertFileBytes(FileKind::Preset, samples::MakePreset('2', 9)).value(),
       true},
      {"a version-3 file", samples::MakePreset('3', 9), false},
      {"a version-2 file", samples::MakePreset('2', 9), false},
      {"a file too short to say", ByteVector(20, '4'), false},
  };
  samples::WriteFile(source_ / "x.y.tpg", preset);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dest_);
    fs::create_directory(dest_);
    if (c.there) samples::WriteFile(dest_ / "N.N.tpg", *c.there);
    recorder_ = Recorder{};
    Run(source_, dest_);
    EXPECT_TRUE(recorder_.finished);
    EXPECT_EQ(samples::ReadFile(dest_ / "N.N.tpg"), c.replaced ? conversion : *c.there);
    if (c.replaced) {
      EXPECT_TRUE(recorder_.messages.empty());
    } else {
      EXPECT_EQ(recorder_.messages,
                (std::vector{ShownMessage{std::string(text::kNoDestPreset), dest_ / "N.N.tpg",
                                          std::string(text::kNamedLikeSource)}}));
    }
    EXPECT_EQ(samples::ReadFile(source_ / "x.y.tpg"), preset);
  }
}

TEST_F(WritePath, InOneFolderASourceIsNeverItsOwnDestination) {
  // The folder is source and destination. The first run writes N.N.tpg,
  // N.N.TMR and Nong.Nmr beside their sources, and sees only the entries
  // listed before its first conversion; the second finds N.N.* as sources
  // too: the conversions of x.y.* replace them, their own are refused, as
  // is a source that says version 4 whose destination name is its own.
  const ByteVector preset = samples::MakePreset('2', 1);
  const ByteVector song = samples::MakeSong('3', 2, 512);
  const ByteVector other = samples::MakeSong('2', 4, 2000);
  const ByteVector saysFour = samples::MakePreset('4', 3);
  samples::WriteFile(source_ / "x.y.tpg", preset);
  samples::WriteFile(source_ / "x.y.TMR", song);
  samples::WriteFile(source_ / "song.tmr", other);
  samples::WriteFile(source_ / "N.Ntpg", saysFour);
  const ByteVector presetConverted = ConvertFileBytes(FileKind::Preset, preset).value();
  const ByteVector songConverted = ConvertFileBytes(FileKind::Song, song).value();
  const ByteVector otherConverted = ConvertFileBytes(FileKind::Song, other).value();
  const std::string reason(text::kIsTheSource);

  Run(source_, source_);
  EXPECT_EQ(recorder_.started, std::vector<int>{5});  // "[..]" and the four sources
  EXPECT_EQ(recorder_.entered, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(recorder_.counts, (std::vector<std::pair<std::string, std::string>>{{"2", "1"}}));
  EXPECT_EQ(recorder_.messages,
            (std::vector{ShownMessage{std::string(text::kNoDestPreset), source_ / "N.Ntpg", reason}}));
  EXPECT_EQ(samples::ReadFile(source_ / "N.N.tpg"), presetConverted);
  EXPECT_EQ(samples::ReadFile(source_ / "N.N.TMR"), songConverted);
  EXPECT_EQ(samples::ReadFile(source_ / "Nong.Nmr"), otherConverted);

  recorder_ = Recorder{};
  Run(source_, source_);
  EXPECT_TRUE(recorder_.finished);
  const std::vector<ShownMessage> refused{
      {std::string(text::kNoDestSong), source_ / "N.N.TMR", reason},
      {std::string(text::kNoDestPreset), source_ / "N.N.tpg", reason},
      {std::string(text::kNoDestPreset), source_ / "N.Ntpg", reason},
  };
  auto got = recorder_.messages;
  std::sort(got.begin(), got.end(), [](const ShownMessage& a, const ShownMessage& b) {
    return std::tie(a.text, a.file) < std::tie(b.text, b.file);
  });
  EXPECT_EQ(got, refused);
  EXPECT_EQ(samples::ReadFile(source_ / "N.N.tpg"), presetConverted);
  EXPECT_EQ(samples::ReadFile(source_ / "N.N.TMR"), songConverted);
  EXPECT_EQ(samples::ReadFile(source_ / "Nong.Nmr"), otherConverted);
  EXPECT_EQ(samples::ReadFile(source_ / "N.Ntpg"), saysFour);
  EXPECT_EQ(samples::ReadFile(source_ / "x.y.tpg"), preset);
  EXPECT_EQ(samples::ReadFile(source_ / "x.y.TMR"), song);
  EXPECT_EQ(samples::ReadFile(source_ / "song.tmr"), other);
  EXPECT_EQ(std::distance(fs::directory_iterator(source_), fs::directory_iterator()), 7);
}

TEST_F(WritePath, NamesTheMediumRefusesFailOnlyTheirFile) {
  // The medium refuses a name when it is made, when it is looked at, or
  // when a file already there is replaced.
  // Each is refused for the one name, whichever thread converts the file.
  struct Case {
    const char* what;
    FileOp op;
    int error;
    bool earlier;  // an earlier destination of that name exists
  };
  const Case cases[] = {
      {"invalid characters", FileOp::Link, EINVAL, false},
      {"too long, looked at", FileOp::Stat, ENAMETOOLONG, false},
      {"bad encoding", FileOp::Link, EILSEQ, false},
      {"invalid characters, replacing", FileOp::Rename, EINVAL, true},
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
    refusing.FailName(c.op, "Nb.Npg", c.error);
    ASSERT_NO_THROW(Run(source_, dest_, &refusing));
    EXPECT_TRUE(refusing.Failed());
    EXPECT_TRUE(recorder_.finished);
    EXPECT_EQ(MessagesFor(dest_ / "Nb.Npg"), std::vector<std::string>{std::string(text::kNoDestPreset)});
    // As a value: which problem, of which kind of file, and the system's reason.
    ASSERT_EQ(recorder_.values.size(), 1u);
    EXPECT_EQ(recorder_.values[0].problem, FileProblem::NameRefused);
    EXPECT_EQ(recorder_.values[0].kind, FileKind::Preset);
    EXPECT_EQ(recorder_.values[0].error, std::error_code(c.error, std::generic_category()));
    EXPECT_EQ(recorder_.values[0].rule, FileRule::None);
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
    full.Fail(FileOp::Write, "ab.tpg", 1, ENOSPC);  // the second file's one write
    ConversionEngine engine(recorder_, {.fileSystem = &full},
                            Tuning{.batchFiles = 1, .filesAhead = c.filesAhead});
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
  // Named like leftovers, but no regular files: never ours.
  const fs::path fifo = dest_ / ".k2n-0000000000000003.tmp";
  const fs::path link = dest_ / ".k2n-0000000000000004.tmp";
  const fs::path target = root_ / "target";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  samples::WriteFile(target, ByteVector(8, 2));
  fs::create_symlink(target, link);
  // The file a live run writes is locked by it as long as it lives.
  const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  samples::WriteFile(source_ / "ab.tpg", samples::MakePreset('3', 1));
  Run(source_, dest_);
  ::close(held);
  EXPECT_TRUE(recorder_.finished);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(samples::ReadFile(target), ByteVector(8, 2));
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

// A destination that refuses every file ends the run at once with the
// system's reason, before any file is reported; nothing is written.
enum class Unwritable { NotAFolder, ReadOnlyMedium, NoWritePermission };

class UnwritableDestination : public WritePath, public ::testing::WithParamInterface<Unwritable> {
 protected:
  void TearDown() override {
    if (mounted_) ::umount2(dest_.c_str(), MNT_DETACH);
  }
  bool mounted_ = false;
};

TEST_P(UnwritableDestination, EndsTheRunAtOnceWithTheReason) {
  for (const char* name : {"a1.tpg", "b1.tmr", "c1.tpg"}) {
    samples::WriteFile(source_ / name, std::string_view(name).ends_with("tpg")
                                           ? samples::MakePreset('3', 1)
                                           : samples::MakeSong('2', 2, 512));
  }
  FileErrorKind kind = FileErrorKind::Write;
  int reason = 0;
  switch (GetParam()) {
    case Unwritable::NotAFolder:
      fs::remove(dest_);
      samples::WriteFile(dest_, ByteVector(4, 0));
      kind = FileErrorKind::Open;
      reason = ENOTDIR;
      break;
    case Unwritable::ReadOnlyMedium:
      if (::mount("tmpfs", dest_.c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0) {
        GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << std::strerror(errno) << ")";
      }
      mounted_ = true;
      reason = EROFS;
      break;
    case Unwritable::NoWritePermission:
      if (::geteuid() == 0) GTEST_SKIP() << "the administrator writes into any folder";
      fs::permissions(dest_, fs::perms::owner_read | fs::perms::owner_exec);
      reason = EACCES;
      break;
  }
  try {
    Run(source_, dest_);
    ADD_FAILURE() << "the run went on";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Kind(), kind);
    EXPECT_EQ(e.Path(), dest_);
    EXPECT_EQ(e.SystemError(), ErrorOf(reason));
  }
  std::error_code ignored;  // a read-only medium keeps its permissions
  fs::permissions(dest_, fs::perms::owner_all, fs::perm_options::add, ignored);
  EXPECT_TRUE(recorder_.messages.empty());
  EXPECT_TRUE(recorder_.converted.empty());
  EXPECT_FALSE(recorder_.finished);
  EXPECT_TRUE(!fs::is_directory(dest_) || fs::is_empty(dest_));
}

std::string UnwritableName(const ::testing::TestParamInfo<Unwritable>& info) {
  constexpr std::array kNames{"NotAFolder", "ReadOnlyMedium", "NoWritePermission"};
  return kNames[static_cast<std::size_t>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Destinations, UnwritableDestination,
                         ::testing::Values(Unwritable::NotAFolder, Unwritable::ReadOnlyMedium,
                                           Unwritable::NoWritePermission),
                         UnwritableName);

TEST_F(WritePath, RunningOutOfHandlesEndsTheRunAndBlamesNoFile) {
  // Opening the second source answers "too many open files": once, as when
  // files held by the run were what was missing, or every time.
  const std::vector<std::string> names{"a1.tpg", "b2.tpg", "c3.tpg"};
  for (const std::string& name : names) samples::WriteFile(source_ / name, samples::MakePreset('3', 4));
  for (const std::size_t filesAhead : {std::size_t{0}, kFilesAhead}) {
    for (const long times : {1L, 0L}) {
      SCOPED_TRACE((times == 0 ? std::string("every time") : std::string("once")) +
                   (filesAhead == 0 ? ", on the calling thread" : ", with files converted ahead"));
      fs::remove_all(dest_);
      fs::create_directory(dest_);
      recorder_ = Recorder{};
      FailingFileSystem lacking;
      lacking.FailName(FileOp::Open, "b2.tpg", EMFILE, times);
      ConversionEngine engine(recorder_, {.fileSystem = &lacking}, Tuning{.filesAhead = filesAhead});
      engine.SetSourcePath(source_);
      engine.SetDestPath(dest_);
      std::optional<FileError> error;
      try {
        engine.RunConversion(recorder_);
      } catch (const FileError& e) {
        error = e;
      }
      EXPECT_TRUE(recorder_.messages.empty());  // no file is to blame
      if (times == 1) {
        EXPECT_FALSE(error.has_value());
        EXPECT_EQ(recorder_.converted.size(), names.size());
        continue;
      }
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->SystemError(), std::errc::too_many_files_open);
      EXPECT_EQ(error->SystemError().message(), "Too many open files");
      ASSERT_EQ(recorder_.converted.size(), 1u);
      EXPECT_EQ(recorder_.converted[0].source, source_ / "a1.tpg");
      EXPECT_FALSE(fs::exists(dest_ / "N3.Npg"));
    }
  }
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
