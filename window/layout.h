// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The window's layout in dialog units: a unit across is a quarter of the
// font's average character width, a unit down an eighth of its height, so
// the window grows and shrinks with its font.
#pragma once

namespace k2n::window::layout {

struct DluRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};
struct DluSize {
  int w = 0;
  int h = 0;
};
inline constexpr int kDluPerCharWidth = 4;
inline constexpr int kDluPerCharHeight = 8;

// Main window: two columns, each a drive list with its folder view under
// two-line headings (with room for the leading between the lines at small
// font sizes), "Convert" above them and the run's display below. A
// drive list holds an eleven-letter medium name whole beside its scroll bar.
inline constexpr DluSize kMainWindow{280, 229};
inline constexpr DluRect kSourceDrives{9, 70, 72, 70};
inline constexpr DluRect kSourceFiles{86, 70, 50, 70};
inline constexpr DluRect kSourceViewHeading{96, 50, 31, 18};
inline constexpr DluRect kSourceDriveHeading{31, 50, 27, 18};
inline constexpr DluRect kSourceLabel{10, 142, 66, 8};
inline constexpr DluRect kConvert{110, 14, 60, 14};
inline constexpr DluRect kDestLabel{145, 142, 73, 8};
inline constexpr DluRect kSourcePath{9, 152, 127, 8};
inline constexpr DluRect kDestPath{145, 152, 126, 8};
// Why the destination chosen cannot be written, where that is known; the
// run's display below is hidden while it shows.
inline constexpr DluRect kDestWarning{145, 160, 126, 24};
inline constexpr DluRect kDoneText{92, 188, 96, 8};
inline constexpr DluRect kSongLabel{103, 197, 103, 8};
inline constexpr DluRect kPresetLabel{104, 206, 103, 8};
inline constexpr DluRect kSongCount{72, 197, 19, 8};
inline constexpr DluRect kPresetCount{72, 206, 19, 8};
inline constexpr DluRect kProgress{92, 175, 118, 9};
inline constexpr DluRect kStatus{71, 166, 54, 8};
inline constexpr DluRect kDestDrives{144, 70, 72, 70};
inline constexpr DluRect kDestFiles{221, 70, 50, 70};
inline constexpr DluRect kDestDriveHeading{160, 50, 39, 18};
inline constexpr DluRect kDestViewHeading{227, 50, 38, 18};

// About box: the icon, the version, the description and "OK".
inline constexpr DluSize kAboutBox{255, 71};
inline constexpr DluRect kAboutIcon{11, 17, 20, 20};
inline constexpr DluRect kAboutVersion{53, 9, 119, 8};
inline constexpr DluRect kAboutDescription{37, 17, 173, 19};
inline constexpr DluRect kAboutOk{198, 48, 50, 16};

}  // namespace k2n::window::layout
