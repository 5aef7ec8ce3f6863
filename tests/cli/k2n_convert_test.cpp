// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// k2n-convert as a user runs it: a real process on real folders, its
// standard output, standard error and exit status.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "progress_bar.h"
#include "run/tuning.h"
#include "test_folders.h"
#include "test_mounts.h"

namespace k2n::test {
namespace {

constexpr int kConverted = 0;
constexpr int kSomeFailed = 1;
constexpr int kError = 2;

struct Outcome {
  int status = -1;  // the exit status; 128 + the signal when it was killed
  std::string out;
  std::string err;
};

// Reads both pipes to their ends, so that neither fills up and stalls the
// child.
void Drain(int outFd, int errFd, Outcome& outcome) {
  std::array<pollfd, 2> fds{pollfd{outFd, POLLIN, 0}, pollfd{errFd, POLLIN, 0}};
  std::array<std::string*, 2> texts{&outcome.out, &outcome.err};
  int open = 2;
  std::array<char, 4096> buffer{};
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        texts[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// Where the child's standard output goes.
enum class OutputTo { Pipe, DevFull, ClosedPipe };

// Runs k2n-convert with `args`. `unprivileged`: as the user nobody when the
// tests run as root, for whom no permission bit counts. `workingFolder`:
// where it starts, when not here. `shell`: through "sh -c" with this
// command before it, in the same shell.
Outcome RunConvert(const std::vector<std::string>& args, bool unprivileged = false,
                   OutputTo output = OutputTo::Pipe, const fs::path& workingFolder = {},
                   const std::string& shell = {}) {
  std::vector<std::string> argv{K2N_CONVERT_BINARY};
  if (!shell.empty()) argv = {"/bin/sh", "-c", shell + " && exec \"$0\" \"$@\"", K2N_CONVERT_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (auto& arg : argv) argp.push_back(arg.data());
  argp.push_back(nullptr);

  std::array<int, 2> outPipe{};
  std::array<int, 2> errPipe{};
  if (::pipe2(outPipe.data(), O_CLOEXEC) != 0 || ::pipe2(errPipe.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  const bool dropRoot = unprivileged && ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  constexpr int kExecFailed = 127;
  std::array<int, 2> closedPipe{-1, -1};
  if (output == OutputTo::ClosedPipe) {
    if (::pipe2(closedPipe.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    ::close(closedPipe[0]);  // nobody will read what is written
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (output == OutputTo::DevFull) {
      const int full = ::open("/dev/full", O_WRONLY);
      if (full < 0) ::_exit(kExecFailed);
      ::dup2(full, STDOUT_FILENO);
    } else {
      ::dup2(output == OutputTo::ClosedPipe ? closedPipe[1] : outPipe[1], STDOUT_FILENO);
    }
    ::dup2(errPipe[1], STDERR_FILENO);
    if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0) ::_exit(kExecFailed);
    if (dropRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(kExecFailed);
    }
    ::execv(argp[0], argp.data());
    ::_exit(kExecFailed);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (closedPipe[1] >= 0) ::close(closedPipe[1]);
  Outcome outcome;
  Drain(outPipe[0], errPipe[0], outcome);
  int status = 0;
  ::waitpid(pid, &status, 0);
  constexpr int kSignalBase = 128;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalBase + WTERMSIG(status);
  return outcome;
}

std::string Describe(const Outcome& outcome) {
  return "status " + std::to_string(outcome.status) + "\n--- stdout\n" + outcome.out + "--- stderr\n" +
         outcome.err;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class K2nConvertTest : public ::testing::Test {
 protected:
  K2nConvertTest() { fs::create_directories(source_); }

  void Put(const fs::path& path, const ByteVector& bytes) {
    fs::create_directories(path.parent_path());
    samples::WriteFile(path, bytes);
  }

  TempFolder temp_;
  const fs::path source_ = temp_ / "source";
  const fs::path dest_ = temp_ / "dest";
};

TEST_F(K2nConvertTest, ConvertsAFolderWithALinePerFileAndTheCounts) {
  const ByteVector organ1 = Preset('3', 1);
  const ByteVector organ2 = Preset('2', 2);
  const ByteVector song1 = Song('3', 3);
  const ByteVector song2 = Song('2', 4);
  Put(source_ / "ORGAN1.TPG", organ1);
  Put(source_ / "organ2.tpg", organ2);
  Put(source_ / "SONG1.TMR", song1);
  Put(source_ / "song2.tmr", song2);
  Put(source_ / "notes.txt", {'h', 'i'});
  Put(source_ / "Backup" / "old.tpg", organ1);  // subfolders are not entered
  const fs::path dest = dest_ / "new" / "folder";

  const Outcome run = RunConvert({source_.string(), dest.string()});

  const auto size = [](FileKind kind, const ByteVector& bytes) {
    return std::to_string(Converted(kind, bytes).size());
  };
  const std::string expected =
      "ORGAN1.TPG -> NRGAN1.NPG: preset, version 3, 35344 bytes\n"
      "organ2.tpg -> Nrgan2.Npg: preset, version 2, 35344 bytes\n"
      "SONG1.TMR -> NONG1.NMR: song, version 3, " +
      size(FileKind::Song, song1) +
      " bytes\n"
      "song2.tmr -> Nong2.Nmr: song, version 2, " +
      size(FileKind::Song, song2) +
      " bytes\n"
      "Music Files Converted: 2\n"
      "Preset Files Converted: 2\n";
  ASSERT_EQ(run.status, kConverted) << Describe(run);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(NamesIn(dest), (std::set<std::string>{"NRGAN1.NPG", "Nrgan2.Npg", "NONG1.NMR", "Nong2.Nmr"}));
  EXPECT_EQ(samples::ReadFile(dest / "NRGAN1.NPG"), Converted(FileKind::Preset, organ1));
  EXPECT_EQ(samples::ReadFile(dest / "Nrgan2.Npg"), Converted(FileKind::Preset, organ2));
  EXPECT_EQ(samples::ReadFile(dest / "NONG1.NMR"), Converted(FileKind::Song, song1));
  EXPECT_EQ(samples::ReadFile(dest / "Nong2.Nmr"), Converted(FileKind::Song, song2));
}

TEST_F(K2nConvertTest, SingleFilesAndFoldersAreConvertedInArgumentOrder) {
  Put(temp_ / "loose" / "b.tmr", Song('3', 1));
  Put(temp_ / "loose" / "a.tpg", Preset('3', 2));
  Put(source_ / "c.tpg", Preset('2', 3));

  const Outcome run = RunConvert({(temp_ / "loose" / "b.tmr").string(), source_.string(),
                                  (temp_ / "loose" / "a.tpg").string(), dest_.string()});

  // The files come from two folders: each line names its source's path.
  ASSERT_EQ(run.status, kConverted) << Describe(run);
  EXPECT_TRUE(run.out.starts_with((temp_ / "loose" / "b.tmr").string() + " -> N.Nmr: song, version 3, "))
      << run.out;
  const std::size_t c = run.out.find("\n" + (source_ / "c.tpg").string() + " -> N.Npg: preset, version 2, ");
  const std::size_t a =
      run.out.find("\n" + (temp_ / "loose" / "a.tpg").string() + " -> N.Npg: preset, version 3, ");
  EXPECT_TRUE(c != std::string::npos && a != std::string::npos && c < a) << run.out;
  EXPECT_TRUE(run.out.ends_with(
      "Music Files Converted: 1\nPreset Files Converted: 2\nFiles Replaced In This Run: 1\n"))
      << run.out;
  EXPECT_EQ(samples::ReadFile(dest_ / "N.Npg"), Converted(FileKind::Preset, Preset('3', 2)));
}

TEST_F(K2nConvertTest, ABareFileNameIsAFileOfTheCurrentFolder) {
  Put(source_ / "a1.tpg", Preset('3', 1));

  const Outcome run = RunConvert({"a1.tpg", "out"}, false, OutputTo::Pipe, source_);

  ASSERT_EQ(run.status, kConverted) << Describe(run);
  EXPECT_EQ(run.out,
            "a1.tpg -> N1.Npg: preset, version 3, 35344 bytes\nMusic Files Converted: 0\n"
            "Preset Files Converted: 1\n");
  EXPECT_EQ(samples::ReadFile(source_ / "out" / "N1.Npg"), Converted(FileKind::Preset, Preset('3', 1)));
}

TEST_F(K2nConvertTest, UsageErrorsEndWithStatusTwoAndWriteNothing) {
  Put(source_ / "a.tpg", Preset('3', 1));
  Put(temp_ / "notes.txt", {'h', 'i'});
  Put(temp_ / "file", {'x'});
  const std::string source = source_.string();
  const std::string dest = dest_.string();
  struct Case {
    std::vector<std::string> args;
    std::string err;  // a part of standard error
  };
  const std::vector<Case> cases{
      {{}, "missing SOURCE and DEST"},
      {{source}, "missing DEST after '" + source + "'"},
      {{"--bogus", source, dest}, "unknown option '--bogus'"},
      {{"-mx", source, dest}, "unknown option '-x'"},
      {{"--json=1", source, dest}, "option '--json' takes no argument"},
      {{"--keep-existing=yes", source, dest}, "option '--keep-existing' takes no argument"},
      {{"--bogus=1", source, dest}, "unknown option '--bogus=1'"},
      {{(temp_ / "missing").string(), dest}, "cannot find SOURCE '" + (temp_ / "missing").string() + "'"},
      {{source, (temp_ / "file").string()}, "DEST '" + (temp_ / "file").string() + "' is not a folder"},
      {{(temp_ / "notes.txt").string(), dest},
       "is neither a folder nor a preset (*.tpg) or song (*.tmr) file"},
      {{"--media", (source_ / "a.tpg").string(), dest}, "is not the root folder of a medium"},
      {{"--media", source, dest}, "cannot find DEST '" + dest + "'"},
      // A bad SOURCE after good ones: nothing is converted before the check.
      {{source, (temp_ / "missing").string(), dest}, "cannot find SOURCE"},
  };
  for (const Case& c : cases) {
    const Outcome run = RunConvert(c.args);
    SCOPED_TRACE(Describe(run));
    EXPECT_EQ(run.status, kError);
    EXPECT_TRUE(Contains(run.err, c.err)) << "expected: " << c.err;
    EXPECT_TRUE(run.err.starts_with("k2n-convert: "));
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(dest_));
  }
}

TEST_F(K2nConvertTest, HelpAndVersion) {
  const Outcome help = RunConvert({"--help"});
  EXPECT_EQ(help.status, kConverted);
  EXPECT_TRUE(help.out.starts_with("Usage: k2n-convert [OPTIONS] SOURCE... DEST\n")) << help.out;
  EXPECT_TRUE(Contains(help.out, "--dry-run") && Contains(help.out, "--media")) << help.out;
  EXPECT_EQ(help.err, "");

  const Outcome version = RunConvert({"--version"});
  EXPECT_EQ(version.status, kConverted);
  EXPECT_EQ(version.out, "k2n-convert 1.0.0.1\n");
}

TEST_F(K2nConvertTest, FilesThatFailAreReportedAndTheOthersConverted) {
  const ByteVector good = Preset('3', 1);
  Put(source_ / "good.tpg", good);
  Put(source_ / "notes.tpg", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'e', 's', 'e', 't'});
  Put(source_ / "short.tmr", ByteVector(20'000, 0x00));  // longer than a header, shorter than any song
  ASSERT_EQ(::mkfifo((source_ / "pipe.tmr").c_str(), 0600), 0);

  const Outcome run = RunConvert({source_.string(), dest_.string()});

  ASSERT_EQ(run.status, kSomeFailed) << Describe(run);
  const std::string expectedErr =
      "k2n-convert: Source Preset File is incomplete: " + (source_ / "notes.tpg").string() +
      "\n"
      "k2n-convert: Could not open Source Music File: " +
      (source_ / "pipe.tmr").string() +
      " (not a regular file)\n"
      "k2n-convert: Source Music File is incomplete: " +
      (source_ / "short.tmr").string() + "\n";
  EXPECT_EQ(run.err, expectedErr);
  EXPECT_EQ(run.out,
            "good.tpg -> Nood.Npg: preset, version 3, 35344 bytes\n"
            "Music Files Converted: 0\n"
            "Preset Files Converted: 1\n"
            "Files Not Converted: 3\n");
  EXPECT_EQ(NamesIn(dest_), std::set<std::string>{"Nood.Npg"});
}

TEST_F(K2nConvertTest, MediaAreReadFromAndWrittenToTheirTavornFolders) {
  struct Case {
    std::string what;
    // TAVORN folders of the source medium, in any case; the first (in
    // listing order) holds A.TPG, the others B.TPG.
    std::vector<std::string> sourceFolders;
    std::string sourceFile;  // a file named TAVORN in some case, "" for none
    std::string destFolder;  // the TAVORN folder of the destination medium, "" for none
    std::string destFile;    // a file named TAVORN in some case, "" for none
    std::string written;     // the folder of the destination medium that gets the output, "" for none
    int status;
    std::string err;  // standard error, with <from> and <to> for the media
  };
  const std::vector<Case> cases{
      {"both media have one", {"tavorn"}, "", "TaVoRn", "", "TaVoRn", kConverted, ""},
      {"neither medium has one", {}, "", "", "", "Tavorn", kConverted, ""},
      // A TAVORN that is not a folder is not the folder.
      {"the source has a file of that name", {}, "TAVORN", "", "", "Tavorn", kConverted, ""},
      {"the destination has a file of that name",
       {"TAVORN"},
       "",
       "",
       "tavorn",
       "",
       kError,
       "k2n-convert: cannot write to DEST '<to>': '<to>/tavorn' is not a folder\n"},
      {"the destination has a file of that name beside the folder",
       {"TAVORN"},
       "",
       "TAVORN",
       "Tavorn",
       "TAVORN",
       kConverted,
       ""},
      // Two folders of that name: the first in listing order is taken, and
      // the user is told.
      {"the source has two",
       {"TAVORN", "tavorn"},
       "",
       "",
       "",
       "Tavorn",
       kConverted,
       "k2n-convert: warning: SOURCE '<from>' holds more than one TAVORN folder: '<from>/TAVORN' is taken, "
       "not "
       "'<from>/tavorn'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder media;
    const fs::path from = media / "from";
    const fs::path to = media / "to";
    fs::create_directories(to / "other");
    const ByteVector inFolder = Preset('3', 1);
    const ByteVector atRoot = Preset('2', 2);
    Put(from / "ROOT.TPG", atRoot);
    for (const std::string& folder : c.sourceFolders) {
      Put(from / folder / (folder == c.sourceFolders.front() ? "A.TPG" : "B.TPG"), inFolder);
    }
    if (!c.sourceFile.empty()) Put(from / c.sourceFile, {'x'});
    if (!c.destFolder.empty()) fs::create_directories(to / c.destFolder);
    if (!c.destFile.empty()) Put(to / c.destFile, {'x'});
    std::set<std::string> atDest{"other"};
    if (!c.destFolder.empty()) atDest.insert(c.destFolder);
    if (!c.destFile.empty()) atDest.insert(c.destFile);

    const Outcome run = RunConvert({"--media", from.string(), to.string()});

    std::string err = c.err;
    for (const auto& [name, path] :
         {std::pair{std::string("<from>"), from}, std::pair{std::string("<to>"), to}}) {
      for (std::size_t at = 0; (at = err.find(name, at)) != std::string::npos;) {
        err.replace(at, name.size(), path.string());
      }
    }
    ASSERT_EQ(run.status, c.status) << Describe(run);
    EXPECT_EQ(run.err, err);
    if (!c.written.empty()) atDest.insert(c.written);
    EXPECT_EQ(NamesIn(to), atDest);
    if (c.written.empty()) continue;
    if (c.sourceFolders.empty()) {
      EXPECT_EQ(NamesIn(to / c.written), std::set<std::string>{"NOOT.NPG"});  // the root is the source
    } else {
      // Only the folder taken is converted; the root's file stays out.
      EXPECT_EQ(NamesIn(to / c.written), std::set<std::string>{"N.NPG"});
      EXPECT_EQ(samples::ReadFile(to / c.written / "N.NPG"), Converted(FileKind::Preset, inFolder));
    }
  }
}

TEST_F(K2nConvertTest, DryRunWritesNothingAndReportsWhatWouldBeWritten) {
  const ByteVector preset = Preset('2', 1);
  const ByteVector song = Song('4', 2);  // a song that says version 4 is read as legacy
  Put(source_ / "a.tpg", preset);
  Put(source_ / "b.tmr", song);
  fs::create_directories(temp_ / "medium");
  const std::string expectedLines =
      "a.tpg -> N.Npg: preset, version 2, 35344 bytes (dry run, not written)\n"
      "b.tmr -> N.Nmr: song, version 4 (converted as version 2), " +
      std::to_string(Converted(FileKind::Song, song).size()) +
      " bytes (dry run, not written)\n"
      "Dry run: nothing was written.\n"
      "Music Files Converted: 1\n"
      "Preset Files Converted: 1\n";
  struct Case {
    std::vector<std::string> args;
    fs::path mustStayMissing;
  };
  const std::vector<Case> cases{
      {{"--dry-run", source_.string(), dest_.string()}, dest_},
      {{"-n", "--media", source_.string(), (temp_ / "medium").string()}, temp_ / "medium" / "Tavorn"},
  };
  for (const Case& c : cases) {
    const Outcome run = RunConvert(c.args);
    SCOPED_TRACE(Describe(run));
    EXPECT_EQ(run.status, kConverted);
    EXPECT_EQ(run.out, expectedLines);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(fs::exists(c.mustStayMissing));
    EXPECT_EQ(NamesIn(source_), (std::set<std::string>{"a.tpg", "b.tmr"}));
  }
  EXPECT_TRUE(NamesIn(temp_ / "medium").empty());
}

TEST_F(K2nConvertTest, NoProgressBarWhenStandardErrorIsNotATerminal) {
  // Many more entries than a bar needs.
  constexpr int kOtherFiles = 120;
  for (int i = 0; i < kOtherFiles; ++i) Put(source_ / ("other" + std::to_string(i) + ".txt"), {'x'});
  Put(source_ / "a.tpg", Preset('3', 1));

  const Outcome run = RunConvert({source_.string(), dest_.string()});

  EXPECT_EQ(run.status, kConverted) << Describe(run);
  EXPECT_EQ(run.err, "");
}

TEST_F(K2nConvertTest, UnreadableSourceAndReadOnlyDestinationAreReported) {
  // The user nobody must reach the folders of the test.
  fs::permissions(temp_.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  Put(source_ / "a.tpg", Preset('3', 1));
  Put(source_ / "b.tmr", Song('3', 2));
  fs::create_directories(dest_);
  const fs::path locked = temp_ / "locked";
  fs::create_directories(locked);
  const fs::path writable = temp_ / "writable";
  fs::create_directories(writable);
  fs::permissions(writable, fs::perms::all);

  // A folder we may not write refuses every file: one message, with the
  // reason, ends the run.
  fs::permissions(dest_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  const Outcome readOnly = RunConvert({source_.string(), dest_.string()}, true);
  SCOPED_TRACE(Describe(readOnly));
  EXPECT_EQ(readOnly.status, kError);
  EXPECT_EQ(readOnly.err, "k2n-convert: write error: " + dest_.string() +
                              " (Permission denied)\nk2n-convert: conversion stopped early\n");
  EXPECT_EQ(readOnly.out, "Music Files Converted: 0\nPreset Files Converted: 0\n");
  EXPECT_TRUE(NamesIn(dest_).empty());

  fs::permissions(locked, fs::perms::none);
  const Outcome unreadable = RunConvert({locked.string(), writable.string()}, true);
  SCOPED_TRACE(Describe(unreadable));
  EXPECT_EQ(unreadable.status, kError);
  EXPECT_TRUE(Contains(unreadable.err, "cannot list folder: " + locked.string())) << unreadable.err;
  EXPECT_EQ(unreadable.out, "Music Files Converted: 0\nPreset Files Converted: 0\n");
}

// x.y.tpg gives N.N.tpg: a name that marks a source is written like any
// other, and replaces only an earlier conversion.
TEST_F(K2nConvertTest, NamesThatMarkSourcesAreWrittenAndReplaceOnlyEarlierConversions) {
  const ByteVector preset = Preset('2', 1);
  const ByteVector conversion = Converted(FileKind::Preset, preset);
  struct Case {
    std::string what;
    std::optional<ByteVector> there;  // at N.N.tpg in the destination before the run
    bool sameFolder;
    int status;
    std::string err;
  };
  const std::vector<Case> cases{
      {"a fresh destination", std::nullopt, false, kConverted, ""},
      {"an earlier conversion there", Converted(FileKind::Preset, Preset('3', 2)), false, kConverted, ""},
      {"a version-3 file there", Preset('3', 2), false, kSomeFailed,
       "k2n-convert: Could not open Destination Preset File: " + (dest_ / "N.N.tpg").string() +
           " (named like a source file; never replaced)\n"},
      {"the source's own folder", std::nullopt, true, kConverted, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(source_);
    fs::remove_all(dest_);
    Put(source_ / "x.y.tpg", preset);
    const fs::path dest = c.sameFolder ? source_ : dest_;
    fs::create_directories(dest);
    if (c.there) Put(dest / "N.N.tpg", *c.there);

    const Outcome run = RunConvert({source_.string(), dest.string()});

    EXPECT_EQ(run.status, c.status) << Describe(run);
    EXPECT_EQ(run.err, c.err);
    if (c.status == kConverted) {
      EXPECT_TRUE(run.out.starts_with("x.y.tpg -> N.N.tpg: preset, version 2, 35344 bytes\n")) << run.out;
    }
    EXPECT_EQ(samples::ReadFile(dest / "N.N.tpg"), c.status == kConverted ? conversion : *c.there);
    EXPECT_EQ(samples::ReadFile(source_ / "x.y.tpg"), preset);
  }
  // Once more into the same folder: N.N.tpg, now a source itself, is not
  // its own destination; x.y.tpg's conversion replaces it.
  const Outcome again = RunConvert({source_.string(), source_.string()});
  EXPECT_EQ(again.status, kSomeFailed) << Describe(again);
  EXPECT_EQ(again.err, "k2n-convert: Could not open Destination Preset File: " +
                           (source_ / "N.N.tpg").string() + " (it is the source file)\n");
  EXPECT_EQ(samples::ReadFile(source_ / "N.N.tpg"), conversion);
  EXPECT_EQ(NamesIn(source_), (std::set<std::string>{"x.y.tpg", "N.N.tpg"}));
}

// A medium mounted read-only refuses every file: the run ends at the first
// with the system's reason, once, and writes nothing.
TEST_F(K2nConvertTest, AReadOnlyMediumEndsTheRunWithOneMessage) {
  for (int i = 0; i < 20; ++i) Put(source_ / ("a" + std::to_string(i) + ".tpg"), Preset('3', 1));
  fs::create_directories(dest_);
  if (::mount("tmpfs", dest_.c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0) {
    GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << std::strerror(errno) << ")";
  }
  const Outcome run = RunConvert({source_.string(), dest_.string()});
  ::umount2(dest_.c_str(), MNT_DETACH);
  EXPECT_EQ(run.status, kError) << Describe(run);
  EXPECT_EQ(run.err, "k2n-convert: write error: " + dest_.string() +
                         " (Read-only file system)\nk2n-convert: conversion stopped early\n");
  EXPECT_EQ(run.out, "Music Files Converted: 0\nPreset Files Converted: 0\n");
}

// Under a limit of open files that cannot be raised, every file is
// converted, or the run ends with the system's reason: no source is blamed.
TEST_F(K2nConvertTest, FewFileHandlesConvertEverythingOrEndWithTheReason) {
  constexpr int kPresets = 600;
  constexpr int kSongs = 40;
  Put(source_ / "p0.tpg", Preset('2', 1));
  for (int i = 1; i < kPresets; ++i) {
    fs::create_hard_link(source_ / "p0.tpg", source_ / ("p" + std::to_string(i) + ".tpg"));
  }
  for (int i = 0; i < kSongs; ++i) Put(source_ / ("s" + std::to_string(i) + ".tmr"), Song('3', i));
  // Half of the destinations are there already and get replaced.
  for (int i = 0; i < kPresets; i += 2) Put(dest_ / ("N" + std::to_string(i) + ".Npg"), {'o', 'l', 'd'});

  const Outcome run =
      RunConvert({"-q", source_.string(), dest_.string()}, false, OutputTo::Pipe, {}, "ulimit -n 32");

  SCOPED_TRACE(Describe(run));
  EXPECT_FALSE(Contains(run.err, "Could not open")) << "a source or destination was blamed";
  if (run.status == kConverted) {
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Music Files Converted: " + std::to_string(kSongs) +
                           "\nPreset Files Converted: " + std::to_string(kPresets) + "\n");
    EXPECT_EQ(NamesIn(dest_).size(), static_cast<std::size_t>(kPresets + kSongs));
    EXPECT_EQ(samples::ReadFile(dest_ / "N0.Npg"), Converted(FileKind::Preset, Preset('2', 1)));
  } else {
    EXPECT_EQ(run.status, kError);
    EXPECT_TRUE(Contains(run.err, "(Too many open files)\nk2n-convert: conversion stopped early\n"));
  }
  RecordProperty("exit_status", run.status);
}

// The summary and the exit status: every run ends with the counts, also one
// that an error ended, and the status says whether anything was left out.
TEST_F(K2nConvertTest, TheSummaryAndExitStatusTellWhetherEveryFileWasConverted) {
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, ByteVector>> files;
    std::vector<std::string> options;
    int status;
    std::string summary;  // the end of standard output
    std::string err;      // the end of standard error
  };
  const ByteVector preset = Preset('3', 1);
  const ByteVector broken(100, 0x00);  // shorter than a header
  const std::vector<Case> cases{
      {"all converted",
       {{"a1.tpg", preset}, {"b1.tmr", Song('2', 2)}},
       {},
       kConverted,
       "Music Files Converted: 1\nPreset Files Converted: 1\n",
       ""},
      {"one of two not converted",
       {{"a1.tpg", preset}, {"a2.tpg", broken}},
       {},
       kSomeFailed,
       "Music Files Converted: 0\nPreset Files Converted: 1\nFiles Not Converted: 1\n",
       "Source Preset File is incomplete: " + (source_ / "a2.tpg").string() + "\n"},
      {"none converted",
       {{"a1.tpg", broken}, {"b1.tmr", broken}},
       {},
       kSomeFailed,
       "Music Files Converted: 0\nPreset Files Converted: 0\nFiles Not Converted: 2\n",
       "Source Music File is incomplete: " + (source_ / "b1.tmr").string() + "\n"},
      {"an error ends the run",
       {{"a1.tpg", preset}, {"abctpg", preset}, {"b1.tpg", preset}},
       {},
       kError,
       "a1.tpg -> N1.Npg: preset, version 3, 35344 bytes\nMusic Files Converted: 0\nPreset Files Converted: "
       "1\n",
       "k2n-convert: no destination name can be made from '" + (source_ / "abctpg").string() +
           "'\nk2n-convert: conversion stopped early\n"},
      {"an existing destination kept",
       {{"a1.tpg", preset}},
       {"--keep-existing"},
       kConverted,
       "a1.tpg -> N1.Npg: preset, skipped: the destination exists\nMusic Files Converted: 0\n"
       "Preset Files Converted: 0\nFiles Skipped: 1\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(source_);
    fs::remove_all(dest_);
    for (const auto& [name, bytes] : c.files) Put(source_ / name, bytes);
    if (c.status == kConverted && !c.options.empty()) Put(dest_ / "N1.Npg", {'o', 'l', 'd'});
    std::vector<std::string> args = c.options;
    args.push_back(source_.string());
    args.push_back(dest_.string());

    const Outcome run = RunConvert(args);

    EXPECT_EQ(run.status, c.status) << Describe(run);
    EXPECT_TRUE(run.out.ends_with(c.summary)) << Describe(run);
    EXPECT_TRUE(run.err.ends_with(c.err)) << Describe(run);
  }
  EXPECT_EQ(samples::ReadFile(dest_ / "N1.Npg"), (ByteVector{'o', 'l', 'd'}));  // kept
}

TEST_F(K2nConvertTest, NamesWithControlCharactersOrInvalidBytesAreShownEscaped) {
  Put(source_ / "a\nb.tpg", Preset('3', 1));
  Put(source_ / "\x1B[1A\x1B[2Kc.tpg", {'x'});  // erases the line above when printed raw
  Put(source_ / "\xFF.tmr", Song('3', 2));

  const Outcome run = RunConvert({source_.string(), dest_.string()});

  ASSERT_EQ(run.status, kSomeFailed) << Describe(run);
  EXPECT_EQ(run.out,
            "'a'$'\\n''b.tpg' -> 'N'$'\\n''b.Npg': preset, version 3, 35344 bytes\n"
            "$'\\377''.tmr' -> N.Nmr: song, version 3, " +
                std::to_string(Converted(FileKind::Song, Song('3', 2)).size()) +
                " bytes\n"
                "Music Files Converted: 1\nPreset Files Converted: 1\nFiles Not Converted: 1\n");
  EXPECT_EQ(run.err, "k2n-convert: Source Preset File is incomplete: '" + source_.string() +
                         "/'$'\\033''[1A'$'\\033''[2Kc.tpg'\n");
  EXPECT_EQ(NamesIn(dest_), (std::set<std::string>{"N\nb.Npg", "N.Nmr"}));
}

TEST_F(K2nConvertTest, QuietLeavesOnlyFailuresWarningsAndTheSummary) {
  Put(source_ / "a1.tpg", Preset('3', 1));
  Put(source_ / "a2.tpg", {'x'});
  for (int i = 0; i < 2 * cli::ProgressBar::kMinEntries; ++i)
    Put(source_ / ("other" + std::to_string(i)), {'x'});

  const Outcome run = RunConvert({"-q", source_.string(), dest_.string()});

  EXPECT_EQ(run.status, kSomeFailed);
  EXPECT_EQ(run.out, "Music Files Converted: 0\nPreset Files Converted: 1\nFiles Not Converted: 1\n");
  EXPECT_EQ(run.err,
            "k2n-convert: Source Preset File is incomplete: " + (source_ / "a2.tpg").string() + "\n");
}

// A SOURCE given twice, under two spellings or through a link, or a file
// that is also in a SOURCE folder, is converted once; two sources of one
// destination name are both converted, and the replacement is reported,
// also with --keep-existing, which keeps only what was there before the run.
TEST_F(K2nConvertTest, DuplicatesAreConvertedOnceAndReplacementsReported) {
  Put(source_ / "a1.tpg", Preset('3', 1));
  Put(source_ / "b1.tmr", Song('3', 2));
  Put(temp_ / "other" / "x1.tpg", Preset('2', 3));  // also becomes N1.Npg
  Put(temp_ / "cased" / "x1.tpG", Preset('2', 4));  // becomes N1.NpG
  fs::create_directory_symlink(source_, temp_ / "link");
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string summary;
    std::set<std::string> written;
    fs::path replacedBy;  // the source that replaced N1.Npg, if any
  };
  const std::string source = source_.string();
  const std::string other = (temp_ / "other").string();
  const std::string converted = "Music Files Converted: 1\nPreset Files Converted: 1\n";
  const std::string replaced =
      "Music Files Converted: 1\nPreset Files Converted: 2\nFiles Replaced In This Run: 1\n";
  const std::vector<Case> cases{
      {"a folder twice", {source, source_.string() + "/./", source}, converted, {"N1.Npg", "N1.Nmr"}, {}},
      {"a folder and a link to it", {source, (temp_ / "link").string()}, converted, {"N1.Npg", "N1.Nmr"}, {}},
      {"a file and its folder", {(source_ / "a1.tpg").string(), source}, converted, {"N1.Npg", "N1.Nmr"}, {}},
      {"two sources of one name",
       {source, other},
       replaced,
       {"N1.Npg", "N1.Nmr"},
       temp_ / "other" / "x1.tpg"},
      {"--keep-existing and a file this run wrote",
       {"--keep-existing", source, other},
       replaced,
       {"N1.Npg", "N1.Nmr"},
       temp_ / "other" / "x1.tpg"},
      // Here two names that differ in case are two files.
      {"names that differ only in case",
       {source, (temp_ / "cased").string()},
       "Music Files Converted: 1\nPreset Files Converted: 2\n",
       {"N1.Npg", "N1.Nmr", "N1.NpG"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dest_);
    std::vector<std::string> args = c.args;
    args.push_back(dest_.string());

    const Outcome run = RunConvert(args);

    EXPECT_EQ(run.status, kConverted) << Describe(run);
    EXPECT_TRUE(run.out.ends_with(c.summary)) << Describe(run);
    EXPECT_EQ(NamesIn(dest_), c.written);
    if (!c.replacedBy.empty()) {
      EXPECT_EQ(run.err, "k2n-convert: warning: " + (dest_ / "N1.Npg").string() + ", converted from " +
                             (source_ / "a1.tpg").string() +
                             " earlier in this run, was replaced by the conversion of " +
                             c.replacedBy.string() + "\n");
      EXPECT_EQ(samples::ReadFile(dest_ / "N1.Npg"), Converted(FileKind::Preset, Preset('2', 3)));
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
}

// --keep-existing keeps what the destination held when the run started,
// wherever the run's batches end: a file that the run itself wrote, in an
// earlier batch or the same one, is replaced with a warning.
TEST_F(K2nConvertTest, KeepExistingKeepsWhatWasThereWhenTheRunStarted) {
  // More files than a batch holds; b000.tpg, the last, shares its
  // destination with a000.tpg, the first.
  Put(source_ / "a000.tpg", Preset('3', 1));
  for (std::size_t i = 1; i < kBatchFiles; ++i) {
    const std::string number = std::to_string(1000 + i).substr(1);
    fs::create_hard_link(source_ / "a000.tpg", source_ / ("a" + number + ".tpg"));
  }
  Put(source_ / "b000.tpg", Preset('2', 2));
  Put(source_ / "c1.tpg", Preset('2', 3));
  Put(temp_ / "more" / "a000.tpg", Preset('3', 4));  // another run of the command, same name again
  Put(dest_ / "N1.Npg", {'o', 'l', 'd'});            // c1.tpg's destination

  const Outcome run =
      RunConvert({"-q", "--keep-existing", source_.string(), (temp_ / "more").string(), dest_.string()});

  ASSERT_EQ(run.status, kConverted) << Describe(run);
  const std::string files = std::to_string(kBatchFiles + 2);
  EXPECT_EQ(run.out, "Music Files Converted: 0\nPreset Files Converted: " + files +
                         "\nFiles Skipped: 1\nFiles Replaced In This Run: 2\n");
  EXPECT_EQ(run.err,
            "k2n-convert: warning: " + (dest_ / "N000.Npg").string() + ", converted from " +
                (source_ / "a000.tpg").string() + " earlier in this run, was replaced by the conversion of " +
                (source_ / "b000.tpg").string() + "\nk2n-convert: warning: " + (dest_ / "N000.Npg").string() +
                ", converted from " + (source_ / "b000.tpg").string() +
                " earlier in this run, was replaced by the conversion of " +
                (temp_ / "more" / "a000.tpg").string() + "\n");
  EXPECT_EQ(samples::ReadFile(dest_ / "N000.Npg"), Converted(FileKind::Preset, Preset('3', 4)));
  EXPECT_EQ(samples::ReadFile(dest_ / "N1.Npg"), (ByteVector{'o', 'l', 'd'}));
}

// The same folder reached through a bind mount is the same folder.
TEST_F(K2nConvertTest, AFolderReachedThroughABindMountIsConvertedOnce) {
  Put(source_ / "a1.tpg", Preset('3', 1));
  samples::TestMount bound;
  if (const std::string why = bound.Bind(source_, temp_ / "bound"); !why.empty()) GTEST_SKIP() << why;

  const Outcome run = RunConvert({source_.string(), (temp_ / "bound").string(), dest_.string()});

  EXPECT_EQ(run.status, kConverted) << Describe(run);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.ends_with("Music Files Converted: 0\nPreset Files Converted: 1\n")) << run.out;
}

// On a medium that takes names differing only in case for one name, two
// sources of such names are one destination: the replacement is reported
// as for one name, whether both fall in one batch or not.
TEST_F(K2nConvertTest, NamesThatDifferInCaseAreOneFileWhereTheMediumIgnoresCase) {
  samples::TestMount stick;
  const fs::path medium = temp_ / "stick";
  if (const std::string why = stick.ExFat(temp_ / "stick.img", medium); !why.empty()) GTEST_SKIP() << why;
  Put(source_ / "a1.tpg", Preset('3', 1));
  Put(source_ / "b1.tpG", Preset('2', 2));  // N1.NpG: N1.Npg on this medium
  Put(temp_ / "later" / "c1.TPG", Preset('2', 3));
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::vector<std::pair<fs::path, fs::path>> replacements;  // (earlier, later) sources
    std::string summary;
    ByteVector last;
  };
  const std::vector<Case> cases{
      {"one batch",
       {source_.string()},
       {{source_ / "a1.tpg", source_ / "b1.tpG"}},
       "Music Files Converted: 0\nPreset Files Converted: 2\nFiles Replaced In This Run: 1\n",
       Converted(FileKind::Preset, Preset('2', 2))},
      {"one batch, read back",
       {"--verify", source_.string()},
       {{source_ / "a1.tpg", source_ / "b1.tpG"}},
       "Music Files Converted: 0\nPreset Files Converted: 2\nFiles Replaced In This Run: 1\n"
       "Files Verified: 1\nFiles Not Verified: 0\n",
       Converted(FileKind::Preset, Preset('2', 2))},
      {"two runs, with --keep-existing",
       {"--keep-existing", source_.string(), (temp_ / "later").string()},
       {{source_ / "a1.tpg", source_ / "b1.tpG"}, {source_ / "b1.tpG", temp_ / "later" / "c1.TPG"}},
       "Music Files Converted: 0\nPreset Files Converted: 3\nFiles Replaced In This Run: 2\n",
       Converted(FileKind::Preset, Preset('2', 3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dest = medium / "dest";
    fs::remove_all(dest);
    std::vector<std::string> args = c.args;
    args.push_back(dest.string());

    const Outcome run = RunConvert(args);

    EXPECT_EQ(run.status, kConverted) << Describe(run);
    EXPECT_TRUE(run.out.ends_with(c.summary)) << Describe(run);
    std::string err;
    for (const auto& [earlier, later] : c.replacements) {
      err += "k2n-convert: warning: " + (dest / MakeDestinationName(later.filename().string())).string() +
             ", converted from " + earlier.string() +
             " earlier in this run, was replaced by the conversion of " + later.string() + "\n";
    }
    // Only the file as last written is read back, once, through the
    // driver's cache.
    if (c.args.front() == "--verify") {
      err += "k2n-convert: warning: the files in " + dest.string() +
             " cannot be read past the system's cache on this medium; they are compared as the system holds "
             "them\n";
    }
    EXPECT_EQ(run.err, err);
    // Read under the name the medium lists: the FUSE layer may still hold
    // the earlier file under another spelling.
    const std::set<std::string> names = NamesIn(dest);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(samples::ReadFile(dest / *names.begin()), c.last);
  }
}

// --json: every line of standard output is one JSON object.
std::vector<nlohmann::json> ParseLines(const std::string& out) {
  std::vector<nlohmann::json> objects;
  std::size_t at = 0;
  for (std::size_t end = out.find('\n'); end != std::string::npos; at = end + 1, end = out.find('\n', at)) {
    objects.push_back(nlohmann::json::parse(out.substr(at, end - at)));
  }
  EXPECT_EQ(at, out.size()) << "output ends without a newline";
  return objects;
}

TEST_F(K2nConvertTest, JsonGivesAnObjectPerFileAndOneForTheSummary) {
  const ByteVector song = Song('2', 2);
  Put(source_ / "a\n1.tpg", Preset('3', 1));
  Put(source_ / "b1.tmr", song);
  Put(source_ / "c2.tpg", {'x'});
  Put(source_ / "d1.tpg", Preset('3', 4));
  Put(dest_ / "N1.Npg", {'o', 'l', 'd'});  // d1.tpg's destination: kept

  const Outcome run = RunConvert({"--json", "--keep-existing", source_.string(), dest_.string()});

  ASSERT_EQ(run.status, kSomeFailed) << Describe(run);
  const std::vector<nlohmann::json> lines = ParseLines(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  const auto file = [&](const std::string& status, const std::string& kind, const std::string& source,
                        const std::string& dest, nlohmann::json version, nlohmann::json readAs,
                        nlohmann::json bytes, nlohmann::json message, nlohmann::json reason) {
    return nlohmann::json{{"type", "file"},
                          {"status", status},
                          {"kind", kind},
                          {"source", (source_ / source).string()},
                          {"destination", (dest_ / dest).string()},
                          {"version", version},
                          {"read_as", readAs},
                          {"bytes", bytes},
                          {"message", message},
                          {"reason", reason},
                          {"replaces", nullptr}};
  };
  EXPECT_EQ(lines[0], file("converted", "preset", "a\n1.tpg", "N\n1.Npg", "3", "3", 35344, nullptr, nullptr));
  EXPECT_EQ(lines[1], file("converted", "song", "b1.tmr", "N1.Nmr", "2", "2",
                           Converted(FileKind::Song, song).size(), nullptr, nullptr));
  EXPECT_EQ(lines[2], file("failed", "preset", "c2.tpg", "N2.Npg", nullptr, nullptr, nullptr,
                           "Source Preset File is incomplete", nullptr));
  EXPECT_EQ(lines[3],
            file("skipped", "preset", "d1.tpg", "N1.Npg", nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(lines[4], (nlohmann::json{{"type", "summary"},
                                      {"songs", 1},
                                      {"presets", 1},
                                      {"failed", 1},
                                      {"skipped", 1},
                                      {"replaced", 0},
                                      {"dry_run", false},
                                      {"complete", true},
                                      {"stopped", false},
                                      {"error", nullptr},
                                      {"exit_status", kSomeFailed}}));
  // The failure is also told on standard error, for a person watching.
  EXPECT_EQ(run.err,
            "k2n-convert: Source Preset File is incomplete: " + (source_ / "c2.tpg").string() + "\n");
}

TEST_F(K2nConvertTest, JsonOfARunThatAnErrorEndedAndOfADryRun) {
  Put(source_ / "a1.tpg", Preset('3', 1));
  Put(source_ / "abctpg", Preset('3', 2));
  struct Case {
    std::vector<std::string> options;
    int status;
    std::vector<std::string> statuses;  // of the file objects, then "summary"
    nlohmann::json error;
  };
  const std::vector<Case> cases{
      {{"--json"},
       kError,
       {"converted", "summary"},
       "no destination name can be made from '" + (source_ / "abctpg").string() + "'"},
      {{"--json", "--quiet"},
       kError,
       {"summary"},
       "no destination name can be made from '" + (source_ / "abctpg").string() + "'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back(source_.string());
    args.push_back(dest_.string());
    const Outcome run = RunConvert(args);
    SCOPED_TRACE(Describe(run));
    EXPECT_EQ(run.status, c.status);
    const std::vector<nlohmann::json> lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), c.statuses.size());
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i]["status"], c.statuses[i]);
    const nlohmann::json& summary = lines.back();
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["presets"], 1);
    EXPECT_EQ(summary["complete"], false);
    EXPECT_EQ(summary["error"], c.error);
    EXPECT_EQ(summary["exit_status"], c.status);
  }

  fs::remove(source_ / "abctpg");
  const Outcome dry = RunConvert({"--json", "-n", source_.string(), (temp_ / "none").string()});
  const std::vector<nlohmann::json> lines = ParseLines(dry.out);
  ASSERT_EQ(lines.size(), 2u) << Describe(dry);
  EXPECT_EQ(lines[0]["status"], "dry-run");
  EXPECT_EQ(lines[0]["bytes"], 35344);
  EXPECT_EQ(lines[1]["dry_run"], true);
  EXPECT_EQ(lines[1]["exit_status"], kConverted);
  EXPECT_FALSE(fs::exists(temp_ / "none"));
}

// Standard output that cannot be written ends the run; standard error says
// so, whether the run was stopped, and where it stood.
TEST_F(K2nConvertTest, AReportThatCannotBeWrittenEndsTheRunWithStatusTwo) {
  // Few files: their lines wait in the buffer until the summary. Many:
  // their lines fail long before the run's end.
  Put(source_ / "few" / "a1.tpg", Preset('3', 1));
  Put(source_ / "few" / "a2.tpg", Preset('3', 1));
  Put(source_ / "many" / "a0.tpg", Preset('3', 1));
  constexpr int kMany = 500;
  for (int i = 1; i < kMany; ++i) {
    fs::create_hard_link(source_ / "many" / "a0.tpg", source_ / "many" / ("a" + std::to_string(i) + ".tpg"));
  }
  struct Case {
    OutputTo output;
    std::string reason;
  };
  const std::vector<Case> cases{
      {OutputTo::DevFull, "No space left on device"},
      {OutputTo::ClosedPipe, "Broken pipe"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
      std::vector<std::string> args = options;
      args.push_back((source_ / "few").string());
      args.push_back(dest_.string());
      const Outcome few = RunConvert(args, false, c.output);
      SCOPED_TRACE(Describe(few));
      EXPECT_EQ(few.status, kError);
      EXPECT_EQ(few.err, "k2n-convert: cannot write the summary to standard output (" + c.reason +
                             ")\nk2n-convert: conversion complete: 0 music and 2 preset files converted\n");

      args.insert(args.begin(), "--dry-run");
      args[args.size() - 2] = (source_ / "many").string();
      const Outcome many = RunConvert(args, false, c.output);
      SCOPED_TRACE(Describe(many));
      EXPECT_EQ(many.status, kError);
      EXPECT_TRUE(many.err.starts_with("k2n-convert: cannot write the report to standard output (" +
                                       c.reason +
                                       ")\nk2n-convert: conversion stopped early, as its report could not be "
                                       "written: 0 music and "));
      EXPECT_TRUE(many.err.ends_with(" preset files converted in memory\n"));
    }
  }
  const Outcome version = RunConvert({"--version"}, false, OutputTo::DevFull);
  EXPECT_EQ(version.status, kError);
}

// A SOURCE with nothing to convert writes nothing, not even DEST; one that
// holds a medium's TAVORN folder was most likely meant with --media.
TEST_F(K2nConvertTest, NothingToConvertCreatesNoDestAndATavornFolderSuggestsMedia) {
  Put(source_ / "README.TXT", {'h', 'i'});
  const fs::path medium = temp_ / "My Organ";
  Put(medium / "tavorn" / "A1.TPG", Preset('3', 1));
  Put(medium / "notes.txt", {'h', 'i'});

  const Outcome empty = RunConvert({source_.string(), dest_.string()});
  EXPECT_EQ(empty.status, kConverted) << Describe(empty);
  EXPECT_EQ(empty.out, "Music Files Converted: 0\nPreset Files Converted: 0\n");
  EXPECT_FALSE(fs::exists(dest_));

  // Into a DEST that is there, a run with nothing to convert still removes
  // what a run ended by force left behind.
  const fs::path leftover = dest_ / ".k2n-0123456789abcdef.tmp";
  Put(leftover, {'x'});
  const Outcome sweep = RunConvert({source_.string(), dest_.string()});
  EXPECT_EQ(sweep.status, kConverted) << Describe(sweep);
  EXPECT_FALSE(fs::exists(leftover));
  fs::remove_all(dest_);

  const Outcome mistaken = RunConvert({medium.string(), dest_.string()});
  EXPECT_EQ(mistaken.status, kError) << Describe(mistaken);
  EXPECT_EQ(mistaken.err,
            "k2n-convert: SOURCE '" + medium.string() +
                "' holds no preset (*.tpg) or song (*.tmr) files, but a TAVORN folder: to convert "
                "the files of a medium, give its root folder with --media (-m)\n");
  EXPECT_EQ(mistaken.out, "");
  EXPECT_FALSE(fs::exists(dest_));

  fs::create_directories(dest_);  // a medium's root
  const Outcome meant = RunConvert({"--media", medium.string(), dest_.string()});
  EXPECT_EQ(meant.status, kConverted) << Describe(meant);
  EXPECT_EQ(NamesIn(dest_ / "Tavorn"), std::set<std::string>{"N1.NPG"});
}

// DEST is always a folder; one that does not exist yet and is named like a
// file gets a warning, as the user may have thought of `cp`.
TEST_F(K2nConvertTest, ADestNamedLikeAFileIsCreatedAsAFolderWithAWarning) {
  Put(source_ / "SONG1.TMR", Song('3', 1));
  struct Case {
    std::string dest;
    std::vector<std::string> options;
    std::string warning;  // "" for none
  };
  const std::vector<Case> cases{
      {"NEW.NMR", {}, "it is created as a folder"},
      {"new.npg", {"-n"}, "it would be created as a folder"},
      {"copy.Tmr", {}, "it is created as a folder"},
      {"songs.d", {}, ""},
      {"NMR", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    std::vector<std::string> args = c.options;
    args.push_back((source_ / "SONG1.TMR").string());
    const fs::path dest = temp_ / c.dest;
    args.push_back(dest.string());

    const Outcome run = RunConvert(args);

    EXPECT_EQ(run.status, kConverted) << Describe(run);
    EXPECT_EQ(run.err, c.warning.empty()
                           ? ""
                           : "k2n-convert: warning: DEST '" + dest.string() + "' is named like a file; " +
                                 c.warning + " and the converted files are written into it\n");
    if (c.options.empty()) {
      EXPECT_EQ(NamesIn(dest), std::set<std::string>{"NONG1.NMR"});
    }
  }
  // An existing folder of such a name is what the user chose.
  const Outcome again = RunConvert({(source_ / "SONG1.TMR").string(), (temp_ / "NEW.NMR").string()});
  EXPECT_EQ(again.err, "");
}

// A dry run refuses a DEST that cannot be created for the reason the real
// run gives.
TEST_F(K2nConvertTest, ADryRunGivesTheReasonTheRealRunGives) {
  fs::permissions(temp_.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(source_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  Put(source_ / "a1.tpg", Preset('3', 1));
  fs::permissions(source_ / "a1.tpg", fs::perms::owner_all | fs::perms::others_read);
  Put(temp_ / "file", {'x'});
  fs::create_directories(temp_ / "open");
  fs::permissions(temp_ / "open", fs::perms::all);
  fs::create_directories(temp_ / "readonly");
  fs::permissions(temp_ / "readonly", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
  struct Case {
    fs::path dest;
    std::string reason;
  };
  const std::vector<Case> cases{
      {temp_ / "file" / "out", "Not a directory"},
      {temp_ / "open" / "missing" / "out", ""},  // created: no reason
      {temp_ / "readonly" / "out", "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest.string());
    const Outcome dry = RunConvert({"-n", source_.string(), c.dest.string()}, true);
    const Outcome real = RunConvert({source_.string(), c.dest.string()}, true);
    EXPECT_EQ(dry.status, real.status) << Describe(dry) << Describe(real);
    EXPECT_EQ(dry.err, real.err);
    if (c.reason.empty()) {
      EXPECT_EQ(real.status, kConverted);
    } else {
      EXPECT_EQ(real.err, "k2n-convert: cannot create DEST '" + c.dest.string() + "': " + c.reason + "\n");
    }
  }
}

// The text a terminal received, cut into the bar's draws: each is what
// stands between two carriage returns, without the erase sequence.
std::vector<std::string> BarDraws(const std::string& text) {
  std::vector<std::string> draws;
  std::size_t at = 0;
  while ((at = text.find('\r', at)) != std::string::npos) {
    ++at;
    std::string draw = text.substr(at, text.find('\r', at) - at);
    if (draw.ends_with("\033[K")) draw.resize(draw.size() - 3);
    if (!draw.empty()) draws.push_back(draw);
  }
  return draws;
}

// k2n-convert with standard error on a real pseudo-terminal of 30 columns
// and standard output on a small pipe that the test reads only once it has
// made the terminal wider: the bar is drawn at both widths.
TEST_F(K2nConvertTest, TheProgressBarFitsARealTerminalAndFollowsItsWidth) {
  constexpr int kFiles = 300;  // far more report lines than the pipe holds
  Put(source_ / "a0.tpg", Preset('3', 1));
  for (int i = 1; i < kFiles; ++i) {
    fs::create_hard_link(source_ / "a0.tpg", source_ / ("a" + std::to_string(i) + ".tpg"));
  }
  struct Case {
    std::string term;
    bool bar;
  };
  for (const Case& c : {Case{"xterm", true}, Case{"dumb", false}}) {
    SCOPED_TRACE("TERM=" + c.term);
    constexpr unsigned short kNarrow = 30;
    constexpr unsigned short kWide = 70;
    constexpr unsigned short kRows = 24;
    winsize size{kRows, kNarrow, 0, 0};
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    std::array<int, 2> out{};
    ASSERT_EQ(::pipe2(out.data(), O_CLOEXEC), 0);
    constexpr int kSmallPipe = 4096;
    ::fcntl(out[1], F_SETPIPE_SZ, kSmallPipe);
    std::string binary = K2N_CONVERT_BINARY;
    std::string dryRun = "--dry-run";
    std::string source = source_.string();
    std::string dest = dest_.string();
    std::array<char*, 5> argv{binary.data(), dryRun.data(), source.data(), dest.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(slave, STDERR_FILENO);
      ::setenv("TERM", c.term.c_str(), 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(slave);
    ::close(out[1]);

    std::string screen;
    std::string report;
    const auto readInto = [](int fd, std::string& text) {
      std::array<char, 4096> buffer{};
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n > 0) text.append(buffer.data(), static_cast<std::size_t>(n));
      return n > 0;  // a pseudo-terminal answers EIO once the other side is closed
    };
    std::size_t resizedAt = 0;
    if (c.bar) {
      // Until the first whole draw; the report pipe fills meanwhile and
      // holds the run back.
      while (BarDraws(screen).empty() || !screen.ends_with("\033[K")) {
        if (!readInto(master, screen)) break;
      }
      resizedAt = screen.size();
      size.ws_col = kWide;
      ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
    }
    std::array<pollfd, 2> fds{pollfd{master, POLLIN, 0}, pollfd{out[0], POLLIN, 0}};
    for (int open = 2; open > 0;) {
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        if (!readInto(fds[i].fd, i == 0 ? screen : report)) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kConverted) << screen;
    EXPECT_TRUE(report.ends_with("Preset Files Converted: " + std::to_string(kFiles) + "\n"));
    if (!c.bar) {
      EXPECT_EQ(screen, "");
      continue;
    }
    EXPECT_EQ(screen.find('\n'), std::string::npos);  // the bar never leaves its line
    EXPECT_TRUE(screen.ends_with("\r\033[K"));        // and is gone at the end
    const std::vector<std::string> before = BarDraws(screen.substr(0, resizedAt));
    const std::vector<std::string> after = BarDraws(screen.substr(resizedAt));
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    EXPECT_LT(before.size() + after.size(), static_cast<std::size_t>(kFiles));  // not a draw per file
    for (const std::string& draw : before) EXPECT_LT(draw.size(), kNarrow) << draw;
    for (const std::string& draw : after) EXPECT_LT(draw.size(), kWide) << draw;
    EXPECT_EQ(after.back().size(), kWide - 1u) << after.back();
    EXPECT_TRUE(after.back().ends_with(" of " + std::to_string(kFiles) + " entries")) << after.back();
  }
}

// Reading back from the medium. The byte changed lies in the image behind
// a mounted medium, where the system's cache of the file does not see it.
class ReadBack : public K2nConvertTest {
 protected:
  // Changes the byte at `at` of a converted file where it lies in the
  // image, found by the bytes from there on (once in the image).
  static void ChangeInImage(const fs::path& image, const ByteVector& file, std::size_t at) {
    constexpr std::size_t kFound = 64;
    const ByteVector disk = samples::ReadFile(image);
    const auto from = file.begin() + static_cast<std::ptrdiff_t>(at);
    const auto found = std::search(disk.begin(), disk.end(), from, from + kFound);
    ASSERT_NE(found, disk.end());
    ASSERT_EQ(std::search(found + 1, disk.end(), from, from + kFound), disk.end());
    const Byte changed = static_cast<Byte>(*found ^ 0xFF);
    const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, &changed, 1, found - disk.begin()), 1);
    ::close(fd);
  }

  // Converts with --verify onto `medium`, changes one byte of one file in
  // `image` and checks the medium: exactly that file differs, there.
  // `passesCache`: the medium is read past the system's cache, which still
  // holds the file as written; else the command says it cannot be, and
  // `flush` puts the change where the driver reads it.
  void FindsTheChangedByte(const fs::path& image, const fs::path& medium, bool passesCache,
                           const std::function<void()>& flush = {}) {
    // A long version-3 song: its stream is copied inside the system unless
    // it is to be verified.
    constexpr std::size_t kLongStream = 3 * 1024 * 1024;
    constexpr std::size_t kAt = 2'000'001;
    Put(source_ / "a1.tpg", Preset('2', 1));
    Put(source_ / "s1.tmr", samples::MakeSong('3', 2, kLongStream));
    Put(source_ / "s2.tmr", Song('2', 3));
    const fs::path dest = medium / "out";

    const Outcome verified = RunConvert({"--verify", source_.string(), dest.string()});

    EXPECT_EQ(verified.status, kConverted) << Describe(verified);
    EXPECT_TRUE(verified.out.ends_with("Files Verified: 3\nFiles Not Verified: 0\n")) << Describe(verified);
    const std::string warning = "k2n-convert: warning: the files in " + dest.string() +
                                " cannot be read past the system's cache on this medium; they are compared "
                                "as the system holds them\n";
    EXPECT_EQ(verified.err, passesCache ? "" : warning);

    const ByteVector written = samples::ReadFile(dest / "N1.Nmr");  // in the cache now
    ChangeInImage(image, written, kAt);
    if (flush) flush();
    // A read through the cache would not see the change.
    if (passesCache) {
      EXPECT_EQ(samples::ReadFile(dest / "N1.Nmr"), written);
    }
    const Outcome checked = RunConvert({"--check", "--json", source_.string(), dest.string()});

    EXPECT_EQ(checked.status, kSomeFailed) << Describe(checked);
    std::map<std::string, std::pair<std::string, nlohmann::json>> files;
    for (const nlohmann::json& line : ParseLines(checked.out)) {
      if (line["type"] == "check") files[line["destination"]] = {line["status"], line["byte"]};
    }
    const std::map<std::string, std::pair<std::string, nlohmann::json>> expected{
        {(dest / "N1.Npg").string(), {"identical", nullptr}},
        {(dest / "N1.Nmr").string(), {"different", kAt}},
        {(dest / "N2.Nmr").string(), {"identical", nullptr}},
    };
    EXPECT_EQ(files, expected) << Describe(checked);
  }
};

TEST_F(ReadBack, Ext4OnALoopDeviceIsReadPastTheCache) {
  samples::TestMount mount;
  const fs::path image = temp_ / "ext4.img";
  const fs::path medium = temp_ / "ext4";
  if (const std::string why = mount.Ext4(image, medium); !why.empty()) GTEST_SKIP() << why;
  FindsTheChangedByte(image, medium, true);
}

// The FUSE driver reads its device through the device's cache, which no
// user program passes: the command says so, and sees the change once the
// device's cache is gone (as after the stick was pulled and put back).
TEST_F(ReadBack, ExFatOverFuseSaysItReadsThroughTheDriversCache) {
  samples::TestMount mount;
  const fs::path image = temp_ / "exfat.img";
  const fs::path medium = temp_ / "exfat";
  if (const std::string why = mount.ExFat(image, medium); !why.empty()) GTEST_SKIP() << why;
  FindsTheChangedByte(image, medium, false,
                      [&] { ASSERT_EQ(std::system(("blockdev --flushbufs " + mount.Loop()).c_str()), 0); });
}

// --check without a medium of its own: what DEST lacks, what it holds
// besides, and a DEST that a dry run left empty.
TEST_F(K2nConvertTest, CheckTellsMissingExtraAndIdenticalFiles) {
  Put(source_ / "a1.tpg", Preset('2', 1));
  Put(source_ / "s2.tmr", Song('3', 2));
  ASSERT_EQ(RunConvert({source_.string(), dest_.string()}).status, kConverted);
  const std::string identical = "a1.tpg -> N1.Npg: identical\ns2.tmr -> N2.Nmr: identical\n";
  struct Case {
    std::string what;
    std::function<fs::path()> prepare;  // answers DEST
    std::string out;
    int status;
  };
  const std::vector<Case> cases{
      {"as written", [&] { return dest_; },
       identical + "Files Identical: 2\nFiles Different: 0\nFiles Missing: 0\nFiles Extra: 0\n", kConverted},
      {"one missing, others besides",
       [&] {
         fs::remove(dest_ / "N1.Npg");
         Put(dest_ / "N9.Npg", Preset('3', 9));
         Put(dest_ / "notes.txt", {'n'});
         fs::create_directories(dest_ / "Backup");
         return dest_;
       },
       "a1.tpg -> N1.Npg: missing\ns2.tmr -> N2.Nmr: identical\n"
       "N9.Npg: extra (no SOURCE converts to it)\nnotes.txt: extra (no SOURCE converts to it)\n"
       "Files Identical: 1\nFiles Different: 0\nFiles Missing: 1\nFiles Extra: 2\n",
       kSomeFailed},
      {"written with --dry-run",
       [&] {
         const fs::path dry = temp_ / "dry";
         EXPECT_EQ(RunConvert({"--dry-run", source_.string(), dry.string()}).status, kConverted);
         return dry;
       },
       "a1.tpg -> N1.Npg: missing\ns2.tmr -> N2.Nmr: missing\n"
       "Files Identical: 0\nFiles Different: 0\nFiles Missing: 2\nFiles Extra: 0\n",
       kSomeFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dest = c.prepare();

    const Outcome run = RunConvert({"--check", source_.string(), dest.string()});

    EXPECT_EQ(run.status, c.status) << Describe(run);
    EXPECT_EQ(run.out, c.out);
    EXPECT_FALSE(Contains(run.err, "Verification")) << run.err;
  }
  EXPECT_FALSE(fs::exists(temp_ / "dry"));  // a check writes nothing
}

}  // namespace
}  // namespace k2n::test
