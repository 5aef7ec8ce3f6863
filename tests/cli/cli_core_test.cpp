// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The parts of k2n-convert that are not a process: argument parsing, the
// media folders, and the console report with its progress bar.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "console_report.h"
#include "options.h"
#include "run/media.h"
#include "run/shown_names.h"
#include "test_folders.h"

namespace k2n::test {
namespace {

using namespace k2n::cli;

// The braced lists in the tests convert to this vector type, and their views point at literals,
// which outlive the call. The answer is a variant, so a test asks which alternative it holds:
// options to convert with, help, version or a usage error.
ParsedCommand Parse(const std::vector<std::string_view>& args) {
  return ParseArguments(args);
}

TEST(ParseArguments, OptionsOperandsAndTheirEnd) {
  struct Case {
    std::vector<std::string_view> args;
    bool media;
    bool dryRun;
    bool quiet;
    bool keepExisting;
    bool json;
    std::vector<fs::path> sources;
    fs::path dest;
  };
  // Each row gives the arguments, then the five flags in the order declared above, the sources and
  // the destination. The last operand is the destination and those before it are sources. A lone
  // "-" is an operand, and after "--" so is "--media".
  const std::vector<Case> cases{
      {{"a", "b"}, false, false, false, false, false, {"a"}, "b"},
      {{"--media", "a", "b", "c", "--dry-run"}, true, true, false, false, false, {"a", "b"}, "c"},
      {{"-mnq", "a", "b"}, true, true, true, false, false, {"a"}, "b"},
      {{"--quiet", "--keep-existing", "a", "--json", "b"}, false, false, true, true, true, {"a"}, "b"},
      {{"-n", "--", "--media", "-"}, false, true, false, false, false, {"--media"}, "-"},
      {{"-", "b"}, false, false, false, false, false, {"-"}, "b"},
  };
  for (const Case& c : cases) {
    const ParsedCommand parsed = Parse(c.args);
    // ASSERT rather than EXPECT: std::get throws on a variant that holds another alternative, so
    // the test has to end here.
    ASSERT_TRUE(std::holds_alternative<ConvertOptions>(parsed)) << c.args.front();
    const auto& options = std::get<ConvertOptions>(parsed);
    EXPECT_EQ(options.media, c.media);
    EXPECT_EQ(options.dryRun, c.dryRun);
    EXPECT_EQ(options.quiet, c.quiet);
    EXPECT_EQ(options.keepExisting, c.keepExisting);
    EXPECT_EQ(options.json, c.json);
    EXPECT_EQ(options.sources, c.sources);
    EXPECT_EQ(options.dest, c.dest);
  }
  // Help and version are answered wherever they stand among operands, and "--version" wins over
  // the unknown option after it.
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(Parse({"a", "-h", "b"})));
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(Parse({"--version", "--bogus"})));
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(Parse({"-qV"})));  // as the window's program takes it
  EXPECT_TRUE(std::holds_alternative<UsageError>(Parse({"-v", "a", "b"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(Parse({"--", "--help"})));  // one operand only
  // A shortened long option is refused, not completed to "--dry-run".
  EXPECT_TRUE(std::holds_alternative<UsageError>(Parse({"--dry", "a", "b"})));
  // Reading back needs something written, and checking writes nothing.
  const auto verify = std::get<ConvertOptions>(Parse({"--verify", "a", "b"}));
  EXPECT_TRUE(verify.verify && !verify.check);
  const auto check = std::get<ConvertOptions>(Parse({"a", "--check", "b"}));
  EXPECT_TRUE(check.check && !check.verify);
  for (const std::string_view both : {"--dry-run", "--verify", "--keep-existing"}) {
    EXPECT_TRUE(std::holds_alternative<UsageError>(Parse({"--check", both, "a", "b"}))) << both;
  }
  EXPECT_TRUE(std::holds_alternative<UsageError>(Parse({"-n", "--verify", "a", "b"})));
}

// The steps share one medium, and each clears away what would match in the next. The last one
// needs a file system that tells case apart, or "Tavorn" and "tavorn" would be one folder.
TEST(MediaFolders, TheInstrumentFolderIsFoundWithoutRegardToCase) {
  TempFolder medium;
  // A file whose name is the folder's in brackets is a file like any other.
  samples::WriteFile(medium / "[TAVORN]", {'x'});
  EXPECT_EQ(FindInstrumentFolder(medium.Path()), std::nullopt);
  EXPECT_TRUE(FindInstrumentEntries(medium.Path()).others.empty());
  // With false the call only answers where the folder would be; with true it also creates it. The
  // checks after the second such call below hold it to having made nothing.
  EXPECT_EQ(MediaDestFolder(medium.Path(), false), medium / "Tavorn");
  fs::remove(medium / "[TAVORN]");

  samples::WriteFile(medium / "TAVORN", {'x'});  // a file of that name is not the folder
  EXPECT_EQ(FindInstrumentFolder(medium.Path()), std::nullopt);
  EXPECT_EQ(FindInstrumentEntries(medium.Path()).others, std::vector<fs::path>{medium / "TAVORN"});
  EXPECT_TRUE(FindInstrumentEntries(medium.Path()).folders.empty());
  // Nor is it written into, or anything else written in its place.
  try {
    // Only a FileError naming the file in the way passes. Returning normally reaches ADD_FAILURE,
    // and another exception type leaves the test and fails it.
    MediaDestFolder(medium.Path(), true);
    ADD_FAILURE() << "a file named TAVORN was taken for the folder";
  } catch (const FileError& error) {
    EXPECT_EQ(error.Path(), medium / "TAVORN");
    EXPECT_EQ(error.SystemError(), std::errc::not_a_directory);
  }
  // The set is compared whole, so a "Tavorn" made beside the file before the error was raised
  // would show here.
  EXPECT_EQ(NamesIn(medium.Path()), std::set<std::string>{"TAVORN"});
  fs::remove(medium / "TAVORN");

  EXPECT_EQ(MediaDestFolder(medium.Path(), false), medium / "Tavorn");
  EXPECT_FALSE(fs::exists(medium / "Tavorn"));
  EXPECT_EQ(MediaDestFolder(medium.Path(), true), medium / "Tavorn");
  EXPECT_TRUE(fs::is_directory(medium / "Tavorn"));

  fs::create_directories(medium / "tavorn");  // two folders match: the first in listing order counts
  EXPECT_EQ(FindInstrumentFolder(medium.Path()), medium / "Tavorn");
  // Vectors compare in order, so "Tavorn" must come first. The extra parentheses around the
  // expected value keep the comma in its braces from splitting the macro's arguments.
  EXPECT_EQ(FindInstrumentEntries(medium.Path()).folders,
            (std::vector<fs::path>{medium / "Tavorn", medium / "tavorn"}));
  fs::remove(medium / "Tavorn");
  // An existing folder is used in the spelling it has, even when creating is allowed.
  EXPECT_EQ(MediaDestFolder(medium.Path(), true), medium / "tavorn");
  EXPECT_FALSE(fs::exists(medium / "Tavorn"));
}

FileReport Report(FileKind kind, Byte version, bool dryRun = false) {
  return FileReport{"/from/x.tpg", "/to/N.Npg", kind,        version, IsLegacySource(kind, version),
                    35344,         dryRun,      std::nullopt};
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
  // The line drops the folders (/from/x.tpg becomes x.tpg). A version byte that is a digit is
  // shown as that character and 0x01 as hexadecimal; "converted as" appears just for the two rows
  // whose version is read as another one.
  for (const Case& c : cases) EXPECT_EQ(DescribeConversion(c.report), c.line);
}

// A file that reads back otherwise than written is named on standard
// error and in JSON; the summary counts both kinds.
TEST(ConsoleReport, VerificationFailuresAndCounts) {
  // The three ways a check can end: the file matches, it differs at a known byte, or there is no
  // such byte but a reason why it could not be compared.
  const std::vector<VerifyOutcome> outcomes{
      {"/to/N1.Npg", true, std::nullopt, ""},
      {"/to/N2.Npg", false, 4096, ""},
      {"/to/N3.Npg", false, std::nullopt, "No such file or directory"},
  };
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    std::ostringstream out;
    std::ostringstream err;
    ConsoleReport report(out, err, ReportStyle{.json = json});
    for (const VerifyOutcome& outcome : outcomes) report.Verified(outcome);
    RunSummary summary;
    summary.verify = true;
    // The figures are set by hand to agree with the outcomes above: one true, two false.
    summary.verified = 1;
    summary.notVerified = 2;
    summary.exitStatus = 1;
    report.Summary(summary);

    // Compared whole and in both styles: the file that matched leaves nothing on standard error,
    // and asking for JSON does not silence the failures.
    EXPECT_EQ(err.str(),
              "k2n-convert: Verification failed: /to/N2.Npg (read back differs at byte 4096)\n"
              "k2n-convert: Verification failed: /to/N3.Npg (No such file or directory)\n");
    if (!json) {
      EXPECT_TRUE(out.str().ends_with("Files Verified: 1\nFiles Not Verified: 2\n")) << out.str();
      continue;
    }
    std::vector<nlohmann::json> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    // One line for each of the three outcomes and one for the summary. ASSERT, because the
    // indexing below needs all four.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["verified"], true);
    EXPECT_EQ(lines[1]["verified"], false);
    EXPECT_EQ(lines[1]["byte"], 4096);
    EXPECT_EQ(lines[2]["verified"], false);
    EXPECT_EQ(lines[2]["reason"], "No such file or directory");
    // In the summary "verified" is a count, while in a file's line the same key is a boolean.
    EXPECT_EQ(lines[3]["verified"], 1);
    EXPECT_EQ(lines[3]["not_verified"], 2);
  }
}

TEST(DisplayName, ControlCharactersDirectionChangesAndInvalidBytesAreQuoted) {
  struct Case {
    std::string name;
    std::string shown;
    std::string json;
  };
  // A hexadecimal escape takes in every hexadecimal digit that follows, which is why the literal
  // with \x9B is split before "1m.tpg". The direction rows include the ends of the ranges U+202A
  // to U+202E and U+2066 to U+2069; the last row has U+202F and U+206A, just past them, and
  // U+200D, just before U+200E.
  const std::vector<Case> cases{
      {"SONG1.TMR", "SONG1.TMR", R"("SONG1.TMR")"},
      {"my song's.tmr", "my song's.tmr", R"("my song's.tmr")"},  // plain names stay as they are
      {"\xC3\x84rger.tpg", "\xC3\x84rger.tpg", "\"\xC3\x84rger.tpg\""},
      {"a\nb.tpg", R"('a'$'\n''b.tpg')", R"("a\nb.tpg")"},
      {"\x1B[1A\x1B[2Kx.tpg", R"($'\033''[1A'$'\033''[2Kx.tpg')", R"("\u001b[1A\u001b[2Kx.tpg")"},
      {"it's\t.tpg", R"('it'\''s'$'\t''.tpg')", R"("it's\t.tpg")"},
      {"\xFF\xFE.tpg", R"($'\377\376''.tpg')", R"("\udcff\udcfe.tpg")"},
      {"\xC0\xAF.tpg", R"($'\300\257''.tpg')", R"("\udcc0\udcaf.tpg")"},  // an overlong "/"
      {"\xC2\x9B"
       "1m.tpg",
       R"($'\302\233''1m.tpg')", R"("\u009b1m.tpg")"},  // a C1 control
      {"q\"\\.tpg", "q\"\\.tpg", R"("q\"\\.tpg")"},
      // Characters that turn the direction of the rest of the line:
      // "x<U+202E>gpt.exe" would read "xexe.tpg" on a terminal.
      {"x\xE2\x80\xAEgpt.tpg", R"('x'$'\342\200\256''gpt.tpg')", R"("x\u202egpt.tpg")"},
      {"\xE2\x80\x8E\xE2\x80\x8F.tpg", R"($'\342\200\216\342\200\217''.tpg')", R"("\u200e\u200f.tpg")"},
      {"a\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9.tmr", R"('a'$'\342\200\252\342\201\246\342\201\251''.tmr')",
       R"("a\u202a\u2066\u2069.tmr")"},
      // Their neighbours are plain.
      {"\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xAA.tpg", "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xAA.tpg",
       "\"\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xAA.tpg\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // The shown form is quoted as a shell would read it: plain runs in '…', the rest in $'…' with
    // octal or named escapes. An apostrophe alone does not bring quoting on, but within a quoted
    // name it becomes '\''.
    EXPECT_EQ(DisplayName(c.name), c.shown);
    EXPECT_EQ(JsonString(c.name), c.json);
  }
}

// A terminal of a width the test sets, and what the bar wrote to it.
struct FakeTerminal {
  std::ostringstream text;
  int columns = 80;
  ProgressBar::Width Width() {
    // The function reads `columns` through `this` at each call, so a test can resize the terminal
    // under a living bar. The terminal must therefore stay in place and outlive the bar, and is
    // declared before it.
    return [this] { return columns; };
  }
  // The lines drawn so far, each as it stood after its last carriage return.
  std::vector<std::string> Draws() const {
    std::vector<std::string> draws;
    const std::string all = text.str();
    for (std::size_t at = all.find('\r'); at != std::string::npos;) {
      const std::size_t next = all.find('\r', at + 1);
      std::string draw = all.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      if (draw.ends_with("\033[K")) draw.resize(draw.size() - 3);
      // A bare clear ("\r\033[K") leaves nothing and is not counted: "\rA\033[K\r\033[K" gives
      // just "A". Text written after a clear, such as the line in the StepAside test, does count
      // as an entry.
      if (!draw.empty()) draws.push_back(draw);
      at = next;
    }
    return draws;
  }
};

TEST(ProgressBar, FitsTheTerminalAndCountsTheFolder) {
  struct Case {
    int done;
    int total;
    int columns;
    std::string text;
  };
  const std::vector<Case> cases{
      {0, 2000, 40, "[................]   0% of 2000 entries"},
      {1000, 2000, 40, "[########........]  50% of 2000 entries"},
      {2000, 2000, 40, "[################] 100% of 2000 entries"},
      {1, 3, 30, "[###......]  33% of 3 entries"},
      {50, 100, 20, " 50% of 100 entries"},  // no room for a bar: the figures alone
      {50, 100, 10, " 50% of 1"},
      {50, 100, 0, "[" + std::string(28, '#') + std::string(29, '.') + "]  50% of 100 entries"},  // 80
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns");
    // The text fills at most one column less than the terminal. At 40 columns the figures for 2000
    // entries take 21 of 39, which leaves 16 cells between the brackets. Filled cells are rounded
    // down: with width 0, taken as 80, half of 57 cells is 28.
    EXPECT_EQ(ProgressBar::Text(c.done, c.total, c.columns), c.text);
  }
  // Within an entry: a part of the next one counts, never past the whole.
  EXPECT_EQ(ProgressBar::Text(1, 4, 40, 0.5), "[#######............]  37% of 4 entries");
  EXPECT_EQ(ProgressBar::Text(0, 1, 40, 0.25), "[####...............]  25% of 1 entries");
  EXPECT_EQ(ProgressBar::Text(1, 1, 40, 0.9), ProgressBar::Text(1, 1, 40));
}

TEST(ProgressBar, AFewEntriesGetABarOnceTheRunIsLateAndItMovesWithinAFile) {
  FakeTerminal terminal;
  terminal.columns = 40;
  ProgressBar bar(terminal.text, terminal.Width());
  bar.Tick(FileProgress{1, 4}, true);  // no run yet: nothing
  bar.Start(1);
  bar.Tick(FileProgress{100, 400}, false);
  EXPECT_TRUE(terminal.text.str().empty());  // one entry, not late: no bar
  // The second argument says that the run is late, which is what brings up a bar for so few
  // entries. 100 of 400 within the only entry is a quarter of the whole.
  bar.Tick(FileProgress{100, 400}, true);
  EXPECT_EQ(terminal.Draws().back(), ProgressBar::Text(0, 1, 40, 0.25));
  bar.Tick(FileProgress{300, 400}, true);
  EXPECT_EQ(terminal.Draws().back(), ProgressBar::Text(0, 1, 40, 0.75));
  // The bar is cleared, the function writes its line, and the bar is drawn again below it, so the
  // line must end in a newline.
  bar.StepAside([&] { terminal.text << "a line\n"; });
  EXPECT_TRUE(
      terminal.text.str().ends_with("\r\033[Ka line\n\r" + ProgressBar::Text(0, 1, 40, 0.75) + "\033[K"));
  bar.Tick(std::nullopt, true);  // between files: the entries alone
  bar.Advance(1);
  EXPECT_EQ(terminal.Draws().back(), ProgressBar::Text(1, 1, 40));
  bar.Finish();
  const std::size_t draws = terminal.Draws().size();
  bar.Tick(FileProgress{1, 2}, true);  // after the run: nothing
  EXPECT_EQ(terminal.Draws().size(), draws);
}

TEST(ProgressBar, DrawnOnlyWhenItsTextChangesAndFollowingTheWidth) {
  FakeTerminal terminal;
  terminal.columns = 30;
  ProgressBar bar(terminal.text, terminal.Width());
  constexpr int kTotal = 2000;
  bar.Start(kTotal);
  for (int done = 1; done <= kTotal / 2; ++done) bar.Advance(done);
  // The figures pass through 51 values, 0% to 50%, during 1000 calls. The limit of 110 leaves room
  // for draws in which only the bar changes.
  const std::vector<std::string> narrow = terminal.Draws();
  // One draw per change of the text, not per entry.
  EXPECT_LT(narrow.size(), 110u);
  for (std::size_t i = 1; i < narrow.size(); ++i) EXPECT_NE(narrow[i], narrow[i - 1]);
  // 29 is the width of 30 less the free column; the text is plain ASCII, so bytes equal columns.
  for (const std::string& draw : narrow) EXPECT_LE(draw.size(), 29u) << draw;
  EXPECT_EQ(narrow.back(), ProgressBar::Text(kTotal / 2, kTotal, 30));

  terminal.columns = 100;
  bar.Advance(kTotal / 2);  // the same figures, but a wider terminal
  EXPECT_EQ(terminal.Draws().back(), ProgressBar::Text(kTotal / 2, kTotal, 100));
  const std::size_t draws = terminal.Draws().size();
  bar.Advance(kTotal / 2);
  EXPECT_EQ(terminal.Draws().size(), draws);  // nothing changed, nothing drawn

  bar.Hide();
  bar.Show();
  // One more, not two: the clear that Hide writes is left out by Draws.
  EXPECT_EQ(terminal.Draws().size(), draws + 1);
  bar.Finish();
  EXPECT_TRUE(terminal.text.str().ends_with("\r\033[K"));
  bar.Show();  // a finished bar stays away
  EXPECT_TRUE(terminal.text.str().ends_with("\r\033[K"));
}

TEST(ProgressBar, OnlyForFoldersOfFiftyEntriesOrMore) {
  for (const int total : {ProgressBar::kMinEntries - 1, ProgressBar::kMinEntries}) {
    FakeTerminal terminal;
    ProgressBar bar(terminal.text, terminal.Width());
    bar.Start(total);
    for (int done = 1; done <= total; ++done) bar.Advance(done);
    bar.Finish();
    // Nothing at all may be written below the limit, not even a clear from Finish. Tick is not
    // called, so lateness plays no part and the number of entries alone decides.
    EXPECT_EQ(terminal.text.str().empty(), total < ProgressBar::kMinEntries) << total;
  }
}

}  // namespace
}  // namespace k2n::test
