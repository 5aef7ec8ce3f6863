// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Real k2n-convert processes interrupted the ways users interrupt them:
// signals (held at a known point: the run waits to write its report), the
// destination medium unmounted mid-run,
// and an exFAT stick (names that ignore case, characters FAT refuses, no
// unnamed files). Afterwards no hidden file is left and every file under
// its final name is its earlier content or a complete conversion. Mounting
// needs root; those cases skip with a message where it is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "processes.h"
#include "run/conversion_engine.h"
#include "run/tuning.h"
#include "sample_files.h"
#include "storage/file.h"
#include "temp_folder.h"
#include "test_mounts.h"

namespace k2n {
namespace {

namespace fs = std::filesystem;
using samples::ByteVector;

using test::ExitCode;
using test::WaitStatus;

pid_t Start(const std::vector<std::string>& args) {
  return test::Start(args, true);
}

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class Interruptions : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root_ / "empty"); }
  // The folder itself goes with the fixture, after the loop devices.
  void TearDown() override {
    for (const fs::path& mount : mounts_) samples::Unmount(mount);
  }

  // A folder of `count` presets; their conversions go into expected_.
  fs::path ManyPresets(const std::string& name, int count) {
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
      const std::string file = "p" + std::to_string(10000 + i) + ".tpg";
      const ByteVector bytes = samples::MakePreset(i % 2 == 0 ? '2' : '3', static_cast<std::uint32_t>(i));
      samples::WriteFile(folder / file, bytes);
      expected_[MakeDestinationName(file)] = ConvertFileBytes(FileKind::Preset, bytes).value();
    }
    return folder;
  }

  // A long song "bg.tmr" in `folder`; its conversion goes into expected_.
  void LongSong(const fs::path& folder, Byte version, std::size_t streamBytes) {
    fs::create_directories(folder);
    samples::SongSpec song;
    song.version = version;
    song.events = samples::MakeEventStream(streamBytes, 9);
    const ByteVector bytes = samples::MakeSong(song);
    samples::WriteFile(folder / "bg.tmr", bytes);
    expected_["Ng.Nmr"] = ConvertFileBytes(FileKind::Song, bytes).value();
  }

  // Every name in `dest` is visible, and its earlier content or a complete
  // conversion; answers how many files were converted.
  int CheckDestination(const fs::path& dest, const std::string& where) const {
    int converted = 0;
    for (const auto& entry : fs::directory_iterator(dest)) {
      const std::string name = entry.path().filename().string();
      EXPECT_NE(name.front(), '.') << where << ": left behind: " << name;
      if (name.front() == '.') continue;
      const ByteVector got = samples::ReadFile(entry.path());
      const auto expected = expected_.find(name);
      if (got == kEarlier) continue;
      EXPECT_TRUE(expected != expected_.end() && got == expected->second)
          << where << ": " << name << " is neither its earlier content nor a complete conversion";
      ++converted;
    }
    return converted;
  }

  // A fresh destination; the names of every other expected file already
  // exist there, so that those conversions replace a file.
  fs::path FreshDestination(const fs::path& dest) const {
    fs::remove_all(dest);
    fs::create_directories(dest);
    bool replace = false;
    for (const auto& [name, bytes] : expected_) {
      if ((replace = !replace)) samples::WriteFile(dest / name, kEarlier);
    }
    return dest;
  }

  // Mounts a small tmpfs at `at`; false (with the reason) when not allowed.
  bool MountTmpfs(const fs::path& at) {
    fs::create_directories(at);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64m") != 0) return false;
    mounts_.push_back(at);
    return true;
  }

  // A folder for destinations on a medium of its own: a tmpfs where one
  // may be mounted, whose syncs cost nothing, else a folder of root_.
  fs::path Medium() {
    const fs::path medium = root_ / "medium";
    if (std::find(mounts_.begin(), mounts_.end(), medium) == mounts_.end()) MountTmpfs(medium);
    return medium;
  }

  inline static const ByteVector kEarlier = ByteVector(9, 0xEE);
  samples::TempFolder root_;
  std::map<std::string, ByteVector> expected_;
  std::vector<fs::path> mounts_;
};

// How a test ends a run that has reported its first file.
enum class Ending {
  Stop,          // one signal: the run stops and reports what it converted
  SecondSignal,  // a second signal once the first is taken: it ends at once
  Kill,          // SIGKILL; the next run clears what it left
};

// What an interrupted k2n-convert --json came to.
struct Interrupted {
  int status = 0;                   // as waitpid gives it
  std::vector<std::string> lines;   // its standard output
  bool hiddenBeforeTheEnd = false;  // a named hidden file was there just before
};

// The number `field` of a JSON object's line; -1 when it has none.
int JsonNumber(const std::string& line, const std::string& field) {
  const std::string key = "\"" + field + "\":";
  const std::size_t at = line.find(key);
  return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + key.size());
}

bool HoldsHiddenFile(const fs::path& dest) {
  std::error_code ignored;  // a name may go while it is listed
  for (const auto& entry : fs::directory_iterator(dest, ignored)) {
    if (IsTemporaryName(entry.path().filename().string())) return true;
  }
  return false;
}

// Runs k2n-convert --json from `source` into `dest` and ends it as
// `ending` says once it has reported its first file. Standard output is
// not read meanwhile, so the run is then held by its next line and cannot
// end on its own before the signal comes. With `waitForHidden`, the last
// signal waits until a named hidden file of the run is there.
Interrupted Interrupt(const fs::path& source, const fs::path& dest, const fs::path& empty, Ending ending,
                      int signal, bool waitForHidden = false) {
  Interrupted result;
  test::PipedProcess run;
  test::StartPiped({K2N_CONVERT, "--json", source.string(), dest.string()}, run);
  EXPECT_GT(run.pid, 0);
  if (run.pid <= 0) return result;
  const std::optional<std::string> first = run.ReadLine();
  EXPECT_TRUE(first && first->find("\"type\":\"file\"") != std::string::npos) << first.value_or("no line");
  if (first) result.lines.push_back(*first);
  if (ending == Ending::SecondSignal) {
    ::kill(run.pid, SIGINT);
    // Taken off the process by its signal thread, so that the next one is
    // a second signal rather than the same one again.
    while (test::SignalWaiting(run.pid, SIGINT)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (waitForHidden) {
    for (int tries = 0; tries < 30'000 && !HoldsHiddenFile(dest); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    result.hiddenBeforeTheEnd = HoldsHiddenFile(dest);
  }
  ::kill(run.pid, ending == Ending::Kill ? SIGKILL : signal);
  for (std::string& line : run.ReadRest()) result.lines.push_back(std::move(line));
  result.status = WaitStatus(run.pid);
  if (ending == Ending::Kill) {
    EXPECT_EQ(ExitCode(WaitStatus(Start({K2N_CONVERT, empty.string(), dest.string()}))), 0);
  }
  return result;
}

// A run that one signal stopped ends with 128 + the signal, after a summary
// marked as stopped whose counts are the conversions in `dest`.
void CheckStopped(const Interrupted& run, int signal, int converted, const std::string& where) {
  EXPECT_EQ(ExitCode(run.status), 128 + signal) << where << ", status " << run.status;
  ASSERT_FALSE(run.lines.empty()) << where;
  const std::string& summary = run.lines.back();
  EXPECT_NE(summary.find("\"type\":\"summary\""), std::string::npos) << where << ": " << summary;
  EXPECT_NE(summary.find("\"stopped\":true"), std::string::npos) << where << ": " << summary;
  EXPECT_EQ(JsonNumber(summary, "exit_status"), 128 + signal) << where;
  EXPECT_EQ(JsonNumber(summary, "presets") + JsonNumber(summary, "songs"), converted) << where;
  const auto reported = std::count_if(run.lines.begin(), run.lines.end(), [](const std::string& line) {
    return line.find("\"status\":\"converted\"") != std::string::npos;
  });
  EXPECT_EQ(reported, converted) << where;
}

// More files than a batch: the run reports its first files while it has
// more to convert.
constexpr int kManyPresets = static_cast<int>(kBatchFiles) + 44;

TEST_F(Interruptions, ASignalStopsTheRunWhichCountsWhatIsOnTheMedium) {
  const fs::path many = ManyPresets("many", kManyPresets);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    const std::string where = "signal " + std::to_string(signal);
    const fs::path dest = FreshDestination(Medium() / "dest");
    const Interrupted run = Interrupt(many, dest, root_ / "empty", Ending::Stop, signal);
    const int converted = CheckDestination(dest, where);
    CheckStopped(run, signal, converted, where);
    EXPECT_GT(converted, 0) << where;
    EXPECT_LT(converted, kManyPresets) << where << ": the run was not stopped";
  }
}

TEST_F(Interruptions, ASecondSignalEndsTheRunAtOnce) {
  const fs::path many = ManyPresets("many", kManyPresets);
  const fs::path dest = FreshDestination(Medium() / "dest");
  const Interrupted run = Interrupt(many, dest, root_ / "empty", Ending::SecondSignal, SIGTERM);
  EXPECT_EQ(ExitCode(run.status), 128 + SIGTERM) << "status " << run.status;
  // Held by its report, it ended before it could write its summary.
  for (const std::string& line : run.lines) EXPECT_EQ(line.find("\"summary\""), std::string::npos) << line;
  CheckDestination(dest, "after a second signal");
}

TEST_F(Interruptions, AKilledRunLeavesOnlyWholeConversionsAndTheNextOneClearsUp) {
  const fs::path many = ManyPresets("many", kManyPresets);
  const fs::path dest = FreshDestination(Medium() / "dest");
  const Interrupted run = Interrupt(many, dest, root_ / "empty", Ending::Kill, SIGKILL);
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL) << "status " << run.status;
  CheckDestination(dest, "after SIGKILL");
}

TEST_F(Interruptions, ASignalDuringALongSongLeavesNoPartOfIt) {
  // The song is the only file: held still (SIGSTOP) once it is being read,
  // the run takes the signal while the song is under way, or at the latest
  // as it ends.
  const fs::path big = root_ / "big";
  LongSong(big, '2', 48 << 20);
  constexpr int kTries = 5;  // a run may end between two looks at it
  bool caught = false;
  for (int attempt = 0; attempt < kTries && !caught; ++attempt) {
    const fs::path dest = FreshDestination(Medium() / "dest");
    test::PipedProcess run;
    test::StartPiped({K2N_CONVERT, "--json", big.string(), dest.string()}, run);
    ASSERT_GT(run.pid, 0);
    int early = 0;
    while (::waitpid(run.pid, &early, WNOHANG) == 0) {
      std::ifstream io("/proc/" + std::to_string(run.pid) + "/io");
      std::string field;
      std::uint64_t read = 0;
      io >> field >> read;  // "rchar: N"
      if (field == "rchar:" && read > (4U << 20)) {
        caught = test::HoldStill(run.pid);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!caught) {
      run.ReadRest();
      continue;
    }
    ::kill(run.pid, SIGINT);
    ::kill(run.pid, SIGCONT);
    Interrupted result;
    result.lines = run.ReadRest();
    result.status = WaitStatus(run.pid);
    const int converted = CheckDestination(dest, "a long song");
    CheckStopped(result, SIGINT, converted, "a long song");
  }
  EXPECT_TRUE(caught) << "every run ended before it could be held";
}

TEST_F(Interruptions, AMediumUnmountedMidRunGetsNothingWrittenBelowIt) {
  const fs::path many = ManyPresets("many", 1500);
  const fs::path stick = root_ / "stick";
  if (!MountTmpfs(stick))
    GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << std::strerror(errno) << ")";
  const pid_t run = Start({K2N_CONVERT, many.string(), stick.string()});
  ASSERT_GT(run, 0);
  // Pulled as soon as the run has written its first files.
  for (int tries = 0; tries < 2000 && fs::is_empty(stick); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(::umount2(stick.c_str(), MNT_DETACH), 0) << std::strerror(errno);
  mounts_.clear();
  WaitStatus(run);
  // The folder below the mount point, on the system disk, stays empty.
  EXPECT_TRUE(fs::is_empty(stick)) << "files were written below the medium";
}

TEST_F(Interruptions, ALazyUnmountBetweenTwoSourcesEndsTheCommand) {
  // The medium is detached from its mount point while the first SOURCE is
  // converted: the second's files go nowhere near the folder below it, and
  // the command says what happened instead of reporting success.
  const fs::path first = ManyPresets("first", 1500);
  const fs::path second = root_ / "second";
  fs::create_directories(second);
  for (int i = 0; i < 1500; ++i) {
    samples::WriteFile(second / ("q" + std::to_string(i) + ".tpg"), samples::MakePreset('3', 7));
  }
  const fs::path stick = root_ / "stick";
  if (!MountTmpfs(stick))
    GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << std::strerror(errno) << ")";
  const fs::path err = root_ / "err.txt";
  const pid_t run =
      test::Start({K2N_CONVERT, first.string(), second.string(), stick.string()}, false, err.string());
  ASSERT_GT(run, 0);
  // Held still from the moment its first files are there, so that the
  // unmount comes while the first SOURCE is under way.
  int early = 0;
  while (fs::is_empty(stick) && ::waitpid(run, &early, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(fs::is_empty(stick)) << "the run ended before writing a file, status " << early;
  ::kill(run, SIGSTOP);
  ASSERT_EQ(::umount2(stick.c_str(), MNT_DETACH), 0) << std::strerror(errno);
  mounts_.clear();
  ::kill(run, SIGCONT);
  const int status = WaitStatus(run);
  EXPECT_EQ(ExitCode(status), 2);
  // The folder below the mount point, on the system disk, stays empty.
  EXPECT_TRUE(fs::is_empty(stick)) << "files were written below the medium";
  std::ifstream errText(err);
  const std::string said((std::istreambuf_iterator<char>(errText)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("k2n-convert: the destination was unmounted during the run: '" + stick.string() + "'"),
            std::string::npos)
      << said;
}

class ExFat : public Interruptions {
 protected:
  void SetUp() override {
    Interruptions::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting an exFAT image needs root";
    if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse";
    image_ = root_ / "stick.img";
    stick_ = root_ / "stick";
    fs::create_directories(stick_);
    if (!Shell("truncate -s 64M " + image_.string()) || !Shell("mkfs.exfat " + image_.string())) {
      GTEST_SKIP() << "cannot make an exFAT image (mkfs.exfat from exfatprogs missing?)";
    }
    if (!Mount(image_, stick_, "")) GTEST_SKIP() << "cannot mount an exFAT image with exfat-fuse";
  }
  void TearDown() override {
    Interruptions::TearDown();
    for (const std::string& loop : loops_) Shell("losetup -d " + loop);
  }

  // Mounts an image with exfat-fuse; the driver mounts block devices only,
  // so the image goes on a loop device first.
  bool Mount(const fs::path& image, const fs::path& at, const std::string& options) {
    std::FILE* attach = ::popen(("losetup -f --show " + image.string()).c_str(), "r");
    std::array<char, 64> device{};
    const bool attached = attach != nullptr && std::fgets(device.data(), device.size(), attach) != nullptr;
    if (attach != nullptr) ::pclose(attach);
    if (!attached) return false;
    std::string loop(device.data());
    loop.erase(loop.find_last_not_of('\n') + 1);
    loops_.push_back(loop);
    fs::create_directories(at);
    if (!Shell("mount.exfat-fuse " + options + " " + loop + " " + at.string())) return false;
    mounts_.push_back(at);
    return true;
  }

  // The names in `folder` of the stick as it stands on the medium now, as
  // a stick pulled at this moment would hold them: read from a copy of the
  // image, mounted read-only.
  std::vector<std::string> NamesOnTheMedium(const std::string& folder) {
    const fs::path copy = root_ / "copy.img";
    const fs::path at = root_ / "copy";
    std::vector<std::string> names;
    if (!Shell("cp " + image_.string() + " " + copy.string())) ADD_FAILURE() << "cannot copy the image";
    if (!Mount(copy, at, "-o ro")) {
      ADD_FAILURE() << "cannot mount a copy of the image";
      return names;
    }
    for (const auto& entry : fs::directory_iterator(at / folder))
      names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path image_;
  fs::path stick_;
  std::vector<std::string> loops_;
};

TEST_F(ExFat, OneFolderAsSourceAndDestinationKeepsEverySource) {
  // Names that differ only in case are one file here: "n.n.TPG" is the
  // destination of both sources below.
  const fs::path folder = stick_ / "TAVORN";
  fs::create_directories(folder);
  const std::map<std::string, ByteVector> sources{
      {"a.b.tpg", samples::MakePreset('2', 1)},
      {"n.n.TPG", samples::MakePreset('3', 2)},
      {"ok.tpg", samples::MakePreset('3', 3)},
  };
  for (const auto& [name, bytes] : sources) samples::WriteFile(folder / name, bytes);
  const int status = WaitStatus(Start({K2N_CONVERT, folder.string(), folder.string()}));
  EXPECT_EQ(ExitCode(status), 1);  // some files could not be converted
  for (const auto& [name, bytes] : sources) EXPECT_EQ(samples::ReadFile(folder / name), bytes) << name;
  EXPECT_EQ(samples::ReadFile(folder / "Nk.Npg"),
            ConvertFileBytes(FileKind::Preset, sources.at("ok.tpg")).value());
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4);
}

TEST_F(ExFat, ASourceIsNotItsOwnDestinationUnderAnotherCase) {
  // "Nb.Ntpg" is "nb.ntpg" here, yet has an inode number of its own. The
  // source says version 4, as a conversion would: it is still the source.
  const fs::path folder = stick_ / "TAVORN";
  fs::create_directories(folder);
  const ByteVector saysFour = samples::MakePreset('4', 1);
  samples::WriteFile(folder / "nb.ntpg", saysFour);
  const fs::path err = root_ / "err.txt";
  const int status =
      WaitStatus(test::Start({K2N_CONVERT, folder.string(), folder.string()}, false, err.string()));
  EXPECT_EQ(ExitCode(status), 1);
  std::ifstream errText(err);
  const std::string said((std::istreambuf_iterator<char>(errText)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("(it is the source file)"), std::string::npos) << said;
  EXPECT_EQ(samples::ReadFile(folder / "nb.ntpg"), saysFour);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(ExFat, ReplacedFilesLeaveNoHiddenCopy) {
  // A file replaced while something holds it open stays on the medium as
  // ".fuse_hidden…" until it is closed, and its removal reaches the medium
  // only with a later sync: no such copy may appear during the run, nor be
  // on the medium when the run has ended (a stick pulled at once).
  const fs::path many = ManyPresets("many", 300);
  LongSong(many, '3', 8 << 20);
  const fs::path dest = FreshDestination(stick_ / "dest");
  samples::WriteFile(dest / "Ng.Nmr", ByteVector(4 << 20, 0xEE));  // a large old copy
  const pid_t run = Start({K2N_CONVERT, many.string(), dest.string()});
  ASSERT_GT(run, 0);
  std::set<std::string> hidden;
  int status = 0;
  while (::waitpid(run, &status, WNOHANG) == 0) {
    std::error_code ignored;  // a name may go while it is listed
    for (const auto& entry : fs::directory_iterator(dest, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".fuse_hidden")) hidden.insert(name);
    }
  }
  EXPECT_EQ(ExitCode(status), 0);
  EXPECT_TRUE(hidden.empty()) << hidden.size() << " hidden during the run, as " << *hidden.begin();
  for (const std::string& name : NamesOnTheMedium("dest")) {
    EXPECT_FALSE(name.starts_with(".")) << name << " is on the medium after the run";
  }
  EXPECT_EQ(CheckDestination(dest, "after the run"), static_cast<int>(expected_.size()));
}

TEST_F(ExFat, NamesFatRefusesFailOnlyTheirFile) {
  const fs::path source = root_ / "source";
  fs::create_directories(source);
  for (const std::string name : {"a:b.tpg", "c?d.tpg", "e*f.tpg", "g\"h.tpg", "ok.tpg", "zz.tpg"}) {
    samples::WriteFile(source / name, samples::MakePreset('3', 5));
  }
  const int status = WaitStatus(Start({K2N_CONVERT, source.string(), stick_.string()}));
  EXPECT_EQ(ExitCode(status), 1);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(stick_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Nk.Npg", "Nz.Npg"}));
}

TEST_F(ExFat, SignalsLeaveNoNamedHiddenFile) {
  // No unnamed files here: every destination passes through a named one.
  const fs::path many = ManyPresets("many", kManyPresets);
  {
    const fs::path dest = FreshDestination(stick_ / "dest");
    const Interrupted run = Interrupt(many, dest, root_ / "empty", Ending::Stop, SIGINT, true);
    EXPECT_TRUE(run.hiddenBeforeTheEnd) << "no hidden file while the run went on";
    CheckStopped(run, SIGINT, CheckDestination(dest, "a stopped run"), "a stopped run");
  }
  {
    const fs::path dest = FreshDestination(stick_ / "dest");
    const Interrupted run = Interrupt(many, dest, root_ / "empty", Ending::SecondSignal, SIGTERM, true);
    EXPECT_TRUE(run.hiddenBeforeTheEnd) << "no hidden file to remove";
    EXPECT_EQ(ExitCode(run.status), 128 + SIGTERM) << "status " << run.status;
    CheckDestination(dest, "after a second signal");
  }
  {
    const fs::path dest = FreshDestination(stick_ / "dest");
    Interrupt(many, dest, root_ / "empty", Ending::Kill, SIGKILL, true);
    CheckDestination(dest, "after SIGKILL and the next run");
  }
}

}  // namespace
}  // namespace k2n
