// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Converting ahead on a second thread changes nothing a run shows or
// leaves: the same notifications, messages and counts in the same order,
// the same files byte for byte, and the same end when an entry or a full
// disk ends the run. Each case runs with every file converted on the
// calling thread and compares the threaded runs against that.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run/conversion_engine.h"
#include "sample_files.h"
#include "temp_folder.h"

namespace k2n {
namespace {

namespace fs = std::filesystem;
using samples::ByteVector;

// Everything a run tells its receivers, as lines in the order they came.
struct Trace : ConversionProgress, UserMessages {
  void OnRunStarted(int nEntries) override { Add("started " + std::to_string(nEntries)); }
  void OnEntryStarting(int nIndex) override { Add("entry " + std::to_string(nIndex)); }
  void OnRunFinished(std::string_view songs, std::string_view presets) override {
    Add("finished " + std::string(songs) + " songs, " + std::string(presets) + " presets");
  }
  void OnFileConverted(const FileReport& r) override {
    Add("converted " + r.source.filename().string() + " -> " + r.destination.filename().string() +
        " version " + std::to_string(r.versionCharacter) + (r.legacy ? " legacy " : " ") +
        std::to_string(r.bytesWritten));
  }
  void ShowFileMessage(const FileMessage& message) override {
    Add(std::string(message.Text()) + ": " + message.file.filename().string() + " (" + message.Reason() + ")");
  }
  void Add(std::string line) { lines.push_back(std::move(line)); }
  std::vector<std::string> lines;
};

// What a run came to.
struct Result {
  std::vector<std::string> trace;
  std::optional<std::string> error;  // what ended it, and where
  int presets = 0;
  int songs = 0;
  std::map<std::string, ByteVector> files;  // the destination afterwards
};

std::map<std::string, ByteVector> FilesIn(const fs::path& folder) {
  std::map<std::string, ByteVector> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = samples::ReadFile(entry.path());
  }
  return files;
}

// Runs `source` into `dest` as the window does, or stepping through
// `asked` with `plan` given, as the command line does.
Result RunOnce(const fs::path& source, const fs::path& dest, EngineOptions options,
               const std::vector<std::string>* plan = nullptr,
               const std::vector<std::string>* asked = nullptr) {
  Trace trace;
  ConversionEngine engine(trace, options);
  engine.SetSourcePath(source);
  engine.SetDestPath(dest);
  Result result;
  try {
    if (asked == nullptr) {
      engine.RunConversion(trace);
    } else {
      ConversionEngine::Run run(engine, trace);
      if (plan != nullptr) run.Plan(*plan);
      for (const std::string& name : *asked) run.Convert(name);
      run.Finish();
    }
  } catch (const FileError& e) {
    result.error = std::string(Describe(e.Kind())) + ": " + e.Path().filename().string();
  } catch (const DestinationNameError& e) {
    result.error = "no destination name: " + e.Path().filename().string();
  }
  result.trace = std::move(trace.lines);
  result.presets = engine.PresetsConverted();
  result.songs = engine.SongsConverted();
  result.files = FilesIn(dest);
  return result;
}

void ExpectSame(const Result& threaded, const Result& alone, const std::string& what) {
  EXPECT_EQ(threaded.trace, alone.trace) << what;
  EXPECT_EQ(threaded.error, alone.error) << what;
  EXPECT_EQ(threaded.presets, alone.presets) << what;
  EXPECT_EQ(threaded.songs, alone.songs) << what;
  EXPECT_EQ(threaded.files.size(), alone.files.size()) << what;
  for (const auto& [name, bytes] : alone.files) {
    const auto found = threaded.files.find(name);
    ASSERT_NE(found, threaded.files.end()) << what << ": " << name;
    EXPECT_TRUE(found->second == bytes) << what << ": " << name << " differs";
  }
}

class ThreadedRun : public ::testing::Test {
 protected:
  void Put(const std::string& name, const ByteVector& bytes) const {
    samples::WriteFile(source_ / name, bytes);
  }

  // A folder of every kind of entry: both versions of both kinds, songs
  // read whole and streamed, files that cannot be converted, names that
  // collide, and entries that are not ours.
  void PutEdgeCases() const {
    for (int i = 0; i < 40; ++i) {
      const std::string n = std::to_string(100 + i);
      Put("p" + n + ".tpg", samples::MakePreset(i % 2 == 0 ? '2' : '3', static_cast<std::uint32_t>(i)));
      Put("s" + n + ".tmr", samples::MakeSong(i % 2 == 0 ? '3' : '2', static_cast<std::uint32_t>(i),
                                              static_cast<std::size_t>(i) * 997));
    }
    Put("long.tmr", samples::MakeSong('2', 7, 3 * 1024 * 1024 + 5));  // streamed in pieces
    Put("cut.tpg", ByteVector(100, 0x33));                            // incomplete
    Put("cut.tmr", ByteVector(40, 0x21));
    Put("a1.TPG", samples::MakePreset('2', 91));  // a1 and b1 both give N1.NPG
    Put("b1.TPG", samples::MakePreset('3', 92));
    Put("\xC3\xA9t\xC3\xA9.tmr", samples::MakeSong('3', 93, 500));  // a first letter of two bytes
    Put("readme.txt", ByteVector{'h', 'i'});
    fs::create_directory(source_ / "folder.tpg");
  }

  // Runs the source into a fresh destination made by `prepare`, on the
  // calling thread alone and then with files ahead (and with small batches,
  // so that their edges fall in different places), and compares.
  void ExpectSameEveryWay(const std::function<void(const fs::path&)>& prepare = {},
                          const std::vector<std::string>* plan = nullptr,
                          const std::vector<std::string>* asked = nullptr) {
    const auto run = [&](EngineOptions options) {
      const fs::path dest = root_ / ("dest" + std::to_string(rounds_++));
      fs::create_directory(dest);
      if (prepare) prepare(dest);
      return RunOnce(source_, dest, options, plan, asked);
    };
    struct Way {
      const char* what;
      EngineOptions threaded;
    };
    const Way ways[] = {{"files ahead", {}},
                        {"one file ahead", {.filesAhead = 1}},
                        {"files ahead, batches of 7", {.batchFiles = 7}},
                        {"files ahead, songs streamed", {.wholeSongRead = 0}}};
    for (const Way& way : ways) {
      EngineOptions alone = way.threaded;
      alone.filesAhead = 0;
      ExpectSame(run(way.threaded), run(alone), way.what);
    }
  }

  samples::TempFolder root_;
  fs::path source_ = root_ / "source";
  int rounds_ = 0;

  void SetUp() override { fs::create_directory(source_); }
};

TEST_F(ThreadedRun, GivesWhatTheCallingThreadAloneGives) {
  PutEdgeCases();
  // Into an empty folder, and into one where some names exist already, one
  // of them as a folder and one as a file we may not replace.
  ExpectSameEveryWay();
  ExpectSameEveryWay([](const fs::path& dest) {
    samples::WriteFile(dest / "N101.Npg", ByteVector(10, 0xEE));
    samples::WriteFile(dest / "N1.NPG", ByteVector(10, 0xEE));
    fs::create_directory(dest / "N102.Nmr");
    samples::WriteFile(dest / "N103.Npg", ByteVector(10, 0xEE));
    fs::permissions(dest / "N103.Npg", fs::perms::owner_read);
  });
}

TEST_F(ThreadedRun, EndsWhereAnEntryWithoutADestinationNameEndsIt) {
  PutEdgeCases();
  Put("tpg", samples::MakePreset('3', 5));                    // no "." to build a destination name on
  Put("zz.tmr", samples::MakeSong('2', 6, 8 * 1024 * 1024));  // a long song after it, converted ahead in vain
  ExpectSameEveryWay();
}

TEST_F(ThreadedRun, KeepsTheLaterOfCollidingFiles) {
  // 150 pairs that collide on their destination names, across batch edges:
  // the later of each pair wins, and every file is reported.
  for (int i = 0; i < 150; ++i) {
    const std::string n = std::to_string(1000 + i);
    Put("a" + n + ".tpg", samples::MakePreset('2', static_cast<std::uint32_t>(i)));
    Put("b" + n + ".tpg", samples::MakePreset('3', static_cast<std::uint32_t>(i + 1000)));
  }
  ExpectSameEveryWay();
  ExpectSameEveryWay([](const fs::path& dest) {
    for (int i = 0; i < 150; i += 3)
      samples::WriteFile(dest / ("N" + std::to_string(1000 + i) + ".Npg"), {1, 2});
  });
  // Committing each file on its own names every one of them in turn: the
  // same files and reports as batches that name only the last of each pair
  // (the reports come sooner, between other notifications).
  const fs::path each = root_ / "each";
  const fs::path batched = root_ / "batched";
  fs::create_directory(each);
  fs::create_directory(batched);
  const Result one = RunOnce(source_, each, {.batchFiles = 1, .filesAhead = 0});
  const Result many = RunOnce(source_, batched, {});
  const auto reports = [](std::vector<std::string> trace) {
    std::erase_if(trace, [](const std::string& line) { return line.starts_with("entry "); });
    return trace;
  };
  EXPECT_EQ(reports(one.trace), reports(many.trace));
  EXPECT_TRUE(one.files == many.files);
}

TEST_F(ThreadedRun, FollowsTheCallersChoiceOfEntries) {
  PutEdgeCases();
  // The caller passes over planned entries, asks for some outside the plan
  // and for one the plan has further on.
  const std::vector<std::string> plan{"p100.tpg", "p101.tpg", "s102.tmr", "long.tmr",
                                      "cut.tpg",  "a1.TPG",   "b1.TPG"};
  const std::vector<std::string> asked{"p101.tpg", "s105.tmr", "long.tmr", "p100.tpg", "b1.TPG", "s139.tmr"};
  ExpectSameEveryWay({}, &plan, &asked);
}

// A small file system of its own, where the machine lets us mount one.
class ThreadedRunFullDisk : public ThreadedRun {
 protected:
  void SetUp() override {
    ThreadedRun::SetUp();
    fs::create_directory(disk_);
    constexpr const char* kSize = "size=1m";  // room for some of the files, not all
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, kSize) != 0) {
      GTEST_SKIP() << "cannot mount a small file system here";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount(disk_.c_str());
  }
  fs::path disk_ = root_ / "disk";
  bool mounted_ = false;
};

TEST_F(ThreadedRunFullDisk, EndsAtTheSameFile) {
  for (int i = 0; i < 60; ++i) {
    Put("p" + std::to_string(100 + i) + ".tpg", samples::MakePreset('3', static_cast<std::uint32_t>(i)));
    Put("s" + std::to_string(100 + i) + ".tmr",
        samples::MakeSong('2', static_cast<std::uint32_t>(i), 20'000));
  }
  struct Way {
    const char* what;
    EngineOptions options;
  };
  for (const Way& way : {Way{"files ahead", {}}, Way{"one file ahead", {.filesAhead = 1}}}) {
    std::vector<Result> results;
    for (const EngineOptions& options : {EngineOptions{.filesAhead = 0}, way.options}) {
      fs::remove_all(disk_ / "dest");
      fs::create_directory(disk_ / "dest");
      results.push_back(RunOnce(source_, disk_ / "dest", options));
    }
    ASSERT_TRUE(results[0].error.has_value());
    EXPECT_TRUE(results[0].error->starts_with(Describe(FileErrorKind::DiskFull))) << *results[0].error;
    ExpectSame(results[1], results[0], way.what);
  }
}

}  // namespace
}  // namespace k2n
