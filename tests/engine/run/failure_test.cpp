// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Files that cannot be converted: sources that cannot be opened or are
// incomplete, destinations that cannot be written, names without a
// destination name, and file errors at every step of a conversion. However
// a conversion ends, the source stays as it was, no hidden temporary file
// remains, and an earlier destination file of that name stays intact.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <map>
#include <stdexcept>
#include <string>

#include "engine_folders.h"
#include "sample_recipes.h"

namespace k2n::test {
namespace {

const ByteVector kEarlier{'e', 'a', 'r', 'l', 'i', 'e', 'r'};

const char* KindName(FileKind kind) {
  return kind == FileKind::Preset ? "Preset" : "Song";
}

bool RunningAsRoot() {
  return ::geteuid() == 0;
}

// A source and destination name of each kind.
std::string SourceName(FileKind kind) {
  return kind == FileKind::Preset ? "ab12.tpg" : "song.tmr";
}
std::string DestName(FileKind kind) {
  return kind == FileKind::Preset ? "Nb12.Npg" : "Nong.Nmr";
}

ByteVector CompleteSource(FileKind kind) {
  return kind == FileKind::Preset ? Preset('2') : Song('2', samples::MakeEventStream(4000));
}

// ---------------------------------------------------------------------------
// Sources that cannot be opened.

enum class BadSource { Missing, Folder, Fifo, Unreadable };

std::string BadSourceName(const ::testing::TestParamInfo<std::tuple<FileKind, BadSource>>& info) {
  constexpr std::array kNames{"Missing", "Folder", "Fifo", "Unreadable"};
  return std::string(KindName(std::get<0>(info.param))) +
         kNames[static_cast<std::size_t>(std::get<1>(info.param))];
}

class SourceCannotBeOpened : public EngineFolders,
                             public ::testing::WithParamInterface<std::tuple<FileKind, BadSource>> {};

TEST_P(SourceCannotBeOpened, IsReportedAndNotCounted) {
  const auto [kind, bad] = GetParam();
  const std::string name = SourceName(kind);
  const fs::path path = source_ / name;
  switch (bad) {
    case BadSource::Missing:
      break;
    case BadSource::Folder:
      fs::create_directory(path);
      break;
    case BadSource::Fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
      break;
    case BadSource::Unreadable:
      if (RunningAsRoot()) GTEST_SKIP() << "root reads files without read permission";
      PutSource(name, CompleteSource(kind));
      fs::permissions(path, fs::perms::none);
      break;
  }
  samples::WriteFile(dest_ / DestName(kind), kEarlier);

  Convert(name);
  ASSERT_EQ(recorder_.messages.size(), 1u);
  EXPECT_EQ(recorder_.messages[0].text,
            kind == FileKind::Preset ? text::kNoSourcePreset : text::kNoSourceSong);
  EXPECT_EQ(recorder_.messages[0].file, path);
  // The system's reason, or the rule that refused the file, travels with it.
  constexpr std::array<std::string_view, 4> kReasons{"No such file or directory", text::kNotRegularFile,
                                                     text::kNotRegularFile, "Permission denied"};
  EXPECT_EQ(recorder_.messages[0].reason, kReasons[static_cast<std::size_t>(bad)]);
  // The same as a value: the system's error, or the rule.
  struct Why {
    std::errc error;
    FileRule rule;
  };
  constexpr std::array kWhy{Why{std::errc::no_such_file_or_directory, FileRule::None},
                            Why{{}, FileRule::NotRegularFile}, Why{{}, FileRule::NotRegularFile},
                            Why{std::errc::permission_denied, FileRule::None}};
  const FileMessage& value = recorder_.values[0];
  const Why& why = kWhy[static_cast<std::size_t>(bad)];
  EXPECT_EQ(value.problem, FileProblem::SourceNotOpened);
  EXPECT_EQ(value.kind, kind);
  EXPECT_EQ(value.error, why.error == std::errc{} ? std::error_code() : std::make_error_code(why.error));
  EXPECT_EQ(value.rule, why.rule);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(ReadDest(DestName(kind)), kEarlier);
  EXPECT_TRUE(TemporariesIn(dest_).empty());
}

INSTANTIATE_TEST_SUITE_P(Engine, SourceCannotBeOpened,
                         ::testing::Combine(::testing::Values(FileKind::Preset, FileKind::Song),
                                            ::testing::Values(BadSource::Missing, BadSource::Folder,
                                                              BadSource::Fifo, BadSource::Unreadable)),
                         BadSourceName);

// ---------------------------------------------------------------------------
// Destinations that cannot be written.

enum class BadDest { FolderMissing, NameIsAFolder, SameFileAsTheSource, Unwritable };

std::string BadDestName(const ::testing::TestParamInfo<std::tuple<FileKind, BadDest>>& info) {
  constexpr std::array kNames{"FolderMissing", "NameIsAFolder", "SameFileAsTheSource", "Unwritable"};
  return std::string(KindName(std::get<0>(info.param))) +
         kNames[static_cast<std::size_t>(std::get<1>(info.param))];
}

class DestinationCannotBeOpened : public EngineFolders,
                                  public ::testing::WithParamInterface<std::tuple<FileKind, BadDest>> {};

TEST_P(DestinationCannotBeOpened, IsReportedAndNotCounted) {
  const auto [kind, bad] = GetParam();
  std::string name = SourceName(kind);
  const ByteVector source = CompleteSource(kind);
  switch (bad) {
    case BadDest::FolderMissing:
      fs::remove(dest_);
      break;
    case BadDest::NameIsAFolder:
      fs::create_directory(dest_ / DestName(kind));
      break;
    case BadDest::SameFileAsTheSource:
      // "N.Ntpg" is its own destination name
      name = kind == FileKind::Preset ? "N.Ntpg" : "N.Ntmr";
      dest_ = source_;
      break;
    case BadDest::Unwritable:
      // refused even where the user could write it: it has no write permission
      samples::WriteFile(dest_ / DestName(kind), kEarlier);
      fs::permissions(dest_ / DestName(kind), fs::perms::owner_read);
      break;
  }
  PutSource(name, source);
  const fs::path destPath = dest_ / MakeDestinationName(name);

  Convert(name);
  ASSERT_EQ(recorder_.messages.size(), 1u);
  EXPECT_EQ(recorder_.messages[0].text, kind == FileKind::Preset ? text::kNoDestPreset : text::kNoDestSong);
  EXPECT_EQ(recorder_.messages[0].file, destPath);
  constexpr std::array<std::string_view, 4> kReasons{"No such file or directory", "Is a directory",
                                                     text::kIsTheSource, text::kReadOnlyFile};
  EXPECT_EQ(recorder_.messages[0].reason, kReasons[static_cast<std::size_t>(bad)]);
  // The same as a value: the rules of ours are told apart from the system's errors.
  constexpr std::array kRules{FileRule::None, FileRule::None, FileRule::IsTheSource, FileRule::ReadOnlyFile};
  const FileMessage& value = recorder_.values[0];
  EXPECT_EQ(value.problem, FileProblem::DestinationNotOpened);
  EXPECT_EQ(value.kind, kind);
  EXPECT_EQ(value.rule, kRules[static_cast<std::size_t>(bad)]);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(samples::ReadFile(source_ / name), source);
  switch (bad) {
    case BadDest::FolderMissing:
      EXPECT_FALSE(fs::exists(dest_)) << "the destination folder is not made by a conversion";
      break;
    case BadDest::NameIsAFolder:
      EXPECT_TRUE(fs::is_directory(destPath));
      EXPECT_TRUE(fs::is_empty(destPath));
      EXPECT_TRUE(TemporariesIn(dest_).empty());
      break;
    case BadDest::SameFileAsTheSource:
      EXPECT_TRUE(TemporariesIn(dest_).empty());
      break;
    case BadDest::Unwritable:
      EXPECT_EQ(samples::ReadFile(destPath), kEarlier);
      EXPECT_TRUE(TemporariesIn(dest_).empty());
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Engine, DestinationCannotBeOpened,
                         ::testing::Combine(::testing::Values(FileKind::Preset, FileKind::Song),
                                            ::testing::Values(BadDest::FolderMissing, BadDest::NameIsAFolder,
                                                              BadDest::SameFileAsTheSource,
                                                              BadDest::Unwritable)),
                         BadDestName);

// ---------------------------------------------------------------------------
// Sources shorter than their header and records, and the shortest ones that
// are complete.

struct LengthCase {
  FileKind kind;
  Byte version;
  std::size_t length;
  std::size_t destLength;  // 0: incomplete
};

constexpr std::size_t kIncomplete = 0;
constexpr std::size_t kPresetLength = 35344;
constexpr std::size_t kEmptySongLength = 36864;

constexpr std::array kLengthCases{
    LengthCase{FileKind::Preset, '3', 34573, kIncomplete},
    LengthCase{FileKind::Preset, '3', 34574, kPresetLength},
    LengthCase{FileKind::Preset, '2', 30823, kIncomplete},
    LengthCase{FileKind::Preset, '2', 30824, kPresetLength},
    // a preset that says "4" needs the records of version 3
    LengthCase{FileKind::Preset, '4', 30824, kIncomplete},
    LengthCase{FileKind::Preset, '3', 1023, kIncomplete},
    LengthCase{FileKind::Preset, '3', 29, kIncomplete},  // ends before the version character
    LengthCase{FileKind::Preset, '3', 0, kIncomplete},
    LengthCase{FileKind::Song, '3', 35793, kIncomplete},
    LengthCase{FileKind::Song, '3', 35794, kEmptySongLength},
    LengthCase{FileKind::Song, '2', 32015, kIncomplete},
    LengthCase{FileKind::Song, '2', 32016, kEmptySongLength},
    LengthCase{FileKind::Song, '3', 32016, kIncomplete},
    LengthCase{FileKind::Song, '2', 32769, kEmptySongLength + 1},
    LengthCase{FileKind::Song, '2', 0, kIncomplete},
};

using SourceLengths = EngineFolders;

TEST_F(SourceLengths, IncompleteSourcesAreReportedAndNothingIsWritten) {
  for (const LengthCase& c : kLengthCases) {
    SCOPED_TRACE(std::string(KindName(c.kind)) + " version " + char(c.version) + ", " +
                 std::to_string(c.length) + " bytes");
    recorder_.messages.clear();
    const std::string name = SourceName(c.kind);
    ByteVector source = c.kind == FileKind::Preset ? Preset(c.version) : Song(c.version);
    source.resize(c.length);
    PutSource(name, source);
    samples::WriteFile(dest_ / DestName(c.kind), kEarlier);

    Convert(name);
    EXPECT_TRUE(TemporariesIn(dest_).empty());
    if (c.destLength == kIncomplete) {
      ASSERT_EQ(recorder_.messages.size(), 1u);
      EXPECT_EQ(recorder_.messages[0].text,
                c.kind == FileKind::Preset ? text::kIncompletePreset : text::kIncompleteSong);
      EXPECT_EQ(recorder_.messages[0].file, source_ / name);
      EXPECT_EQ(Count(), 0);
      EXPECT_EQ(ReadDest(DestName(c.kind)), kEarlier);
      EXPECT_FALSE(ConvertFileBytes(c.kind, source).has_value());
    } else {
      EXPECT_TRUE(recorder_.messages.empty());
      EXPECT_EQ(Count(), 1);
      const ByteVector dest = ReadDest(DestName(c.kind));
      EXPECT_EQ(dest.size(), c.destLength);
      EXPECT_EQ(ConvertFileBytes(c.kind, source), dest) << "the conversion in memory differs";
    }
  }
}

// ---------------------------------------------------------------------------
// A file error at every counted file operation of a conversion.

struct FileErrorCase {
  const char* name;
  FileKind kind;
  bool streamed;  // the song read and written in several pieces, else whole
};

class FileErrors : public EngineFolders, public ::testing::WithParamInterface<FileErrorCase> {};

TEST_P(FileErrors, AtEveryStepLeaveTheFilesAsTheyWere) {
  const FileKind kind = GetParam().kind;
  const std::string name = SourceName(kind);
  const fs::path destPath = dest_ / DestName(kind);
  // a song long enough for several pieces when it streams
  const ByteVector source =
      kind == FileKind::Preset ? Preset('2') : Song('2', samples::MakeEventStream(600 * 1024));
  PutSource(name, source);

  FailingFileSystem faults;
  const Tuning tuning = GetParam().streamed ? Streamed() : Tuning{};
  samples::WriteFile(destPath, kEarlier);  // replaced, as in every round below
  Convert(name, WithFaults(faults), tuning);
  const std::vector<Operation> log = faults.Log();
  const ByteVector converted = samples::ReadFile(destPath);
  ASSERT_FALSE(faults.Failed());
  ASSERT_GT(log.size(), 3u);

  // Every operation of the conversion in turn, as the n-th of its kind on its file.
  std::map<Operation, long> seen;
  for (const Operation& operation : log) {
    const long nth = ++seen[operation];
    for (const bool diskFull : {false, true}) {
      const FileOp op = operation.op;
      if (diskFull && op != FileOp::Write) continue;
      SCOPED_TRACE("operation " + std::to_string(static_cast<int>(op)) + " #" + std::to_string(nth) + " on " +
                   operation.file + (diskFull ? " failing as a full disk" : " failing"));
      recorder_.messages.clear();
      samples::WriteFile(destPath, kEarlier);
      faults.Fail(op, operation.file, nth, diskFull ? ENOSPC : EIO);
      bool raised = false;
      try {
        Convert(name, WithFaults(faults), tuning);
      } catch (const FileError& e) {
        raised = true;
        EXPECT_EQ(e.Kind() == FileErrorKind::DiskFull, diskFull) << e.what();
      }
      ASSERT_TRUE(faults.Failed());
      EXPECT_EQ(faults.FailedOp(), op);
      // Failures while the converted file is being committed: it is no
      // conversion until it is, and gives its count back.
      const bool atCommit =
          op == FileOp::Sync || op == FileOp::Link || op == FileOp::Lock || op == FileOp::Rename;
      const ByteVector after = samples::ReadFile(destPath);
      if (op == FileOp::Open && recorder_.messages.empty()) {
        // the replaced file, held open across its replacement only so that
        // it is freed later: the conversion goes on without it
        EXPECT_FALSE(raised);
        EXPECT_EQ(Count(), 1);
        EXPECT_TRUE(after == converted);
      } else if (op == FileOp::Open) {
        // an open that fails is handled: reported, count taken back
        EXPECT_FALSE(raised);
        ASSERT_EQ(recorder_.messages.size(), 1u);
        EXPECT_EQ(Count(), 0);
        EXPECT_TRUE(after == kEarlier);
      } else if (raised) {
        // any other error ends the run; the file converted is kept only
        // when its name was given before the error
        EXPECT_TRUE(recorder_.messages.empty());
        EXPECT_EQ(Count(), atCommit ? 0 : 1);
        EXPECT_TRUE(after == kEarlier || (atCommit && after == converted));
      } else {
        // a handle closed after everything was done
        EXPECT_EQ(op, FileOp::Close);
        EXPECT_TRUE(after == converted);
      }
      EXPECT_EQ(samples::ReadFile(source_ / name), source);
      EXPECT_TRUE(TemporariesIn(dest_).empty());
    }
  }
  // past the last operation of a kind on a file nothing fails
  for (const auto& [operation, times] : seen) {
    faults.Fail(operation.op, operation.file, times + 1);
    Convert(name, WithFaults(faults), tuning);
    EXPECT_FALSE(faults.Failed()) << operation.file;
    EXPECT_TRUE(samples::ReadFile(destPath) == converted);
  }
}

INSTANTIATE_TEST_SUITE_P(Engine, FileErrors,
                         ::testing::Values(FileErrorCase{"Preset", FileKind::Preset, false},
                                           FileErrorCase{"SongStreamed", FileKind::Song, true},
                                           FileErrorCase{"SongWhole", FileKind::Song, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace k2n::test
