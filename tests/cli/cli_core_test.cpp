// The parts of k2n-convert that are not a process: argument parsing, the
// media folders, and the console report with its progress bar.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console_report.h"
#include "media.h"
#include "options.h"
#include "test_folders.h"

namespace k2n::clitest {
namespace {

using namespace k2n::cli;

ParsedCommand Parse(const std::vector<std::string_view>& args) {
  return ParseArguments(args);
}

TEST(ParseArguments, OptionsOperandsAndTheirEnd) {
  struct Case {
    std::vector<std::string_view> args;
    bool media;
    bool dryRun;
    std::vector<fs::path> sources;
    fs::path dest;
  };
  const std::vector<Case> cases{
      {{"a", "b"}, false, false, {"a"}, "b"},
      {{"--media", "a", "b", "c", "--dry-run"}, true, true, {"a", "b"}, "c"},
      {{"-mn", "a", "b"}, true, true, {"a"}, "b"},
      {{"-n", "--", "--media", "-"}, false, true, {"--media"}, "-"},
      {{"-", "b"}, false, false, {"-"}, "b"},
  };
  for (const Case& c : cases) {
    const ParsedCommand parsed = Parse(c.args);
    ASSERT_TRUE(std::holds_alternative<ConvertOptions>(parsed)) << c.args.front();
    const auto& options = std::get<ConvertOptions>(parsed);
    EXPECT_EQ(options.media, c.media);
    EXPECT_EQ(options.dryRun, c.dryRun);
    EXPECT_EQ(options.sources, c.sources);
    EXPECT_EQ(options.dest, c.dest);
  }
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(Parse({"a", "-h", "b"})));
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(Parse({"--version", "--bogus"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(Parse({"--", "--help"})));  // one operand only
  EXPECT_TRUE(std::holds_alternative<UsageError>(Parse({"--dry", "a", "b"})));
}

TEST(MediaFolders, TheInstrumentFolderIsFoundWithoutRegardToCase) {
  TempFolder medium;
  samples::WriteFile(medium / "TAVORN", {'x'});  // a file of that name is not the folder
  EXPECT_EQ(FindInstrumentFolder(medium.Path()), std::nullopt);
  EXPECT_EQ(MediaSourceFolder(medium.Path()), medium.Path());

  EXPECT_EQ(MediaDestFolder(medium.Path(), false), medium / "Tavorn");
  EXPECT_FALSE(fs::exists(medium / "Tavorn"));
  EXPECT_EQ(MediaDestFolder(medium.Path(), true), medium / "Tavorn");
  EXPECT_TRUE(fs::is_directory(medium / "Tavorn"));

  fs::create_directories(medium / "tavorn");  // two folders match: the first in listing order counts
  EXPECT_EQ(MediaSourceFolder(medium.Path()), medium / "Tavorn");
  fs::remove(medium / "Tavorn");
  EXPECT_EQ(MediaDestFolder(medium.Path(), true), medium / "tavorn");
  EXPECT_FALSE(fs::exists(medium / "Tavorn"));
}

FileReport Report(FileKind kind, Byte version, bool dryRun = false) {
  return FileReport{"/from/x.tpg", "/to/N.Npg", kind, version, IsLegacySource(kind, version), 35344, dryRun};
}

TEST(ConsoleReport, LinesNameTheVersionFoundAndHowItWasRead) {
  struct Case {
    FileReport report;
    std::string line;
  };
  const std::vector<Case> cases{
      {Report(FileKind::Preset, '2'), "x.tpg -> N.Npg: preset, version 2, 35344 bytes"},
      {Report(FileKind::Preset, '4'),
       "x.tpg -> N.Npg: preset, version 4 (converted as version 3), 35344 bytes"},
      {Report(FileKind::Song, '3', true),
       "x.tpg -> N.Npg: song, version 3, 35344 bytes (dry run, not written)"},
      {Report(FileKind::Song, 0x01),
       "x.tpg -> N.Npg: song, version 0x01 (converted as version 2), 35344 bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeConversion(c.report), c.line);
}

TEST(ConsoleReport, ProgressBarOnlyOnATerminalAndForLongRuns) {
  struct Case {
    bool terminal;
    int entries;
    bool bar;
  };
  const std::vector<Case> cases{
      {true, ConsoleReport::kBarMinEntries, true},
      {true, ConsoleReport::kBarMinEntries - 1, false},
      {false, ConsoleReport::kBarMinEntries * 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + (c.terminal ? " on a terminal" : " on a pipe"));
    std::ostringstream out;
    std::ostringstream err;
    ConsoleReport report(out, err, c.terminal);
    report.OnRunStarted(c.entries);
    for (int i = 0; i < c.entries; ++i) {
      report.OnEntryStarting(i);
      if (i == 1) report.OnFileConverted(Report(FileKind::Preset, '3'));
      if (i == 2) report.ShowFileMessage(text::kNoSourceSong, "/from/y.tmr");
    }
    report.OnRunFinished("0", "1");

    EXPECT_EQ(out.str(), "x.tpg -> N.Npg: preset, version 3, 35344 bytes\n");
    const std::string message = "k2n-convert: Could not open Source Music File: /from/y.tmr\n";
    if (!c.bar) {
      EXPECT_EQ(err.str(), message);
      continue;
    }
    const std::string shown = err.str();
    const std::string total = "/" + std::to_string(c.entries);
    EXPECT_NE(shown.find("\r[#"), std::string::npos);
    EXPECT_NE(shown.find("] 1" + total), std::string::npos);
    EXPECT_NE(shown.find("\r[" + std::string(40, '#') + "] " + std::to_string(c.entries) + total),
              std::string::npos);
    // The message stands on a line of its own, and the bar is gone at the end.
    EXPECT_NE(shown.find("\r\033[K" + message), std::string::npos);
    EXPECT_TRUE(shown.ends_with("\r\033[K"));
  }
}

}  // namespace
}  // namespace k2n::clitest
