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
// two-line headings, "Convert" above them and the run's display below.
inline constexpr DluSize kMainWindow{260, 229};
inline constexpr DluRect kSourceDrives{9, 70, 40, 70};
inline constexpr DluRect kSourceFiles{57, 70, 64, 70};
inline constexpr DluRect kSourceViewHeading{73, 50, 31, 16};
inline constexpr DluRect kSourceDriveHeading{15, 50, 27, 16};
inline constexpr DluRect kSourceLabel{10, 142, 66, 8};
inline constexpr DluRect kConvert{104, 14, 60, 14};
inline constexpr DluRect kDestLabel{138, 142, 73, 8};
inline constexpr DluRect kSourcePath{9, 152, 119, 8};
inline constexpr DluRect kDestPath{138, 152, 107, 8};
inline constexpr DluRect kDoneText{82, 188, 96, 8};
inline constexpr DluRect kSongLabel{93, 197, 103, 8};
inline constexpr DluRect kPresetLabel{94, 206, 103, 8};
inline constexpr DluRect kSongCount{62, 197, 19, 8};
inline constexpr DluRect kPresetCount{62, 206, 19, 8};
inline constexpr DluRect kProgress{82, 175, 118, 9};
inline constexpr DluRect kStatus{61, 166, 54, 8};
inline constexpr DluRect kDestDrives{137, 70, 40, 70};
inline constexpr DluRect kDestFiles{186, 70, 64, 70};
inline constexpr DluRect kDestDriveHeading{137, 50, 39, 16};
inline constexpr DluRect kDestViewHeading{199, 50, 38, 16};

// About box: the icon, the version, the description and "OK".
inline constexpr DluSize kAboutBox{255, 71};
inline constexpr DluRect kAboutIcon{11, 17, 20, 20};
inline constexpr DluRect kAboutVersion{53, 9, 119, 8};
inline constexpr DluRect kAboutDescription{37, 17, 173, 19};
inline constexpr DluRect kAboutOk{198, 48, 50, 16};

}  // namespace k2n::window::layout
