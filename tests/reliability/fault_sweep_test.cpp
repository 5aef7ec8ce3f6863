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
#include <ostream>
#include <set>
#include <string>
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
using samples::ByteVector;
using test::FailingFileSystem;
using test::FileOp;
using test::Recorder;

// What a run killed earlier left behind in the destination.
constexpr std::string_view kLeftover = ".k2n-00000000deadbeef.tmp";

// A failure to inject: the n-th operation of a kind on one file (0: none),
// as a full disk when it writes and `diskFull` is set.
struct Fault {
  test::Operation operation;
  long nth = 0;
  bool diskFull = false;

  std::string What() const {
    if (nth == 0) return "no fault";
    return "fault at operation " + std::to_string(static_cast<int>(operation.op)) + " #" +
           std::to_string(nth) + " on " + operation.file + (diskFull ? " (disk full)" : "");
  }
};

// What a run with a fault came to, beyond the invariants checked on it.
struct Outcome {
  std::optional<std::string> error;
  std::vector<std::string> converted;  // source -> destination, in the order reported
  std::vector<std::string> messages;
  int presets = 0;
  int songs = 0;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "ended by " << outcome.error.value_or("nothing") << "; " << outcome.presets << " presets, "
       << outcome.songs << " songs;";
  for (const std::string& line : outcome.converted) *out << " [" << line << "]";
  for (const std::string& line : outcome.messages) *out << " {" << line << "}";
}

// Each sweep runs with every file converted on the calling thread, and
// with files converted ahead on a second thread. A fault is chosen by the
// operation and the file it concerns, so it strikes the same operation
// however the threads interleave, and the threaded run must end the way
// the calling thread alone does.
class FaultSweep : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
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

  void Put(const std::string& name, const ByteVector& bytes) {
    samples::WriteFile(source_ / name, bytes);
    sources_[name] = bytes;
  }

  // The same path every round: a fault may be meant for the folder.
  fs::path FreshDestination() {
    const fs::path dest = root_ / "dest";
    fs::create_directories(dest);
    for (const auto& [name, bytes] : earlier_) samples::WriteFile(dest / name, bytes);
    samples::WriteFile(dest / kLeftover, ByteVector(30, 0x11));
    return dest;
  }

  // Runs the folder with `fault` injected; checks everything that must hold
  // afterwards and answers how the run ended. The operations the run made
  // are left in `log`.
  Outcome RunWithFault(const Fault& fault, std::size_t filesAhead,
                       std::vector<test::Operation>* log = nullptr) {
    const fs::path dest = FreshDestination();
    FailingFileSystem faults;
    if (fault.nth > 0) {
      // A full disk stays full for the file, also when the run retries it.
      const bool full = fault.diskFull && fault.operation.op == FileOp::Write;
      faults.Fail(fault.operation.op, fault.operation.file, fault.nth, full ? ENOSPC : EIO, full);
    }
    Recorder recorder;
    ConversionEngine engine(recorder, {.fileSystem = &faults}, Tuning{.filesAhead = filesAhead});
    engine.SetSourcePath(source_);
    engine.SetDestPath(dest);
    std::optional<FileError> error;
    try {
      engine.RunConversion(recorder);
    } catch (const FileError& e) {
      error = e;
    }
    const std::string where = fault.What() + (filesAhead == 0 ? "" : ", files converted ahead");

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
    for (const test::ShownMessage& message : recorder.messages) {
      const fs::path& file = message.file;
      EXPECT_TRUE(file.parent_path() == source_ || file.parent_path() == dest)
          << where << ": " << message.text;
    }
    if (faults.Failed()) failedOps_.insert(faults.FailedOp());
    if (log != nullptr) *log = faults.Log();
    fs::remove_all(dest);

    const auto named = [&](const fs::path& path) { return path.lexically_relative(root_); };
    Outcome outcome;
    if (error) outcome.error = std::string(Describe(error->Kind())) + " " + named(error->Path()).string();
    for (const FileReport& report : recorder.converted) {
      outcome.converted.push_back(report.source.filename().string() + " -> " +
                                  report.destination.filename().string());
    }
    for (const test::ShownMessage& message : recorder.messages) {
      outcome.messages.push_back(message.text + " " + named(message.file).string());
    }
    outcome.presets = engine.PresetsConverted();
    outcome.songs = engine.SongsConverted();
    return outcome;
  }

  samples::TempFolder temp_;
  const fs::path root_ = temp_.Path();
  fs::path source_;
  std::map<std::string, ByteVector> sources_;
  std::map<std::string, ByteVector> earlier_;
  std::set<FileOp> failedOps_;
};

TEST_P(FaultSweep, EveryOperationFailingInTurnLosesNothing) {
  std::vector<test::Operation> log;
  RunWithFault(Fault{}, 0, &log);
  ASSERT_GT(log.size(), 10u);
  // Every operation of the run, as the n-th of its kind on its file.
  std::map<test::Operation, long> seen;
  std::vector<Fault> faults;
  for (const test::Operation& operation : log) faults.push_back(Fault{operation, ++seen[operation]});
  // Destination names that two sources share (xb and yb): two threads may
  // look at such a name for their files in either order, so which file a
  // failing look strikes is not fixed; everything after the look is.
  std::map<std::string, int> sources;
  for (const auto& [name, bytes] : sources_) {
    if (KindOfEntry(name) != EntryKind::Other) ++sources[MakeDestinationName(name)];
  }
  for (const Fault& one : faults) {
    for (const bool diskFull : {false, true}) {
      if (diskFull && one.operation.op != FileOp::Write) continue;
      const Fault fault{one.operation, one.nth, diskFull};
      const Outcome alone = RunWithFault(fault, 0);
      const bool sharedLook = fault.operation.op == FileOp::Stat && sources[fault.operation.file] > 1;
      if (GetParam() != 0 && !sharedLook) {
        EXPECT_EQ(RunWithFault(fault, GetParam()), alone) << fault.What();
      }
    }
  }
  RecordProperty("operations", static_cast<int>(log.size()));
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
