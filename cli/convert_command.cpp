#include "convert_command.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "console_report.h"
#include "conversion_engine.h"
#include "media.h"

namespace k2n::cli {
namespace fs = std::filesystem;
namespace {

// One SOURCE, checked: a folder to convert as a run does, or a single file
// of `folder`.
struct Source {
  fs::path folder;
  std::string file;  // empty for a folder
};

// A check that failed: the message, and that the command ends with it.
struct Refusal {
  std::string message;
};

std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

std::optional<Refusal> CheckSource(const fs::path& arg, bool media, std::vector<Source>& sources) {
  std::error_code error;
  const fs::file_status status = fs::status(arg, error);
  if (!fs::exists(status)) {
    return Refusal{"cannot find SOURCE " + Quoted(arg) + ": " +
                   (error ? error.message() : std::string("No such file or directory"))};
  }
  if (fs::is_directory(status)) {
    sources.push_back({media ? MediaSourceFolder(arg) : arg, {}});
    return std::nullopt;
  }
  if (media) return Refusal{"SOURCE " + Quoted(arg) + " is not the root folder of a medium"};
  const std::string name = arg.filename().string();
  if (!fs::is_regular_file(status) || KindOfEntry(name) == EntryKind::Other) {
    return Refusal{"SOURCE " + Quoted(arg) +
                   " is neither a folder nor a preset (*.tpg) or song (*.tmr) file"};
  }
  sources.push_back({arg.parent_path(), name});
  return std::nullopt;
}

// The folder to write into; created unless this is a dry run.
std::optional<Refusal> CheckDest(const ConvertOptions& options, fs::path& folder) {
  const fs::path& dest = options.dest;
  std::error_code error;
  const fs::file_status status = fs::status(dest, error);
  if (fs::exists(status) && !fs::is_directory(status)) {
    return Refusal{"DEST " + Quoted(dest) + " is not a folder"};
  }
  if (options.media) {
    if (!fs::exists(status)) {
      return Refusal{"cannot find DEST " + Quoted(dest) + ": " +
                     (error ? error.message() : std::string("No such file or directory"))};
    }
    folder = MediaDestFolder(dest, !options.dryRun);
    return std::nullopt;
  }
  folder = dest;
  if (!fs::exists(status) && !options.dryRun) {
    fs::create_directories(dest, error);
    if (error) return Refusal{"cannot create DEST " + Quoted(dest) + ": " + error.message()};
  }
  return std::nullopt;
}

}  // namespace

int RunConvertCommand(const ConvertOptions& options, std::ostream& out, std::ostream& err,
                      bool errIsTerminal) {
  ConsoleReport report(out, err, errIsTerminal);
  // Every argument is checked before anything is converted.
  std::vector<Source> sources;
  fs::path destFolder;
  try {
    for (const fs::path& arg : options.sources) {
      if (auto refusal = CheckSource(arg, options.media, sources)) {
        report.ShowError(refusal->message);
        return kExitError;
      }
    }
    if (auto refusal = CheckDest(options, destFolder)) {
      report.ShowError(refusal->message);
      return kExitError;
    }
  } catch (const std::exception& error) {  // a medium that cannot be listed or written
    report.ShowError(error.what());
    return kExitError;
  }

  ConversionEngine engine(report, EngineOptions{.dryRun = options.dryRun});
  engine.SetDestPath(destFolder);
  try {
    for (const Source& source : sources) {
      engine.SetSourcePath(source.folder);
      if (source.file.empty()) {
        engine.RunConversion(report);
      } else {
        engine.ConvertEntry(source.file, report);
      }
    }
  } catch (const std::exception& error) {
    // A file error or an entry without a destination name ends the run; the
    // files reported so far stay converted.
    report.ShowError(error.what());
    report.ShowError("conversion stopped early");
    return kExitError;
  }
  report.ShowCounts(engine.SongsConverted(), engine.PresetsConverted(), options.dryRun);
  return report.FilesFailed() > 0 ? kExitSomeFailed : kExitConverted;
}

}  // namespace k2n::cli
