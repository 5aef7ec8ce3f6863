// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Reading converted files back: the digests a run takes of what it writes,
// and comparisons of what a medium holds with them or with the conversion
// of the source, down to the first byte that differs.
#include "run/verification.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "memory_file_system.h"
#include "recorder.h"
#include "run/conversion_engine.h"
#include "sample_files.h"
#include "storage/native_file_system.h"
#include "temp_folder.h"

namespace k2n::test {
namespace {

// A version-3 song longer than a run reads whole: its stream would be
// copied inside the system, had it not to be digested.
constexpr std::size_t kLongStream = 3 * 1024 * 1024;

class Verification : public ::testing::Test {
 protected:
  Verification() {
    files_.AddFile("/source/p1.tpg", samples::MakePreset('2', 1));
    files_.AddFile("/source/s1.tmr", samples::MakeSong('3', 2, kLongStream));
    files_.AddFile("/source/s2.tmr", samples::MakeSong('2', 3, 3000));
    files_.AddFolder("/dest");
  }

  std::vector<FileReport> Convert(const DigestMaker* digests) {
    Recorder recorder;
    ConversionEngine engine(recorder, {.fileSystem = &files_, .digests = digests});
    engine.SetSourcePath("/source");
    engine.SetDestPath("/dest");
    engine.RunConversion(recorder);
    EXPECT_TRUE(recorder.messages.empty());
    return recorder.converted;
  }

  MemoryFileSystem files_;
  WrittenDigests digests_;
};

TEST_F(Verification, FilesReadBackAsWrittenAndAreDigestedOnlyWhenAsked) {
  for (const FileReport& report : Convert(nullptr)) EXPECT_FALSE(report.digest) << report.destination;

  const std::vector<FileReport> written = Convert(&digests_);

  ASSERT_EQ(written.size(), 3u);
  Verifier verifier(files_, "/dest");
  for (const FileReport& report : written) {
    SCOPED_TRACE(report.destination);
    EXPECT_TRUE(report.digest);
    const FileCheck check = verifier.Verify(WrittenFile::Of(report));
    EXPECT_EQ(check.agreement, Agreement::Identical);
    EXPECT_TRUE(check.cached);  // a medium in memory has nothing past its cache
    EXPECT_EQ(verifier.Check("/source", report.source.filename().string()).agreement, Agreement::Identical);
  }
}

// However the medium differs from what was written, reading it back finds
// the first byte that differs, from the digest and from the source alike.
TEST_F(Verification, AChangeOnTheMediumIsFoundAtItsFirstByte) {
  const std::vector<FileReport> written = Convert(&digests_);
  struct Case {
    std::string what;
    std::size_t file;  // of `written`
    std::function<void(std::vector<Byte>&)> change;
    std::function<std::uint64_t(std::size_t)> at;  // of the file's length
  };
  const std::vector<Case> cases{
      {"the first byte", 0, [](std::vector<Byte>& b) { b[0] ^= 1; }, [](std::size_t) { return 0; }},
      {"a byte deep in a copied stream", 1, [](std::vector<Byte>& b) { b[2'000'001] ^= 0x80; },
       [](std::size_t) { return 2'000'001; }},
      {"the last byte lost", 2, [](std::vector<Byte>& b) { b.pop_back(); },
       [](std::size_t size) { return size - 1; }},
      {"a byte too many", 2, [](std::vector<Byte>& b) { b.push_back(0); },
       [](std::size_t size) { return size; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FileReport& report = written[c.file];
    const std::vector<Byte> original = files_.FileAt(report.destination).value();
    std::vector<Byte> changed = original;
    c.change(changed);
    files_.AddFile(report.destination, changed);
    Verifier verifier(files_, "/dest");

    const FileCheck verified = verifier.Verify(WrittenFile::Of(report));
    const FileCheck checked = verifier.Check("/source", report.source.filename().string());

    EXPECT_EQ(verified.agreement, Agreement::Different);
    EXPECT_EQ(verified.differsAt, c.at(original.size()));
    EXPECT_EQ(checked.agreement, Agreement::Different);
    EXPECT_EQ(checked.differsAt, c.at(original.size()));
    files_.AddFile(report.destination, original);
    EXPECT_EQ(verifier.Verify(WrittenFile::Of(report)).agreement, Agreement::Identical);
  }
}

TEST_F(Verification, MissingFilesUnconvertibleSourcesAndOtherFilesAreTold) {
  const std::vector<FileReport> written = Convert(&digests_);
  files_.AddFile("/source/bad.tpg", {'x'});
  files_.AddFile("/dest/notes.txt", {'n'});
  files_.AddFile("/dest/.hidden", {'h'});
  files_.AddFolder("/dest/Backup");
  Result<Folder> dest = Folder::Open(files_, "/dest");
  ASSERT_TRUE(dest);
  ASSERT_FALSE(dest->Remove(written[0].destination.filename().string()));
  Verifier verifier(files_, "/dest");

  EXPECT_EQ(verifier.Verify(WrittenFile::Of(written[0])).agreement, Agreement::Missing);
  EXPECT_EQ(verifier.Check("/source", "p1.tpg").agreement, Agreement::Missing);
  const FileCheck bad = verifier.Check("/source", "bad.tpg");
  EXPECT_EQ(bad.agreement, Agreement::NotConverted);
  ASSERT_TRUE(bad.message);
  EXPECT_EQ(bad.message->problem, FileProblem::SourceIncomplete);
  EXPECT_EQ(verifier.Others({"N1.Nmr", "N2.Nmr"}), (std::vector<std::string>{"notes.txt"}));
}

// Files read back several at once on this machine's file system: each
// check is that of its own file, in the order of the files given.
TEST(VerifyAll, ChecksEveryFileOnSeveralThreadsInTheOrderGiven) {
  namespace fs = std::filesystem;
  const samples::TempFolder temp;
  const fs::path source = temp.Path() / "source";
  const fs::path dest = temp.Path() / "dest";
  fs::create_directories(source);
  fs::create_directories(dest);
  constexpr int kFiles = 24;
  for (int i = 0; i < kFiles; ++i) {
    samples::WriteFile(source / ("p" + std::to_string(i) + ".tpg"),
                       samples::MakePreset(i % 2 ? '2' : '3', i));
  }
  WrittenDigests digests;
  NativeFileSystem native;
  Recorder recorder;
  ConversionEngine engine(recorder, {.fileSystem = &native, .digests = &digests});
  engine.SetSourcePath(source);
  engine.SetDestPath(dest);
  engine.RunConversion(recorder);
  ASSERT_EQ(recorder.converted.size(), std::size_t{kFiles});

  constexpr std::size_t kChanged = 7;
  constexpr std::size_t kRemoved = 13;
  constexpr std::uint64_t kAt = 100;
  samples::ByteVector changed = samples::ReadFile(recorder.converted[kChanged].destination);
  changed[kAt] ^= 0x10;
  samples::WriteFile(recorder.converted[kChanged].destination, changed);
  fs::remove(recorder.converted[kRemoved].destination);

  std::vector<WrittenFile> written;
  for (const FileReport& report : recorder.converted) written.push_back(WrittenFile::Of(report));
  std::vector<const WrittenFile*> files;
  for (const WrittenFile& file : written) files.push_back(&file);
  const std::vector<FileCheck> checks = VerifyAll(native, dest, files);

  ASSERT_EQ(checks.size(), files.size());
  for (std::size_t i = 0; i < checks.size(); ++i) {
    SCOPED_TRACE(written[i].destName);
    const Agreement expected = i == kChanged   ? Agreement::Different
                               : i == kRemoved ? Agreement::Missing
                                               : Agreement::Identical;
    EXPECT_EQ(checks[i].agreement, expected);
    if (i == kChanged) {
      EXPECT_EQ(checks[i].differsAt, kAt);
    }
  }
  EXPECT_THROW(VerifyAll(native, temp.Path() / "gone", files), FileError);
}

}  // namespace
}  // namespace k2n::test
