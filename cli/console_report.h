// What k2n-convert tells its user: a line per converted file on standard
// output, failures on standard error, a progress bar on standard error
// when that is a terminal and the run is long, and the counts at the end.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "conversion_engine.h"

namespace k2n::cli {

// The line that reports one converted file, without its newline:
// "AB12.TPG -> NB12.NPG: preset, version 3, 35344 bytes".
std::string DescribeConversion(const FileReport& report);

class ConsoleReport final : public ConversionProgress, public UserMessages {
 public:
  // Runs of at least this many entries get a progress bar.
  static constexpr int kBarMinEntries = 50;

  // `terminal`: `err` is a terminal, so a progress bar may be drawn on it.
  ConsoleReport(std::ostream& out, std::ostream& err, bool terminal);

  void OnRunStarted(int nEntries) override;
  void OnEntryStarting(int nIndex) override;
  void OnRunFinished(std::string_view songCountText, std::string_view presetCountText) override;
  void OnFileConverted(const FileReport& report) override;
  void ShowFileMessage(std::string_view text, const std::filesystem::path& file) override;

  // An error that ended a run or stopped the command.
  void ShowError(std::string_view text);
  // The totals, with the labels of the window.
  void ShowCounts(int songs, int presets, bool dryRun);

  int FilesFailed() const { return filesFailed_; }

 private:
  void DrawBar();
  void ClearBar();

  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  bool barShown_ = false;
  int entries_ = 0;
  int shown_ = 0;  // the entry the bar stands at
  int filesFailed_ = 0;
};

}  // namespace k2n::cli
