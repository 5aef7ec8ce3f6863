// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// k2n-page-cases FOLDER [BIG_MB [MANY]]: writes the source folders that the
// page tests convert, in the browser and with k2n-convert, and compare.
//   FOLDER/stick/tavorn/...  a medium whose instruments' folder has a
//                            lower-case name: presets and songs of both
//                            versions, incomplete ones, two names with one
//                            destination, other files, a hidden preset and
//                            a subfolder
//   FOLDER/ends/...          a folder whose third entry has no destination
//                            name, so that the run ends there
//   FOLDER/big/...           a medium without an instruments' folder holding
//                            a version-2 song of BIG_MB megabytes (default 40)
//                            between two presets
//   FOLDER/blocked/...       three presets, the second of which meets a
//                            folder at its destination name (the tests make
//                            that folder in the destination)
//   FOLDER/backslash/...     two presets, the second named with a backslash,
//                            which the file systems of sticks cannot hold
//   FOLDER/many/...          MANY small presets (default 0: none), for
//                            measuring runs of many files
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "sample_files.h"

namespace {
namespace fs = std::filesystem;
using k2n::Byte;
using k2n::samples::ByteVector;
using k2n::samples::MakePreset;
using k2n::samples::MakeSong;

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
constexpr std::size_t kStreamBytes = 4096;  // about 500 events
constexpr std::size_t kMegabyte = 1 << 20;
constexpr std::size_t kDefaultBigMegabytes = 40;
constexpr int kNameDigits = 4;  // many/P0000.TPG ...
// Cut short inside the records, so the file is incomplete.
constexpr std::size_t kIncompleteBytes = 5000;

ByteVector Cut(ByteVector bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

ByteVector Text(std::string_view text) {
  return ByteVector(text.begin(), text.end());
}

void Write(const fs::path& folder, std::string_view name, const ByteVector& bytes) {
  fs::create_directories(folder);
  k2n::samples::WriteFile(folder / name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::cerr << "usage: k2n-page-cases FOLDER [BIG_MB [MANY]]\n";
    return kExitUsage;
  }
  const fs::path out = argv[1];
  const std::size_t bigMegabytes = argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : kDefaultBigMegabytes;
  const std::size_t many = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 0;
  try {
    const fs::path stick = out / "stick" / "tavorn";
    Write(stick, "ORGAN1.TPG", MakePreset('3', 1));
    Write(stick, "organ2.tpg", MakePreset('2', 2));
    Write(stick, "SONG1.TMR", MakeSong('3', 3, kStreamBytes));
    Write(stick, "Song2.Tmr", MakeSong('2', 4, kStreamBytes));
    Write(stick, "SHORT.TPG", Cut(MakePreset('3', 5), kIncompleteBytes));
    Write(stick, "SHORT.TMR", Cut(MakeSong('2', 6, kStreamBytes), kIncompleteBytes));
    Write(stick, "AB.TPG", MakePreset('3', 7));  // both become NB.NPG; XB.TPG's stays
    Write(stick, "XB.TPG", MakePreset('2', 8));
    Write(stick, "README.TXT", Text("not a K-series file\n"));
    Write(stick, ".HIDDEN.TPG", MakePreset('3', 20));  // hidden: a run leaves it alone
    fs::create_directories(stick / "Backup.tpg");
    Write(out / "stick", "NOTES.TPG", MakePreset('3', 9));  // beside the instruments' folder: not read

    const fs::path ends = out / "ends";
    Write(ends, "A1.TPG", MakePreset('3', 10));
    Write(ends, "B2.TMR", MakeSong('3', 11, kStreamBytes));
    Write(ends, "Cnotpg", MakePreset('3', 12));
    Write(ends, "D4.TPG", MakePreset('2', 13));

    const fs::path big = out / "big";
    Write(big, "A1.TPG", MakePreset('3', 14));
    Write(big, "BIG.TMR", MakeSong('2', 15, bigMegabytes * kMegabyte));
    Write(big, "C3.TPG", MakePreset('2', 16));

    const fs::path blocked = out / "blocked";
    Write(blocked, "A1.TPG", MakePreset('3', 17));
    Write(blocked, "B2.TPG", MakePreset('2', 18));
    Write(blocked, "C3.TMR", MakeSong('3', 19, kStreamBytes));

    const fs::path backslash = out / "backslash";
    Write(backslash, "A1.TPG", MakePreset('3', 21));
    Write(backslash, "B\\2.TPG", MakePreset('2', 22));

    const fs::path manyFolder = out / "many";
    fs::create_directories(manyFolder);
    for (std::size_t i = 0; i < many; ++i) {
      std::string number = std::to_string(i);
      number.insert(0, kNameDigits - std::min<std::size_t>(number.size(), kNameDigits), '0');
      Write(manyFolder, "P" + number + ".TPG", MakePreset(i % 2 == 0 ? '3' : '2', static_cast<int>(i % 200)));
    }
  } catch (const std::exception& error) {
    std::cerr << "k2n-page-cases: " << error.what() << '\n';
    return kExitFailed;
  }
  return 0;
}
