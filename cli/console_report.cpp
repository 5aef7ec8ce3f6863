// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "console_report.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "options.h"
#include "run/shown_names.h"
#include "storage/path_text.h"

namespace k2n::cli {
namespace {

// What ended a run, in the words of the C library (Windows' has none).
std::string SignalName(int signal) {
#if defined(_WIN32)
  // SIGBREAK is defined only by the Windows C runtime, so this switch cannot be shared with the
  // other platforms. A signal without a name here is shown by number, so 11 gives "Signal 11".
  switch (signal) {
    case SIGINT:
      return "Interrupt";
    case SIGTERM:
      return "Terminated";
    case SIGBREAK:
      return "Break";
    default:
      return "Signal " + std::to_string(signal);
  }
#else
  // strsignal may return a buffer that its next call overwrites; the conversion to std::string
  // copies the text before that can happen.
  return ::strsignal(signal);
#endif
}

// The last component of the path alone, for lines meant to be read by people. JSON members take
// PathText without DisplayName, so a program gets the path text itself.
std::string ShownName(const std::filesystem::path& path) {
  return DisplayName(PathText(path.filename()));
}

std::string Shown(const std::filesystem::path& path) {
  return DisplayName(PathText(path));
}

// One JSON object, written member by member.
class JsonObject {
 public:
  // The value must already be JSON text, since only the name is quoted here. An empty text_ marks
  // the first member and opens the brace; later members get a comma. Text("type", "file") followed
  // by Flag("dry_run", false) and Close() gives {"type":"file","dry_run":false}.
  JsonObject& Add(std::string_view name, const std::string& jsonValue) {
    text_ += text_.empty() ? "{" : ",";
    text_ += JsonString(name) + ":" + jsonValue;
    return *this;
  }
  JsonObject& Text(std::string_view name, std::string_view value) { return Add(name, JsonString(value)); }
  JsonObject& Number(std::string_view name, std::uint64_t value) { return Add(name, std::to_string(value)); }
  JsonObject& Flag(std::string_view name, bool value) { return Add(name, value ? "true" : "false"); }
  // At least one member must have been added before, because the opening brace comes from Add.
  // text_ itself stays unclosed.
  std::string Close() const { return text_ + "}"; }

 private:
  std::string text_;
};

// Passed to Add as it stands, so it appears as the JSON literal and not as a quoted string.
constexpr std::string_view kNull = "null";

// A dry run has no status of its own: it is a Converted outcome whose report has dryRun set. A
// Converted outcome without a report is named "converted".
std::string_view StatusName(const FileOutcome& outcome) {
  switch (outcome.status) {
    case FileStatus::Converted:
      return outcome.converted && outcome.converted->dryRun ? "dry-run" : "converted";
    case FileStatus::Skipped:
      return "skipped";
    case FileStatus::Failed:
      return "failed";
  }
  // Reached only when the status holds none of the enumerators above. The switch has no default,
  // so a compiler can warn when a new enumerator is not handled.
  return "failed";
}

// Each file line carries the same members whatever the outcome, with null where there is nothing
// to tell, so a reader of the lines need not test whether a member exists.
std::string JsonLine(const FileOutcome& outcome) {
  JsonObject object;
  object.Text("type", "file")
      .Text("status", StatusName(outcome))
      .Text("kind", KindName(outcome.kind))
      .Text("source", PathText(outcome.source))
      .Text("destination", PathText(outcome.destination));
  // Points into the outcome's own optional, so no report is copied; it is null when the file has
  // no report, and version, read_as and bytes then become null together.
  const FileReport* report = outcome.converted ? &*outcome.converted : nullptr;
  object.Add("version", report ? JsonString(SourceVersionText(report->versionCharacter)) : std::string(kNull))
      .Add("read_as", report ? JsonString(ReadAsText(*report)) : std::string(kNull))
      .Add("bytes", report ? std::to_string(report->bytesWritten) : std::string(kNull))
      .Add("message", outcome.status == FileStatus::Failed ? JsonString(outcome.message) : std::string(kNull))
      .Add("reason", outcome.reason.empty() ? std::string(kNull) : JsonString(outcome.reason))
      .Add("replaces", outcome.replaces ? JsonString(PathText(*outcome.replaces)) : std::string(kNull));
  return object.Close();
}

std::string JsonLine(const RunSummary& summary) {
  JsonObject object;
  object.Text("type", "summary")
      .Number("songs", static_cast<std::uint64_t>(summary.songs))
      .Number("presets", static_cast<std::uint64_t>(summary.presets))
      .Number("failed", static_cast<std::uint64_t>(summary.failed))
      .Number("skipped", static_cast<std::uint64_t>(summary.skipped))
      .Number("replaced", static_cast<std::uint64_t>(summary.replaced))
      .Flag("dry_run", summary.dryRun);
  // These two members are left out, not set to null, when the run did not verify.
  if (summary.verify) {
    object.Number("verified", static_cast<std::uint64_t>(summary.verified))
        .Number("not_verified", static_cast<std::uint64_t>(summary.notVerified));
  }
  // "complete" and "stopped" are not opposites: a run ended by an error with signal 0 has both
  // false, while one stopped early by a signal has complete false and stopped true.
  return object.Flag("complete", !summary.error && !summary.stoppedEarly)
      .Flag("stopped", summary.signal != 0)
      .Add("error", summary.error ? JsonString(*summary.error) : std::string(kNull))
      .Number("exit_status", static_cast<std::uint64_t>(summary.exitStatus))
      .Close();
}

std::string_view CheckStatusName(CheckStatus status) {
  switch (status) {
    case CheckStatus::Identical:
      return "identical";
    case CheckStatus::Different:
      return "different";
    case CheckStatus::Missing:
      return "missing";
    case CheckStatus::Extra:
      return "extra";
    case CheckStatus::Unreadable:
      return "unreadable";
  }
  return "unreadable";
}

// Tests whether a number is present, not its value, so a byte position of 0 is written as 0 and
// not as null.
std::string OptionalNumber(const std::optional<std::uint64_t>& value) {
  return value ? std::to_string(*value) : std::string(kNull);
}

std::string OptionalText(std::string_view text) {
  return text.empty() ? std::string(kNull) : JsonString(text);
}

// Why a file failed verification, as shown after its path.
std::string VerifyReason(const VerifyOutcome& outcome) {
  // A known byte position takes precedence over the outcome's reason text, which is then not
  // shown.
  if (outcome.byte) return "read back differs at byte " + std::to_string(*outcome.byte);
  return outcome.reason;
}

}  // namespace

// A systemError of 0 means that the cause is unknown, and the parenthesis is left out rather than
// filled with the C library's text for "no error".
ReportWriteError::ReportWriteError(int systemError)
    : std::runtime_error(std::string("cannot write to standard output") +
                         (systemError != 0 ? std::string(" (") + std::strerror(systemError) + ")" : "")),
      systemError_(systemError) {}

ConsoleReport::ConsoleReport(std::ostream& out, std::ostream& err, ReportStyle style, ProgressBar* bar,
                             bool outOnBarTerminal)
    : out_(out), err_(err), style_(style), bar_(bar), outOnBarTerminal_(outOnBarTerminal) {}

// Meant for converted and skipped files only; File keeps failed ones away. A Converted outcome
// must hold its report, as it is dereferenced without a test.
std::string ConsoleReport::HumanLine(const FileOutcome& outcome) const {
  if (outcome.status == FileStatus::Converted)
    return DescribeConversion(*outcome.converted, style_.sourcePaths);
  return (style_.sourcePaths ? Shown(outcome.source) : ShownName(outcome.source)) + " -> " +
         ShownName(outcome.destination) + ": " + std::string(KindName(outcome.kind)) +
         ", skipped: the destination exists";
}

// The error stream is written first, because Out throws when standard output fails: a failure or a
// replacement has then already been told. Neither of these messages depends on the quiet style.
void ConsoleReport::File(const FileOutcome& outcome) {
  if (outcome.status == FileStatus::Failed) {
    std::string line = std::string(outcome.message) + ": " + Shown(outcome.messageFile);
    if (!outcome.reason.empty()) line += " (" + outcome.reason + ")";
    Error(line);
  }
  if (outcome.replaces) {
    Error("warning: " + Shown(outcome.destination) + ", converted from " + Shown(*outcome.replaces) +
          " earlier in this run, was replaced by the conversion of " + Shown(outcome.source));
  }
  // In JSON a failed file gets its line even when quiet. In plain text it gets none on standard
  // output, as the message above has already told it.
  if (style_.json) {
    if (!style_.quiet || outcome.status == FileStatus::Failed) Out(JsonLine(outcome));
  } else if (!style_.quiet && outcome.status != FileStatus::Failed) {
    Out(HumanLine(outcome));
  }
}

void ConsoleReport::Summary(const RunSummary& summary) {
  if (style_.json) {
    Out(JsonLine(summary));
  } else {
    if (summary.dryRun) Out("Dry run: nothing was written.");
    Out("Music Files Converted: " + std::to_string(summary.songs));
    Out("Preset Files Converted: " + std::to_string(summary.presets));
    if (summary.failed > 0) Out("Files Not Converted: " + std::to_string(summary.failed));
    if (summary.skipped > 0) Out("Files Skipped: " + std::to_string(summary.skipped));
    if (summary.replaced > 0) Out("Files Replaced In This Run: " + std::to_string(summary.replaced));
    if (summary.verify) {
      Out("Files Verified: " + std::to_string(summary.verified));
      Out("Files Not Verified: " + std::to_string(summary.notVerified));
    }
  }
  // Lines may still wait in the stream's buffer, and a full disk or closed pipe may show only when
  // they are flushed. Without this flush and test a lost report could pass for a written one. The
  // throw skips the error lines below, which is why ReportLost takes the summary and repeats its
  // error.
  out_.flush();
  if (!out_) throw ReportWriteError(errno);
  if (summary.error) {
    Error(*summary.error);
    Error("conversion stopped early");
  } else if (summary.stoppedEarly) {
    Error(std::string("conversion stopped early: ") + SignalName(summary.signal));
  }
}

// Plain text has no line for a verified file; such files show only in the summary's count. A
// failed one goes to the error stream in both styles, and in JSON also to standard output, even
// when quiet.
void ConsoleReport::Verified(const VerifyOutcome& outcome) {
  if (!outcome.verified)
    Error("Verification failed: " + Shown(outcome.destination) + " (" + VerifyReason(outcome) + ")");
  if (style_.json && (!style_.quiet || !outcome.verified)) {
    Out(JsonObject()
            .Text("type", "verification")
            .Text("destination", PathText(outcome.destination))
            .Flag("verified", outcome.verified)
            .Add("byte", OptionalNumber(outcome.byte))
            .Add("reason", outcome.verified ? std::string(kNull) : OptionalText(VerifyReason(outcome)))
            .Close());
  }
}

// An extra file has no source, so its JSON source is null and its plain line starts with the
// destination. An unreadable file is told on both streams. Quiet drops identical files only.
void ConsoleReport::Checked(const CheckOutcome& outcome) {
  const bool extra = outcome.status == CheckStatus::Extra;
  if (outcome.status == CheckStatus::Unreadable) {
    Error("cannot read " + Shown(outcome.destination) + " (" + outcome.reason + ")");
  }
  if (style_.quiet && outcome.status == CheckStatus::Identical) return;
  if (style_.json) {
    Out(JsonObject()
            .Text("type", "check")
            .Text("status", CheckStatusName(outcome.status))
            .Add("source", extra ? std::string(kNull) : JsonString(PathText(outcome.source)))
            .Text("destination", PathText(outcome.destination))
            .Add("byte", OptionalNumber(outcome.byte))
            .Add("reason", OptionalText(outcome.reason))
            .Close());
    return;
  }
  // A differing file reads like "a -> b: different at byte 12", with the source's whole path in
  // place of its name when sourcePaths is set.
  std::string line = extra ? ShownName(outcome.destination)
                           : (style_.sourcePaths ? Shown(outcome.source) : ShownName(outcome.source)) +
                                 " -> " + ShownName(outcome.destination);
  line += ": " + std::string(CheckStatusName(outcome.status));
  if (outcome.byte) line += " at byte " + std::to_string(*outcome.byte);
  if (extra) line += " (no SOURCE converts to it)";
  if (!outcome.reason.empty()) line += " (" + outcome.reason + ")";
  Out(line);
}

void ConsoleReport::Summary(const CheckSummary& summary) {
  const auto count = [](int n) { return static_cast<std::uint64_t>(n); };
  if (style_.json) {
    Out(JsonObject()
            .Text("type", "summary")
            .Number("identical", count(summary.identical))
            .Number("different", count(summary.different))
            .Number("missing", count(summary.missing))
            .Number("extra", count(summary.extra))
            .Number("unreadable", count(summary.unreadable))
            .Number("failed", count(summary.failed))
            .Flag("complete", !summary.error)
            .Add("error", summary.error ? JsonString(*summary.error) : std::string(kNull))
            .Number("exit_status", count(summary.exitStatus))
            .Close());
  } else {
    Out("Files Identical: " + std::to_string(summary.identical));
    Out("Files Different: " + std::to_string(summary.different));
    Out("Files Missing: " + std::to_string(summary.missing));
    Out("Files Extra: " + std::to_string(summary.extra));
    // Plain text shows these two counts only when they are above zero, while the JSON summary has
    // them in any case.
    if (summary.unreadable > 0) Out("Files Not Read: " + std::to_string(summary.unreadable));
    if (summary.failed > 0) Out("Files Not Converted: " + std::to_string(summary.failed));
  }
  out_.flush();
  if (!out_) throw ReportWriteError(errno);
  if (summary.error) {
    Error(*summary.error);
    Error("check stopped early");
  }
}

// Called with the error that Out or Summary threw, so it writes through Error alone and leaves
// standard output be. With 3 songs, 2 presets and 1 failure the counts read "3 music and 2 preset
// files converted, 1 not converted".
void ConsoleReport::ReportLost(const ReportWriteError& error, const RunSummary& summary, bool runEnded) {
  const std::string reason =
      error.SystemError() != 0 ? std::string(" (") + std::strerror(error.SystemError()) + ")" : "";
  std::string counts = std::to_string(summary.songs) + " music and " + std::to_string(summary.presets) +
                       " preset files " + (summary.dryRun ? "converted in memory" : "converted");
  if (summary.failed > 0) counts += ", " + std::to_string(summary.failed) + " not converted";
  // The lost report itself ended the run here, so the counts cover only the files handled up to
  // then. Below, the conversion had already ended and just its summary was lost.
  if (!runEnded) {
    Error("cannot write the report to standard output" + reason);
    Error("conversion stopped early, as its report could not be written: " + counts);
    return;
  }
  Error("cannot write the summary to standard output" + reason);
  if (summary.error) Error(*summary.error);
  Error((summary.error ? "conversion stopped early: " : "conversion complete: ") + counts);
}

void ConsoleReport::Error(std::string_view text) {
  Err(std::string(kProgramName) + ": " + std::string(text));
}

// Without a bar on the same terminal the line is not flushed, so a failed write may show only at a
// later line or at the flush in Summary.
void ConsoleReport::Out(const std::string& line) {
  if (bar_ != nullptr && outOnBarTerminal_) {
    bar_->StepAside([&] {
      out_ << line << '\n';
      out_.flush();  // the line stands before the bar is drawn below it
    });
  } else {
    out_ << line << '\n';
  }
  // Tested after StepAside has returned, so the exception is not thrown through the bar's own
  // code.
  if (!out_) throw ReportWriteError(errno);
}

// Steps aside whenever there is a bar, with no test like outOnBarTerminal_ for this stream. The
// state of err_ is not tested afterwards, unlike that of out_.
void ConsoleReport::Err(const std::string& line) {
  const auto write = [&] {
    err_ << line << '\n';
    err_.flush();
  };
  if (bar_ != nullptr) {
    bar_->StepAside(write);
  } else {
    write();
  }
}

}  // namespace k2n::cli
