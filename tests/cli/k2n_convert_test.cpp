// k2n-convert as a user runs it: a real process on real folders, its
// standard output, standard error and exit status.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "test_folders.h"

namespace k2n::clitest {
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

// Runs k2n-convert with `args`. `unprivileged`: as the user nobody when the
// tests run as root, for whom no permission bit counts.
Outcome RunConvert(const std::vector<std::string>& args, bool unprivileged = false) {
  std::vector<std::string> argv{K2N_CONVERT_BINARY};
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
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    if (dropRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(kExecFailed);
    }
    ::execv(argp[0], argp.data());
    ::_exit(kExecFailed);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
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

  ASSERT_EQ(run.status, kConverted) << Describe(run);
  EXPECT_TRUE(run.out.starts_with("b.tmr -> N.Nmr: song, version 3, ")) << run.out;
  const std::size_t c = run.out.find("\nc.tpg -> N.Npg: preset, version 2, ");
  const std::size_t a = run.out.find("\na.tpg -> N.Npg: preset, version 3, ");
  EXPECT_TRUE(c != std::string::npos && a != std::string::npos && c < a) << run.out;
  EXPECT_TRUE(run.out.ends_with("Music Files Converted: 1\nPreset Files Converted: 2\n")) << run.out;
  EXPECT_EQ(samples::ReadFile(dest_ / "N.Npg"), Converted(FileKind::Preset, Preset('3', 2)));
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
      "\n"
      "k2n-convert: Source Music File is incomplete: " +
      (source_ / "short.tmr").string() + "\n";
  EXPECT_EQ(run.err, expectedErr);
  EXPECT_EQ(run.out,
            "good.tpg -> Nood.Npg: preset, version 3, 35344 bytes\n"
            "Music Files Converted: 0\n"
            "Preset Files Converted: 1\n");
  EXPECT_EQ(NamesIn(dest_), std::set<std::string>{"Nood.Npg"});
}

TEST_F(K2nConvertTest, AnEntryWithoutDestinationNameStopsTheRun) {
  Put(source_ / "a.tpg", Preset('3', 1));
  Put(source_ / "abctpg", Preset('3', 2));
  Put(source_ / "b.tpg", Preset('3', 3));

  const Outcome run = RunConvert({source_.string(), dest_.string()});

  ASSERT_EQ(run.status, kError) << Describe(run);
  EXPECT_EQ(run.out, "a.tpg -> N.Npg: preset, version 3, 35344 bytes\n");  // no counts
  EXPECT_TRUE(Contains(run.err, (source_ / "abctpg").string())) << run.err;
  EXPECT_TRUE(Contains(run.err, "stopped early")) << run.err;
  EXPECT_EQ(samples::ReadFile(dest_ / "N.Npg"), Converted(FileKind::Preset, Preset('3', 1)));
}

TEST_F(K2nConvertTest, MediaAreReadFromAndWrittenToTheirTavornFolders) {
  struct Case {
    std::string what;
    std::string sourceFolder;  // the TAVORN folder of the source medium, "" for none
    std::string destFolder;    // the TAVORN folder of the destination medium, "" for none
    std::string written;       // the folder of the destination medium that gets the output
  };
  const std::vector<Case> cases{
      {"both media have one", "tavorn", "TaVoRn", "TaVoRn"},
      {"neither medium has one", "", "", "Tavorn"},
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
    if (!c.sourceFolder.empty()) Put(from / c.sourceFolder / "A.TPG", inFolder);
    if (!c.destFolder.empty()) fs::create_directories(to / c.destFolder);

    const Outcome run = RunConvert({"--media", from.string(), to.string()});

    ASSERT_EQ(run.status, kConverted) << Describe(run);
    EXPECT_EQ(NamesIn(to), (std::set<std::string>{"other", c.written}));
    if (c.sourceFolder.empty()) {
      EXPECT_EQ(NamesIn(to / c.written), std::set<std::string>{"NOOT.NPG"});  // the root is the source
    } else {
      EXPECT_EQ(NamesIn(to / c.written), std::set<std::string>{"N.NPG"});  // the root's file stays out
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

  fs::permissions(dest_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  const Outcome readOnly = RunConvert({source_.string(), dest_.string()}, true);
  SCOPED_TRACE(Describe(readOnly));
  EXPECT_EQ(readOnly.status, kSomeFailed);
  EXPECT_EQ(readOnly.err,
            "k2n-convert: Could not open Destination Preset File: " + (dest_ / "N.Npg").string() +
                "\nk2n-convert: Could not open Destination Music File: " + (dest_ / "N.Nmr").string() + "\n");
  EXPECT_TRUE(readOnly.out.ends_with("Music Files Converted: 0\nPreset Files Converted: 0\n"));
  EXPECT_TRUE(NamesIn(dest_).empty());

  fs::permissions(locked, fs::perms::none);
  const Outcome unreadable = RunConvert({locked.string(), writable.string()}, true);
  SCOPED_TRACE(Describe(unreadable));
  EXPECT_EQ(unreadable.status, kError);
  EXPECT_TRUE(Contains(unreadable.err, "cannot list folder: " + locked.string())) << unreadable.err;
  EXPECT_EQ(unreadable.out, "");
}

}  // namespace
}  // namespace k2n::clitest
