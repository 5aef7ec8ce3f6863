// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "options.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "k2n_version.h"
#if defined(_WIN32)
#include "storage/windows_file_system.h"
#endif

namespace k2n::cli {
namespace {

// Serves twice in ParseArguments: as a whole argument it ends the options, and as a prefix it
// marks a long option.
constexpr std::string_view kEndOfOptions = "--";
// The smallest number of operands: one SOURCE and DEST.
constexpr std::size_t kMinOperands = 2;

// Takes the option as it should be shown: a long one as typed, a bundled letter already given its
// own dash.
UsageError Unknown(std::string_view option) {
  return UsageError{"unknown option '" + std::string(option) + "'"};
}

// The long options; none takes an argument.
constexpr std::array<std::string_view, 9> kLongOptions{"--help",    "--version",       "--media",
                                                       "--dry-run", "--keep-existing", "--json",
                                                       "--quiet",   "--verify",        "--check"};

// "--json=1": a known option given an argument, or else an unknown one.
UsageError WithArgument(std::string_view arg) {
  // The cut is at the first '=', so "--json=a=b" gives the name "--json".
  const std::string_view name = arg.substr(0, arg.find('='));
  // Keep the table in step with the names ParseArguments compares: an option missing from it would
  // still parse, yet "--name=1" would be called unknown. An unknown option is quoted whole
  // ("--foo=1"), a known one by its name alone ("--json").
  if (std::find(kLongOptions.begin(), kLongOptions.end(), name) == kLongOptions.end()) return Unknown(arg);
  return UsageError{"option '" + std::string(name) + "' takes no argument"};
}

// A medium given as a drive letter ("E:") is the root of that drive on
// Windows, not the folder last used on it.
std::string MediumRoot(std::string_view operand) {
#if defined(_WIN32)
  // Only the bare two-character form matches: "E:" becomes "E:\", while "E:\songs" and "EE:" pass
  // through unchanged. The size test comes first, so an empty or one-character operand is never
  // indexed past its end.
  const bool letter = operand.size() == 2 && operand[1] == ':' &&
                      ((operand[0] >= 'A' && operand[0] <= 'Z') || (operand[0] >= 'a' && operand[0] <= 'z'));
  if (letter) return std::string(operand) + "\\";
#endif
  return std::string(operand);
}

// With --media on Windows, the media to choose from.
std::string MediaHint([[maybe_unused]] bool media) {
#if defined(_WIN32)
  // The hint starts with its own space because callers append it straight to a finished message.
  if (media) {
    const std::vector<std::string> drives = RemovableDrives();
    if (drives.empty()) return " (no removable drive is there)";
    std::string hint = " (removable drives:";
    for (const std::string& drive : drives) hint += " " + drive;
    return hint + ")";
  }
#endif
  // Without --media, and on other systems than Windows, the message stays as it was.
  return {};
}

}  // namespace

// Makes one pass from left to right. A request for help or the version, or an unknown option,
// returns at once, so the first of them decides: "--help --foo" shows help, "--foo --help" is a
// usage error. Rules that join several options or count operands wait until the pass is over, so
// the order of the options does not matter to them. No path is looked up on disk here.
ParsedCommand ParseArguments(std::span<const std::string_view> args) {
  ConvertOptions options;
  std::vector<std::string_view> operands;
  bool optionsEnded = false;
  for (const std::string_view arg : args) {
    // The size test must precede front(), which is undefined on an empty view; an empty argument
    // therefore counts as an operand.
    if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
      operands.push_back(arg);  // "-" alone is a name, as with other file tools
      continue;
    }
    // Must be compared before the prefix test further down, which "--" would also pass and be
    // reported as unknown. A second "--" is an operand, since the options have ended by then.
    if (arg == kEndOfOptions) {
      optionsEnded = true;
    } else if (arg == "--help") {
      return ShowHelp{};
    } else if (arg == "--version") {
      return ShowVersion{};
    } else if (arg == "--media") {
      options.media = true;
    } else if (arg == "--dry-run") {
      options.dryRun = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--keep-existing") {
      options.keepExisting = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--verify") {
      options.verify = true;
    } else if (arg == "--check") {
      options.check = true;
    } else if (arg.starts_with(kEndOfOptions)) {
      // Exact names were all handled above, so what is left either carries an '=' or is unknown.
      // Abbreviations are not accepted: "--verb" is unknown.
      return arg.find('=') != std::string_view::npos ? WithArgument(arg) : Unknown(arg);
    } else {
      // Each letter acts as if given alone: "-nq" sets dryRun and quiet, "-nh" shows help, and
      // "-nx" is reported as unknown option '-x', not '-nx'.
      for (const char letter : arg.substr(1)) {
        switch (letter) {
          case 'h':
            return ShowHelp{};
          case 'm':
            options.media = true;
            break;
          case 'n':
            options.dryRun = true;
            break;
          case 'q':
            options.quiet = true;
            break;
          case 'V':
            return ShowVersion{};
          default:
            return Unknown(std::string("-") + letter);
        }
      }
    }
  }
  // What is checked or verified must be written, or have been.
  if (options.check && (options.dryRun || options.verify || options.keepExisting)) {
    return UsageError{
        "option '--check' writes nothing: it goes with none of '--dry-run', '--verify' and "
        "'--keep-existing'"};
  }
  // With --check set as well, the test above has already answered. --verify may be joined with
  // --keep-existing.
  if (options.verify && options.dryRun) {
    return UsageError{"option '--verify' reads back what was written: a dry run writes nothing"};
  }
  // Tested before the count below, whose message reads operands.front() and so needs at least one.
  if (operands.empty()) return UsageError{"missing SOURCE and DEST" + MediaHint(options.media)};
  if (operands.size() < kMinOperands) {
    return UsageError{"missing DEST after '" + std::string(operands.front()) + "'" +
                      MediaHint(options.media)};
  }
  // Stops before the last operand, which is DEST: "a b c" gives the sources a and b and the
  // destination c. Sources keep the order they were typed in, and repeats are not removed here.
  for (std::size_t i = 0; i + 1 < operands.size(); ++i) {
    options.sources.emplace_back(options.media ? MediumRoot(operands[i]) : std::string(operands[i]));
  }
  // The operands are views into the caller's arguments; copying them here lets the options outlive
  // those.
  options.dest = options.media ? MediumRoot(operands.back()) : std::string(operands.back());
  return options;
}

// A raw string, so the backslash in the quoted-name example prints as typed. The exit statuses and
// the 50 entries are written out by hand: change them together with the kExit constants and
// ProgressBar::kMinEntries.
std::string HelpText() {
  return R"(Usage: k2n-convert [OPTIONS] SOURCE... DEST
Convert K-series preset files (*.tpg) and song files (*.tmr) of format
version 2 or 3 into files of format version 4 in the folder DEST.

Each SOURCE is a folder, whose preset and song files are converted in the
order of its listing, or a single preset or song file. A SOURCE or file
given twice, under any path, is converted once. DEST is a folder, created
when it is missing and there is something to write. The source files are
only read.

Options:
  -m, --media          SOURCE and DEST are roots of storage media: convert
                       from the TAVORN folder of SOURCE (SOURCE itself when it
                       has none) into the TAVORN folder of DEST (created when
                       missing; a file named TAVORN there ends the command)
  -n, --dry-run        convert in memory only: write nothing, and report what
                       would be written
      --keep-existing  keep a destination file that existed when the run
                       started; the file is reported as skipped and not
                       counted
      --verify         once everything is written and on the medium, read
                       every file written back from the medium, past the
                       system's cache where the file system allows it, and
                       compare it with what was written
      --check          write nothing: convert each SOURCE in memory and
                       compare the conversions with the files DEST holds,
                       read from the medium; report each as identical,
                       different (at its first differing byte) or missing,
                       and the files of DEST that no SOURCE explains as extra
  -q, --quiet          report only files that could not be converted,
                       warnings and the summary
      --json           write JSON Lines to standard output: one object per
                       file, then one for the summary
  -h, --help           show this help and exit
  -V, --version        show the version and exit

Standard output has one line per converted file (naming the source by its
path when the files come from several folders), then the summary: the
counts of music and preset files converted, and of files not converted,
skipped and replaced in this run when there were any. The summary is
written also when an error ends the run early. Files that could not be
converted, with the reason, and warnings, such as a destination written
twice in one run, go to standard error. Names holding control characters,
marks that change the direction of the text, or bytes that are not UTF-8
are shown quoted as a shell would read them ('a'$'\n''b').

A progress bar is drawn on standard error for a folder of 50 entries or more
when standard error is a terminal and TERM is not "dumb".

Exit status:
  0  every preset and song file was converted (or kept, --keep-existing),
     and verified with --verify; with --check, every expected file is
     identical
  1  at least one file could not be converted, or failed verification;
     with --check, a file differs, is missing or cannot be converted
  2  a usage error (such as a SOURCE that holds nothing to convert but a
     TAVORN folder, given without --media), or a run that an error ended
     early (a file error, an entry such as "abctpg" that has no destination
     name, or standard output that cannot be written)
)";
}

// The name is a string_view, which cannot be joined with + to a literal here, hence the
// std::string around it.
std::string VersionText() {
  return std::string(kProgramName) + " " + K2N_VERSION + "\n";
}

}  // namespace k2n::cli
