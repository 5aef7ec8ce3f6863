// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Real folders with awkward contents: links, FIFOs, devices, odd names, a
// huge folder, a folder that vanishes during a run and a disk that fills up.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "memory_file_system.h"
#include "recorder.h"
#include "run/conversion_engine.h"
#include "run/tuning.h"
#include "sample_files.h"
#include "temp_folder.h"

namespace k2n {
namespace {

namespace fs = std::filesystem;
using samples::ByteVector;
using test::Recorder;

ByteVector Converted(FileKind kind, const ByteVector& source) {
  return ConvertFileBytes(kind, source).value();
}

class HostileFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(source_ = root_ / "source");
    fs::create_directories(dest_ = root_ / "dest");
  }

  void Run(const Tuning& tuning = {}) {
    ConversionEngine engine(recorder_, {}, tuning);
    engine.SetSourcePath(source_);
    engine.SetDestPath(dest_);
    engine.RunConversion(recorder_);
    presets_ = engine.PresetsConverted();
    songs_ = engine.SongsConverted();
  }

  bool Messaged(std::string_view text, const fs::path& file) const {
    for (const test::ShownMessage& message : recorder_.messages) {
      if (message.text == text && message.file == file) return true;
    }
    return false;
  }

  void ExpectNoHiddenFiles(const fs::path& folder) const {
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
  }

  samples::TempFolder temp_;
  const fs::path root_ = temp_.Path();
  fs::path source_;
  fs::path dest_;
  Recorder recorder_;
  int presets_ = 0;
  int songs_ = 0;
};

TEST_F(HostileFolders, DestinationLinkIsReplacedAndItsTargetUntouched) {
  const ByteVector preset = samples::MakePreset('3', 1);
  samples::WriteFile(source_ / "xa.tpg", preset);
  const ByteVector target(64, 0x5A);
  samples::WriteFile(root_ / "target.bin", target);
  fs::create_symlink(root_ / "target.bin", dest_ / "Na.Npg");

  Run();

  EXPECT_EQ(presets_, 1);
  EXPECT_FALSE(fs::is_symlink(dest_ / "Na.Npg"));
  EXPECT_EQ(samples::ReadFile(dest_ / "Na.Npg"), Converted(FileKind::Preset, preset));
  EXPECT_EQ(samples::ReadFile(root_ / "target.bin"), target);
}

TEST_F(HostileFolders, DestinationThatIsAFolderOrReadOnlyIsRefusedAndKept) {
  samples::WriteFile(source_ / "xa.tpg", samples::MakePreset('3', 1));
  samples::WriteFile(source_ / "xb.tmr", samples::MakeSong('3', 2, 100));
  fs::create_directory(dest_ / "Na.Npg");
  samples::WriteFile(dest_ / "Na.Npg" / "inside", ByteVector{1, 2, 3});
  const ByteVector readOnly(32, 0x11);
  samples::WriteFile(dest_ / "Nb.Nmr", readOnly);
  fs::permissions(dest_ / "Nb.Nmr", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  Run();

  EXPECT_TRUE(recorder_.finished);
  EXPECT_EQ(presets_, 0);
  EXPECT_EQ(songs_, 0);
  EXPECT_TRUE(Messaged(text::kNoDestPreset, dest_ / "Na.Npg"));
  EXPECT_TRUE(Messaged(text::kNoDestSong, dest_ / "Nb.Nmr"));
  EXPECT_EQ(samples::ReadFile(dest_ / "Na.Npg" / "inside"), (ByteVector{1, 2, 3}));
  EXPECT_EQ(samples::ReadFile(dest_ / "Nb.Nmr"), readOnly);
  ExpectNoHiddenFiles(dest_);
}

TEST_F(HostileFolders, OnlyRegularFilesAreReadAndNothingHangs) {
  const ByteVector preset = samples::MakePreset('2', 3);
  samples::WriteFile(root_ / "elsewhere.tpg", preset);
  fs::create_symlink(root_ / "elsewhere.tpg", source_ / "link.tpg");    // a link to a file: converted
  fs::create_symlink(root_ / "missing.tpg", source_ / "dangling.tpg");  // a link to nothing
  fs::create_symlink("/dev/zero", source_ / "device.tmr");              // a device
  ASSERT_EQ(::mkfifo((source_ / "pipe.tpg").c_str(), 0600), 0);         // a FIFO without a writer

  Run();

  EXPECT_TRUE(recorder_.finished);
  EXPECT_EQ(presets_, 1);
  EXPECT_EQ(songs_, 0);
  EXPECT_EQ(samples::ReadFile(dest_ / "Nink.Npg"), Converted(FileKind::Preset, preset));
  EXPECT_TRUE(Messaged(text::kNoSourcePreset, source_ / "dangling.tpg"));
  EXPECT_TRUE(Messaged(text::kNoSourcePreset, source_ / "pipe.tpg"));
  EXPECT_TRUE(Messaged(text::kNoSourceSong, source_ / "device.tmr"));
}

TEST_F(HostileFolders, NamesWithSpacesNonAsciiAndInvalidUtf8) {
  struct Case {
    std::string source;
    std::string dest;
  };
  const Case cases[] = {
      {"my song.tmr", "Ny song.Nmr"},
      {"\xC3\x84rger.tpg", "Nrger.Npg"},  // a two-byte first letter is replaced whole
      {"x.\xE2\x82\xAC.tpg", "N.N.tpg"},  // ends like a source's name: written all the same
      {"\xFF\xFE.tpg", "N\xFE.Npg"},      // bytes that are no UTF-8 stay bytes
  };
  for (const Case& c : cases) {
    samples::WriteFile(source_ / c.source, KindOfEntry(c.source) == EntryKind::Song
                                               ? samples::MakeSong('2', 4, 64)
                                               : samples::MakePreset('3', 5));
  }

  Run();

  EXPECT_TRUE(recorder_.messages.empty());
  for (const Case& c : cases) {
    const FileKind kind = KindOfEntry(c.source) == EntryKind::Song ? FileKind::Song : FileKind::Preset;
    EXPECT_EQ(samples::ReadFile(dest_ / c.dest), Converted(kind, samples::ReadFile(source_ / c.source)))
        << c.dest;
  }
}

TEST_F(HostileFolders, AHundredThousandEntries) {
  // What the run makes of so many names, not how a disk stores them: the
  // folder is held in memory.
  test::MemoryFileSystem files;
  constexpr int kOthers = 100'000 - 4;
  for (int i = 0; i < kOthers; ++i) {
    std::array<char, 32> name{};
    std::snprintf(name.data(), name.size(), "f%06d.txt", i);
    files.AddFile(fs::path("/source") / name.data(), {});
  }
  files.AddFile("/source/p1.tpg", samples::MakePreset('2', 1));
  files.AddFile("/source/p2.tpg", samples::MakePreset('3', 2));
  files.AddFile("/source/s1.tmr", samples::MakeSong('2', 3, 1000));
  files.AddFile("/source/s2.tmr", samples::MakeSong('3', 4, 1000));
  files.AddFolder("/dest");

  ConversionEngine engine(recorder_, {.fileSystem = &files});
  engine.SetSourcePath("/source");
  engine.SetDestPath("/dest");
  engine.RunConversion(recorder_);

  EXPECT_EQ(recorder_.started, std::vector<int>{100'000 + 1});  // and the parent folder's entry
  EXPECT_EQ(recorder_.entered.size(), 100'000u + 1);
  EXPECT_EQ(engine.PresetsConverted(), 2);
  EXPECT_EQ(engine.SongsConverted(), 2);
  EXPECT_TRUE(recorder_.messages.empty());
  EXPECT_EQ(files.NamesIn("/dest"), (std::vector<std::string>{"N1.Nmr", "N1.Npg", "N2.Nmr", "N2.Npg"}));
  EXPECT_EQ(files.OpenHandles(), 0u);
}

TEST_F(HostileFolders, SourceFolderVanishingMidRunIsReportedPerFile) {
  samples::WriteFile(source_ / "xa.tpg", samples::MakePreset('3', 1));
  samples::WriteFile(source_ / "xb.tpg", samples::MakePreset('2', 2));
  samples::WriteFile(source_ / "xc.tmr", samples::MakeSong('3', 3, 100));
  samples::WriteFile(source_ / "xd.tmr", samples::MakeSong('3', 4, 100));
  const fs::path moved = root_ / "moved";
  recorder_.onEntry = [&](int index) {
    // After "[..]" and two files: the folder is moved away (the run still
    // holds it and goes on), then deleted.
    if (index == 3) fs::rename(source_, moved);
    if (index == 4) fs::remove_all(moved);
  };

  // Each file is read in its turn: one read ahead of the move is converted.
  Run({.filesAhead = 0});

  EXPECT_TRUE(recorder_.finished);
  EXPECT_EQ(presets_, 2);
  EXPECT_EQ(songs_, 1);
  EXPECT_TRUE(Messaged(text::kNoSourceSong, source_ / "xd.tmr"));
  for (const char* name : {"Na.Npg", "Nb.Npg", "Nc.Nmr"}) EXPECT_TRUE(fs::exists(dest_ / name)) << name;
  EXPECT_FALSE(fs::exists(source_));  // nothing was written where the folder was
  ExpectNoHiddenFiles(dest_);
}

// A small file system of its own, where the machine lets us mount one.
class FullDisk : public HostileFolders {
 protected:
  void SetUp() override {
    HostileFolders::SetUp();
    constexpr const char* kSize = "size=128k";  // room for three presets, not for a long song
    if (::mount("tmpfs", dest_.c_str(), "tmpfs", 0, kSize) != 0) {
      GTEST_SKIP() << "cannot mount a small file system here";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount(dest_.c_str());
    HostileFolders::TearDown();
  }
  bool mounted_ = false;
};

TEST_F(FullDisk, AFullDiskEndsTheRunAndLeavesOnlyCompleteFiles) {
  const ByteVector earlier(100, 0x77);
  samples::WriteFile(dest_ / "Nz.Nmr", earlier);
  const ByteVector preset = samples::MakePreset('3', 1);
  samples::WriteFile(source_ / "xa.tpg", preset);
  samples::WriteFile(source_ / "xz.tmr", samples::MakeSong('2', 2, 512 * 1024));

  try {
    Run();
    FAIL() << "the run should have ended with a full disk";
  } catch (const FileError& error) {
    EXPECT_EQ(error.Kind(), FileErrorKind::DiskFull);
    EXPECT_EQ(error.Path(), dest_ / "Nz.Nmr");
  }
  EXPECT_EQ(samples::ReadFile(dest_ / "Na.Npg"), Converted(FileKind::Preset, preset));
  EXPECT_EQ(samples::ReadFile(dest_ / "Nz.Nmr"), earlier);
  ExpectNoHiddenFiles(dest_);
}

}  // namespace
}  // namespace k2n
