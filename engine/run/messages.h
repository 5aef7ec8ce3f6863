// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// What a run tells the faces of a file it could not convert: the fixed
// text, the file, and the system's reason or the rule that refused it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace k2n {

// A file that could not be converted: the fixed text (as "Could not open
// Source Preset File"), the file it concerns, and why: the system's error
// where the system refused, or the rule of ours that refused the file. A
// source that is too short has neither: the text says it all.
struct FileMessage {
  std::string_view text;
  std::filesystem::path file;
  std::error_code error;
  std::string_view rule;

  // The reason as it is shown after the file: the system's own words for
  // its error, or the rule; empty when there is neither.
  std::string Reason() const;
};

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
