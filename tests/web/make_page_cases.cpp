// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// k2n-page-cases FOLDER [BIG_MB]: writes the source folders that the page
// tests convert, in the browser and with k2n-convert, and compare.
//   FOLDER/stick/tavorn/...  a medium whose instruments' folder has a
//                            lower-case name: presets and songs of both
//                            versions, incomplete ones, two names with one
//                            destination, other files and a subfolder
//   FOLDER/ends/...          a folder whose third entry has no destination
//                            name, so that the run ends there
//   FOLDER/big/...           a medium without an instruments' folder holding
//                            a version-2 song of BIG_MB megabytes (default 40)
//                            between two presets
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
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: k2n-page-cases FOLDER [BIG_MB]\n";
    return kExitUsage;
  }
  const fs::path out = argv[1];
  const std::size_t bigMegabytes = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : kDefaultBigMegabytes;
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
  } catch (const std::exception& error) {
    std::cerr << "k2n-page-cases: " << error.what() << '\n';
    return kExitFailed;
  }
  return 0;
}
