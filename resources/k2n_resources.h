// The window's resources: the two dialog templates (positions and sizes in
// dialog units), the string table, the icon and the version record. Every
// text the window shows is here; the messages about files that could not be
// converted come from the engine.
#pragma once

#include <array>
#include <string_view>

namespace k2n::res {

// Resource ids.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_K2N_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 134;
inline constexpr int IDM_ABOUTBOX = 0x0010;
// The low four bits of a window-menu command are the toolkit's own.
inline constexpr int kSysCommandMask = 0xFFF0;

// Control ids of the main window.
inline constexpr int IDOK = 1;
inline constexpr int IDC_STATIC = -1;
inline constexpr int IDC_SOURCE_DRIVES = 1004;
inline constexpr int IDC_SOURCE_FILES = 1005;
inline constexpr int IDC_CONVERT = 1008;
inline constexpr int IDC_DEST_LABEL = 1015;
inline constexpr int IDC_SOURCE_PATH = 1018;
inline constexpr int IDC_DEST_PATH = 1019;
inline constexpr int IDC_DONE_TEXT = 1023;
inline constexpr int IDC_SONG_COUNT = 1024;
inline constexpr int IDC_SONG_LABEL = 1025;
inline constexpr int IDC_PRESET_LABEL = 1026;
inline constexpr int IDC_PRESET_COUNT = 1027;
inline constexpr int IDC_PROGRESS = 1028;
inline constexpr int IDC_STATUS = 1031;
inline constexpr int IDC_DEST_DRIVES = 1036;
inline constexpr int IDC_DEST_FILES = 1038;

// A rectangle in dialog units: x px = x * average character width / 4,
// y px = y * font height / 8.
struct DluRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};
inline constexpr int kDluPerCharWidth = 4;
inline constexpr int kDluPerCharHeight = 8;

enum class ControlKind { ListBox, Text, PushButton, ProgressBar, Icon };
enum class Align { Left, Center, Right };

struct ControlTemplate {
  int id = IDC_STATIC;
  std::string_view name{};  // the object name tests and style sheets find it by
  ControlKind kind = ControlKind::Text;
  std::string_view text{};
  DluRect rect{};
  Align align = Align::Left;
  bool wordWrap = false;
  bool horizontalScroll = false;
  bool hidden = false;
  bool defaultButton = false;
  bool noPrefix = false;
};

struct DialogTemplate {
  int id = 0;
  std::string_view caption{};
  int width = 0;  // dialog units
  int height = 0;
};

// Main window, IDD_K2N_DIALOG. Controls in tab order.
inline constexpr DialogTemplate kMainDialog{IDD_K2N_DIALOG, "Tavorn K to N  File Converter", 260, 229};

inline constexpr std::array<ControlTemplate, 20> kMainControls{{
    {.id = IDC_SOURCE_DRIVES,
     .name = "IDC_SOURCE_DRIVES",
     .kind = ControlKind::ListBox,
     .rect = {9, 70, 40, 70}},
    {.id = IDC_SOURCE_FILES,
     .name = "IDC_SOURCE_FILES",
     .kind = ControlKind::ListBox,
     .rect = {57, 70, 64, 70},
     .horizontalScroll = true},
    {.name = "SourceViewHeading",
     .text = "Source File View",
     .rect = {73, 50, 31, 16},
     .align = Align::Center,
     .wordWrap = true},
    {.name = "SourceDriveHeading",
     .text = "Select Source ",
     .rect = {15, 50, 27, 16},
     .align = Align::Center,
     .wordWrap = true},
    {.name = "SourceLabel", .text = "Source Location:", .rect = {10, 142, 66, 8}},
    {.id = IDC_CONVERT,
     .name = "IDC_CONVERT",
     .kind = ControlKind::PushButton,
     .text = "Convert",
     .rect = {104, 14, 60, 14}},
    {.id = IDC_DEST_LABEL,
     .name = "IDC_DEST_LABEL",
     .text = "Destination Location:",
     .rect = {138, 142, 73, 8}},
    {.id = IDC_SOURCE_PATH, .name = "IDC_SOURCE_PATH", .rect = {9, 152, 119, 8}},
    {.id = IDC_DEST_PATH, .name = "IDC_DEST_PATH", .rect = {138, 152, 107, 8}},
    {.id = IDC_DONE_TEXT,
     .name = "IDC_DONE_TEXT",
     .text = "--- Conversion Complete ---",
     .rect = {82, 188, 96, 8},
     .hidden = true},
    {.id = IDC_SONG_LABEL,
     .name = "IDC_SONG_LABEL",
     .text = "Music Files Converted",
     .rect = {93, 197, 103, 8},
     .hidden = true},
    {.id = IDC_PRESET_LABEL,
     .name = "IDC_PRESET_LABEL",
     .text = "Preset Files Converted",
     .rect = {94, 206, 103, 8},
     .hidden = true},
    {.id = IDC_SONG_COUNT, .name = "IDC_SONG_COUNT", .rect = {62, 197, 19, 8}, .align = Align::Right},
    {.id = IDC_PRESET_COUNT, .name = "IDC_PRESET_COUNT", .rect = {62, 206, 19, 8}, .align = Align::Right},
    {.id = IDC_PROGRESS,
     .name = "IDC_PROGRESS",
     .kind = ControlKind::ProgressBar,
     .rect = {82, 175, 118, 9},
     .hidden = true},
    {.id = IDC_STATUS, .name = "IDC_STATUS", .rect = {61, 166, 54, 8}},
    {.id = IDC_DEST_DRIVES,
     .name = "IDC_DEST_DRIVES",
     .kind = ControlKind::ListBox,
     .rect = {137, 70, 40, 70}},
    {.id = IDC_DEST_FILES, .name = "IDC_DEST_FILES", .kind = ControlKind::ListBox, .rect = {186, 70, 64, 70}},
    {.name = "DestDriveHeading",
     .text = " Select Destination",
     .rect = {137, 50, 39, 16},
     .align = Align::Center,
     .wordWrap = true},
    {.name = "DestViewHeading",
     .text = "Destination File View",
     .rect = {199, 50, 38, 16},
     .align = Align::Center,
     .wordWrap = true},
}};

// About box, IDD_ABOUTBOX.
inline constexpr DialogTemplate kAboutDialog{IDD_ABOUTBOX, "About K2N", 255, 71};

inline constexpr std::array<ControlTemplate, 4> kAboutControls{{
    {.name = "AboutIcon", .kind = ControlKind::Icon, .rect = {11, 17, 20, 20}},
    {.name = "AboutVersion", .text = "K2N Conversion Version 3.0", .rect = {53, 9, 119, 8}, .noPrefix = true},
    {.name = "AboutDescription",
     .text = "Tavorn Conversion Utility for converting Kseries V2 and V3 Preset and song files to Nseries V4 "
             "files",
     .rect = {37, 17, 173, 19},
     .wordWrap = true},
    {.id = IDOK,
     .name = "IDOK",
     .kind = ControlKind::PushButton,
     .text = "OK",
     .rect = {198, 48, 50, 16},
     .defaultButton = true},
}};

// String table.
inline constexpr std::string_view kAboutMenuEntry = "&About K2N...";  // IDS_ABOUTBOX

// Texts the window sets.
namespace text {
inline constexpr std::string_view kSourceNotSelected = "Source Not Selected";
inline constexpr std::string_view kDestNotSelected = "Destination Not Selected";
inline constexpr std::string_view kConverting = "Converting ...";
inline constexpr std::string_view kStatusAfterRun = "           ";  // eleven blanks
inline constexpr std::string_view kCountDuringRun = "   ";          // three blanks
// The box of an error that ends a run: the failure, then the file.
inline constexpr std::string_view kRunStopped = "The conversion stopped: %1.";
inline constexpr std::string_view kNoDestinationName = "no destination name can be made from a file name";
inline constexpr std::string_view kUnexpectedError = "unexpected error";
inline constexpr std::string_view kSystemError = "%1 (%2)";
// Drive list entries that are not the last part of a mount point.
inline constexpr std::string_view kHomeDrive = "Home";
inline constexpr std::string_view kRootDrive = "/";
}  // namespace text

// The folder convention of the instruments: looked for in any case, created
// in this spelling.
inline constexpr std::string_view kBrandFolder = "TAVORN";
inline constexpr std::string_view kBrandFolderCreated = "Tavorn";

// Icon IDR_MAINFRAME: drawn in icons/k2n.svg, rendered to PNGs of these sizes.
inline constexpr std::array<int, 8> kIconSizes{16, 22, 24, 32, 48, 64, 128, 256};
inline constexpr std::string_view kIconPngResource = ":/k2n/icons/%1x%1/k2n.png";

// Version record.
namespace version {
inline constexpr std::string_view kFileVersion = "1.0.0.1";
inline constexpr std::string_view kProductVersion = "1.0.0.1";
inline constexpr std::string_view kDescription = "Converter for K to N series Preset and Song Files";
inline constexpr std::string_view kInternalName = "k2n";
inline constexpr std::string_view kProductName = "K2N";
inline constexpr std::string_view kDesktopFileName = "k2n";
}  // namespace version

}  // namespace k2n::res
