#include "console_report.h"

#include <cstdio>

#include "options.h"

namespace k2n::cli {
namespace {

constexpr int kBarWidth = 40;                        // cells between the brackets
constexpr std::string_view kClearLine = "\r\033[K";  // carriage return, erase to the end of the line
constexpr Byte kFirstPrintable = 0x21;               // '!'
constexpr Byte kLastPrintable = 0x7E;                // '~'

std::string VersionText(Byte version) {
  if (version >= kFirstPrintable && version <= kLastPrintable)
    return std::string(1, static_cast<char>(version));
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(version));
  return hex;
}

// "version 3", or "version 4 (converted as version 3)" when the version
// character is neither of the two that the converters know.
std::string DescribeVersion(const FileReport& report) {
  std::string text = "version " + VersionText(report.versionCharacter);
  const Byte readAs = report.legacy ? kVersion2 : kVersion3;
  if (report.versionCharacter != readAs) {
    text += " (converted as version ";
    text += static_cast<char>(readAs);
    text += ")";
  }
  return text;
}

}  // namespace

std::string DescribeConversion(const FileReport& report) {
  std::string line = report.source.filename().string() + " -> " + report.destination.filename().string();
  line += report.kind == FileKind::Preset ? ": preset, " : ": song, ";
  line += DescribeVersion(report);
  line += ", " + std::to_string(report.bytesWritten) + " bytes";
  if (report.dryRun) line += " (dry run, not written)";
  return line;
}

ConsoleReport::ConsoleReport(std::ostream& out, std::ostream& err, bool terminal)
    : out_(out), err_(err), terminal_(terminal) {}

void ConsoleReport::OnRunStarted(int nEntries) {
  entries_ = nEntries;
  shown_ = 0;
  barShown_ = terminal_ && nEntries >= kBarMinEntries;
  if (barShown_) DrawBar();
}

void ConsoleReport::OnEntryStarting(int nIndex) {
  shown_ = nIndex + 1;  // the entry being examined, counted from 1
  if (barShown_) DrawBar();
}

void ConsoleReport::OnRunFinished(std::string_view /*songCountText*/, std::string_view /*presetCountText*/) {
  // The counts are shown once, after every SOURCE (ShowCounts).
  ClearBar();
  barShown_ = false;
}

void ConsoleReport::OnFileConverted(const FileReport& report) {
  ClearBar();
  out_ << DescribeConversion(report) << '\n';
  if (barShown_) {
    out_.flush();  // the line stands before the bar is drawn again below it
    DrawBar();
  }
}

void ConsoleReport::ShowFileMessage(std::string_view text, const std::filesystem::path& file) {
  ++filesFailed_;
  ClearBar();
  err_ << kProgramName << ": " << text << ": " << file.string() << '\n';
  if (barShown_) DrawBar();
}

void ConsoleReport::ShowError(std::string_view text) {
  ClearBar();
  barShown_ = false;
  err_ << kProgramName << ": " << text << '\n';
}

void ConsoleReport::ShowCounts(int songs, int presets, bool dryRun) {
  if (dryRun) out_ << "Dry run: nothing was written.\n";
  out_ << "Music Files Converted: " << songs << '\n' << "Preset Files Converted: " << presets << '\n';
  out_.flush();
}

void ConsoleReport::DrawBar() {
  const int filled = entries_ > 0 ? shown_ * kBarWidth / entries_ : kBarWidth;
  err_ << '\r' << '[' << std::string(static_cast<std::size_t>(filled), '#')
       << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] " << shown_ << '/' << entries_;
  err_.flush();
}

void ConsoleReport::ClearBar() {
  if (!barShown_) return;
  err_ << kClearLine;
  err_.flush();
}

}  // namespace k2n::cli
