// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "run/messages.h"

namespace k2n {

// Turns the codes in a FileMessage into fixed wording, keeping no state. Text picks by problem and
// file kind; Reason prefers the system's error and falls back to the rule. The views returned
// point at constants, so they outlive the message.
std::string_view ProblemText(FileProblem problem, FileKind kind) {
  const bool preset = kind == FileKind::Preset;
  switch (problem) {
    case FileProblem::SourceNotOpened:
      return preset ? text::kNoSourcePreset : text::kNoSourceSong;
    case FileProblem::SourceIncomplete:
      return preset ? text::kIncompletePreset : text::kIncompleteSong;
    case FileProblem::DestinationNotOpened:
    case FileProblem::NameRefused:
      break;
  }
  return preset ? text::kNoDestPreset : text::kNoDestSong;
}

std::string_view RuleText(FileRule rule) {
  switch (rule) {
    case FileRule::None:
      break;
    case FileRule::NotRegularFile:
      return text::kNotRegularFile;
    case FileRule::ReadOnlyFile:
      return text::kReadOnlyFile;
    case FileRule::IsTheSource:
      return text::kIsTheSource;
    case FileRule::NamedLikeSource:
      return text::kNamedLikeSource;
    case FileRule::ChangedWhileRead:
      return text::kChangedWhileRead;
  }
  return {};
}

std::string_view FileMessage::Text() const {
  return ProblemText(problem, kind);
}

std::string FileMessage::Reason() const {
  // An error_code tests true only when its value is nonzero. With both set, the rule is not shown;
  // with neither, RuleText(None) makes this an empty string.
  if (error) return error.message();
  return std::string(RuleText(rule));
}

}  // namespace k2n
