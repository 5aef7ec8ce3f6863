// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Every file operation of a whole run is made to fail in turn. Whatever
// fails, the sources stay as they were, no hidden file is left behind, every
// destination is either its earlier content or a complete conversion, the
// failure names the right file, and the counters follow the run's rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "failing_file_system.h"
#include "recorder.h"
#include "run/conversion_engine.h"
#include "run/listing.h"
#include "run/tuning.h"
#include "sample_files.h"

namespace k2n {
namespace {

namespace fs = std::filesystem;
using samples::ByteVector;
using test::FailingFileSystem;
using test::FileOp;
using testing::Recorder;

// What a run killed earlier left behind in the destination.
constexpr std::string_view kLeftover = ".k2n-00000000deadbeef.tmp";

// Each sweep runs with every file converted on the calling thread, where
// the k-th operation is always the same one, and with files converted ahead
// on a second thread, where it depends on how the threads interleave: the
// invariants hold either way.
class FaultSweep : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("k2n-sweep-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(source_ = root_ / "source");
    Put("xa.tpg", samples::MakePreset('2', 1));
    Put("xb.TPG", samples::MakePreset('3', 2));
    Put("xc.tmr",
        samples::MakeSong('2', 3, 300 * 1024));  // a song read whole, its stream longer than a streamed piece
    Put("xd.tmr", samples::MakeSong('3', 4, 4096));
    Put("xe.tpg", ByteVector(100, 0x33));        // incomplete
    Put("yb.TPG", samples::MakePreset('2', 5));  // replaces xb's conversion, Nb.NPG, in the same batch
    Put("readme.txt", ByteVector{'h', 'i'});
    // earlier destinations that a failed conversion must leave intact
    earlier_["Na.Npg"] = ByteVector(10, 0xEE);
    earlier_["Nc.Nmr"] = ByteVector(20, 0xDD);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Put(const std::string& name, const ByteVector& bytes) {
    samples::WriteFile(source_ / name, bytes);
    sources_[name] = bytes;
  }

  fs::path FreshDestination(int round) {
    const fs::path dest = root_ / ("dest" + std::to_string(round));
    fs::create_directories(dest);
    for (const auto& [name, bytes] : earlier_) samples::WriteFile(dest / name, bytes);
    samples::WriteFile(dest / kLeftover, ByteVector(30, 0x11));
    return dest;
  }

  // Runs the folder with operation k failing (0: none); checks everything
  // that must hold afterwards and answers the number of operations counted.
  long RunWithFault(long k, bool diskFull) {
    const fs::path dest = FreshDestination(static_cast<int>(k));
    FailingFileSystem faults;
    faults.FailAt(k, diskFull);
    Recorder recorder;
    ConversionEngine engine(recorder, {.fileSystem = &faults}, Tuning{.filesAhead = GetParam()});
    engine.SetSourcePath(source_);
    engine.SetDestPath(dest);
    std::optional<FileError> error;
    try {
      engine.RunConversion(recorder);
    } catch (const FileError& e) {
      error = e;
    }
    const std::string where = "fault at operation " + std::to_string(k) + (diskFull ? " (disk full)" : "");

    // The run ends early exactly when an injected error travelled out of it.
    EXPECT_EQ(error.has_value(), !recorder.finished) << where;
    if (error) {
      EXPECT_TRUE(faults.Failed()) << where;
      const fs::path named = error->Path();
      EXPECT_TRUE(named == source_ || named == dest || named.parent_path() == source_ ||
                  named.parent_path() == dest)
          << where << ": " << named;
      const bool leftover = named.filename() == kLeftover;
      EXPECT_TRUE(leftover || !named.filename().string().starts_with(kTemporaryPrefix))
          << where << ": " << named;
    }
    // The leftover is removed before the first entry, unless the run ended
    // before, or could not open the destination and so wrote nothing.
    if (fs::exists(dest / kLeftover)) {
      EXPECT_TRUE((error && recorder.lastEntry < 0) || recorder.converted.empty()) << where;
    }
    fs::remove(dest / kLeftover);

    // Sources unchanged, nothing hidden left anywhere.
    for (const auto& [name, bytes] : sources_) EXPECT_EQ(samples::ReadFile(source_ / name), bytes) << where;
    for (const fs::path& folder : {source_, dest}) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << where << ": " << entry.path();
      }
    }

    // Every destination is its earlier content or a complete conversion.
    for (const auto& entry : fs::directory_iterator(dest)) {
      const std::string name = entry.path().filename().string();
      const ByteVector got = samples::ReadFile(entry.path());
      if (earlier_.contains(name) && got == earlier_.at(name)) continue;
      bool matches = false;
      for (const auto& [sourceName, bytes] : sources_) {
        if (KindOfEntry(sourceName) == EntryKind::Other || MakeDestinationName(sourceName) != name) continue;
        const auto kind = KindOfEntry(sourceName) == EntryKind::Preset ? FileKind::Preset : FileKind::Song;
        matches = matches || ConvertFileBytes(kind, bytes) == got;
      }
      EXPECT_TRUE(matches) << where << ": " << name << " is neither earlier content nor a conversion";
    }

    // A file reported converted is there, and a name holds the conversion
    // of the last file reported under it.
    std::map<fs::path, const FileReport*> last;
    for (const FileReport& report : recorder.converted) last[report.destination] = &report;
    for (const auto& [destination, report] : last) {
      if (!fs::exists(destination)) {
        ADD_FAILURE() << where << ": " << destination << " reported but missing";
        continue;
      }
      EXPECT_EQ(samples::ReadFile(destination),
                ConvertFileBytes(report->kind, sources_.at(report->source.filename().string())))
          << where << ": " << destination;
    }

    // Counters: converted files, plus the increment of an entry whose
    // conversion ended the run (files that could not be committed give
    // theirs back).
    int presets = 0;
    int songs = 0;
    for (const FileReport& report : recorder.converted) (report.kind == FileKind::Preset ? presets : songs)++;
    const FileOp op = faults.FailedOp();
    const bool atCommit =
        op == FileOp::Sync || op == FileOp::Link || op == FileOp::Lock || op == FileOp::Rename;
    // The last look at the destination folder, whether its path still names
    // it, comes after every entry: no entry's conversion ended the run.
    const bool atFinish = error && recorder.lastEntry >= 0 && error->Path() == dest &&
                          (op == FileOp::Open || op == FileOp::Stat);
    if (error && recorder.lastEntry >= 0 && !atCommit && !atFinish) {
      const auto listing = ListFolder(source_);
      const EntryKind last = KindOfEntry(listing.at(static_cast<std::size_t>(recorder.lastEntry)));
      if (last == EntryKind::Preset) ++presets;
      if (last == EntryKind::Song) ++songs;
    }
    EXPECT_EQ(engine.PresetsConverted(), presets) << where;
    EXPECT_EQ(engine.SongsConverted(), songs) << where;

    // Handled failures name their file: an open failure names the source or the destination.
    for (const auto& [text, file] : recorder.messages) {
      const bool names = file.parent_path() == source_ || file.parent_path() == dest;
      EXPECT_TRUE(names) << where << ": " << text << " " << file;
    }
    if (faults.Failed()) failedOps_.insert(faults.FailedOp());
    return faults.Count();
  }

  fs::path root_;
  fs::path source_;
  std::map<std::string, ByteVector> sources_;
  std::map<std::string, ByteVector> earlier_;
  std::set<FileOp> failedOps_;
};

TEST_P(FaultSweep, EveryOperationFailingInTurnLosesNothing) {
  const long operations = RunWithFault(0, false);
  ASSERT_GT(operations, 10);
  for (long k = 1; k <= operations; ++k) {
    RunWithFault(k, false);
    RunWithFault(k, true);
  }
  RecordProperty("operations", static_cast<int>(operations));
  // The sweep reached every kind of operation a run makes.
  for (const FileOp op :
       {FileOp::List, FileOp::Open, FileOp::Read, FileOp::Write, FileOp::Close, FileOp::Stat,
        FileOp::WriteOut, FileOp::Sync, FileOp::Lock, FileOp::Link, FileOp::Rename, FileOp::Remove}) {
    EXPECT_TRUE(failedOps_.contains(op)) << static_cast<int>(op);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, FaultSweep, ::testing::Values(std::size_t{0}, kFilesAhead),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return info.param == 0 ? std::string("OnTheCallingThread")
                                                  : std::string("WithFilesConvertedAhead");
                         });

}  // namespace
}  // namespace k2n
