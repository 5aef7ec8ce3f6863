// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// What a run tells the faces of a file it could not convert: which problem,
// the kind of file, the file, and the system's reason or the rule of ours
// that refused it. Each face words the problem in its own way; the fixed
// English texts are here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "format/formats.h"

namespace k2n {

// What stood against a file.
enum class FileProblem {
  SourceNotOpened,       // the source could not be opened, or not read as one file
  SourceIncomplete,      // the source is shorter than its layout
  DestinationNotOpened,  // the destination could not be created or replaced
  NameRefused,           // the medium does not take the destination's name
};

// The rules of ours that refuse a file where the system would not.
enum class FileRule {
  None,
  NotRegularFile,    // a folder, a device, a pipe
  ReadOnlyFile,      // a destination we may not write
  IsTheSource,       // the destination is the file being read
  NamedLikeSource,   // a destination named like a source that is no conversion of ours
  ChangedWhileRead,  // the source was rewritten or cut short meanwhile
};

// A file that could not be converted, and why: the system's error where the
// system refused, or the rule of ours that refused the file. A source that
// is too short has neither: the problem says it all.
struct FileMessage {
  FileProblem problem = FileProblem::SourceNotOpened;
  FileKind kind = FileKind::Preset;
  std::filesystem::path file;
  std::error_code error;
  FileRule rule = FileRule::None;

  // The fixed English text of the problem ("Could not open Source Preset File").
  std::string_view Text() const;
  // The reason in English as it is shown after the file: the system's own
  // words for its error, or the rule's text; empty when there is neither.
  std::string Reason() const;
};

// The fixed English text of a problem with a file of `kind`. A name that the
// medium refuses is a destination that could not be opened.
std::string_view ProblemText(FileProblem problem, FileKind kind);
// The English text of a rule; empty for None.
std::string_view RuleText(FileRule rule);

// Receives the messages about files that could not be converted.
class UserMessages {
 public:
  virtual ~UserMessages() = default;
  virtual void ShowFileMessage(const FileMessage& message) = 0;
};

// The messages of files that could not be converted.
namespace text {
inline constexpr std::string_view kNoSourcePreset = "Could not open Source Preset File";
inline constexpr std::string_view kNoDestPreset = "Could not open Destination Preset File";
inline constexpr std::string_view kNoSourceSong = "Could not open Source Music File";
inline constexpr std::string_view kNoDestSong = "Could not open Destination Music File";
inline constexpr std::string_view kIncompletePreset = "Source Preset File is incomplete";
inline constexpr std::string_view kIncompleteSong = "Source Music File is incomplete";

// The rules that refuse a file where the system would not.
inline constexpr std::string_view kNotRegularFile = "not a regular file";
inline constexpr std::string_view kReadOnlyFile = "read-only file";
inline constexpr std::string_view kIsTheSource = "it is the source file";
inline constexpr std::string_view kNamedLikeSource = "named like a source file; never replaced";
inline constexpr std::string_view kChangedWhileRead = "changed while it was read";
}  // namespace text

}  // namespace k2n
