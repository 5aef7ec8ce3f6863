// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "console_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "options.h"
#include "run/shown_names.h"

namespace k2n::cli {
namespace {

std::string ShownName(const std::filesystem::path& path) {
  return DisplayName(path.filename().native());
}

std::string Shown(const std::filesystem::path& path) {
  return DisplayName(path.native());
}

// One JSON object, written member by member.
class JsonObject {
 public:
  JsonObject& Add(std::string_view name, const std::string& jsonValue) {
    text_ += text_.empty() ? "{" : ",";
    text_ += JsonString(name) + ":" + jsonValue;
    return *this;
  }
  JsonObject& Text(std::string_view name, std::string_view value) { return Add(name, JsonString(value)); }
  JsonObject& Number(std::string_view name, std::uint64_t value) { return Add(name, std::to_string(value)); }
  JsonObject& Flag(std::string_view name, bool value) { return Add(name, value ? "true" : "false"); }
  std::string Close() const { return text_ + "}"; }

 private:
  std::string text_;
};

constexpr std::string_view kNull = "null";

std::string_view StatusName(const FileOutcome& outcome) {
  switch (outcome.status) {
    case FileStatus::Converted:
      return outcome.converted && outcome.converted->dryRun ? "dry-run" : "converted";
    case FileStatus::Skipped:
      return "skipped";
    case FileStatus::Failed:
      return "failed";
  }
  return "failed";
}

std::string JsonLine(const FileOutcome& outcome) {
  JsonObject object;
  object.Text("type", "file")
      .Text("status", StatusName(outcome))
      .Text("kind", KindName(outcome.kind))
      .Text("source", outcome.source.native())
      .Text("destination", outcome.destination.native());
  const FileReport* report = outcome.converted ? &*outcome.converted : nullptr;
  object.Add("version", report ? JsonString(SourceVersionText(report->versionCharacter)) : std::string(kNull))
      .Add("read_as", report ? JsonString(ReadAsText(*report)) : std::string(kNull))
      .Add("bytes", report ? std::to_string(report->bytesWritten) : std::string(kNull))
      .Add("message", outcome.status == FileStatus::Failed ? JsonString(outcome.message) : std::string(kNull))
      .Add("reason", outcome.reason.empty() ? std::string(kNull) : JsonString(outcome.reason))
      .Add("replaces", outcome.replaces ? JsonString(outcome.replaces->native()) : std::string(kNull));
  return object.Close();
}

std::string JsonLine(const RunSummary& summary) {
  return JsonObject()
      .Text("type", "summary")
      .Number("songs", static_cast<std::uint64_t>(summary.songs))
      .Number("presets", static_cast<std::uint64_t>(summary.presets))
      .Number("failed", static_cast<std::uint64_t>(summary.failed))
      .Number("skipped", static_cast<std::uint64_t>(summary.skipped))
      .Number("replaced", static_cast<std::uint64_t>(summary.replaced))
      .Flag("dry_run", summary.dryRun)
      .Flag("complete", !summary.error && !summary.stoppedEarly)
      .Flag("stopped", summary.signal != 0)
      .Add("error", summary.error ? JsonString(*summary.error) : std::string(kNull))
      .Number("exit_status", static_cast<std::uint64_t>(summary.exitStatus))
      .Close();
}

}  // namespace

ReportWriteError::ReportWriteError(int systemError)
    : std::runtime_error(std::string("cannot write to standard output") +
                         (systemError != 0 ? std::string(" (") + std::strerror(systemError) + ")" : "")),
      systemError_(systemError) {}

ConsoleReport::ConsoleReport(std::ostream& out, std::ostream& err, ReportStyle style, ProgressBar* bar,
                             bool outOnBarTerminal)
    : out_(out), err_(err), style_(style), bar_(bar), outOnBarTerminal_(outOnBarTerminal) {}

std::string ConsoleReport::HumanLine(const FileOutcome& outcome) const {
  if (outcome.status == FileStatus::Converted)
    return DescribeConversion(*outcome.converted, style_.sourcePaths);
  return (style_.sourcePaths ? Shown(outcome.source) : ShownName(outcome.source)) + " -> " +
         ShownName(outcome.destination) + ": " + std::string(KindName(outcome.kind)) +
         ", skipped: the destination exists";
}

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
  }
  out_.flush();
  if (!out_) throw ReportWriteError(errno);
  if (summary.error) {
    Error(*summary.error);
    Error("conversion stopped early");
  } else if (summary.stoppedEarly) {
    Error(std::string("conversion stopped early: ") + ::strsignal(summary.signal));
  }
}

void ConsoleReport::ReportLost(const ReportWriteError& error, const RunSummary& summary, bool runEnded) {
  const std::string reason =
      error.SystemError() != 0 ? std::string(" (") + std::strerror(error.SystemError()) + ")" : "";
  std::string counts = std::to_string(summary.songs) + " music and " + std::to_string(summary.presets) +
                       " preset files " + (summary.dryRun ? "converted in memory" : "converted");
  if (summary.failed > 0) counts += ", " + std::to_string(summary.failed) + " not converted";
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

void ConsoleReport::Out(const std::string& line) {
  if (bar_ != nullptr && outOnBarTerminal_) {
    bar_->StepAside([&] {
      out_ << line << '\n';
      out_.flush();  // the line stands before the bar is drawn below it
    });
  } else {
    out_ << line << '\n';
  }
  if (!out_) throw ReportWriteError(errno);
}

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
