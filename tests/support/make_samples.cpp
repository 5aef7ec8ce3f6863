// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// k2n-samples FOLDER: writes a few generated K-series preset and song files,
// and one file that is neither, into FOLDER (created when missing), for a
// first try of the converter. The files are made from the layouts; nothing
// in them comes from an instrument.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "sample_files.h"

namespace {

namespace fs = std::filesystem;
using k2n::Byte;
using k2n::samples::ByteVector;

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
constexpr std::size_t kEventStreamBytes = 4096;  // about 400 events per song

struct Sample {
  std::string_view name;
  std::string_view what;
  ByteVector bytes;
};

ByteVector Preset(Byte version, std::uint32_t seed) {
  k2n::samples::PresetSpec spec;
  spec.version = version;
  spec.seed = seed;
  return k2n::samples::MakePreset(spec);
}

ByteVector Song(Byte version, std::uint32_t seed) {
  k2n::samples::SongSpec spec;
  spec.version = version;
  spec.seed = seed;
  spec.events = k2n::samples::MakeEventStream(kEventStreamBytes, seed);
  return k2n::samples::MakeSong(spec);
}

ByteVector Text(std::string_view text) {
  return ByteVector(text.begin(), text.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]).starts_with("-")) {
    std::cerr << "Usage: k2n-samples FOLDER\n"
                 "Writes generated K-series preset (*.tpg) and song (*.tmr) files into FOLDER.\n";
    return kExitUsage;
  }
  const fs::path folder = argv[1];
  const Sample samples[] = {
      {"ORGAN1.TPG", "preset, version 3", Preset('3', 1)},
      {"ORGAN2.TPG", "preset, version 2", Preset('2', 2)},
      {"SONG1.TMR", "song, version 3", Song('3', 3)},
      {"SONG2.TMR", "song, version 2", Song('2', 4)},
      {"README.TXT", "not a K-series file", Text("Sample files made by k2n-samples.\n")},
  };
  try {
    fs::create_directories(folder);
    for (const Sample& sample : samples) {
      k2n::samples::WriteFile(folder / sample.name, sample.bytes);
      std::cout << (folder / sample.name).string() << ": " << sample.what << '\n';
    }
  } catch (const std::exception& error) {
    std::cerr << "k2n-samples: " << error.what() << '\n';
    return kExitFailed;
  }
  return 0;
}
