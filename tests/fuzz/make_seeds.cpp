// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets: generated presets and songs of
// both versions, and short event streams and names.
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "sample_files.h"

namespace fs = std::filesystem;
using k2n::samples::ByteVector;

// Lays out one subfolder per fuzz target under the folder given as the only argument. The preset
// and song seeds are bare generated files, while a run seed puts three control bytes before such a
// file and an event stream seed puts two bytes before its events. A naming seed is just the text
// of a name.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path root(argv[1]);
  // Made before any seed is written; folders that already exist are accepted, so the program can
  // run again over the same root.
  for (const char* target : {"preset", "song", "event_stream", "naming", "run"})
    fs::create_directories(root / target);

  // The versions are the characters '2' and '3', not the numbers, so the same byte also gives the
  // file names v2 and v3.
  for (const k2n::Byte version : {'2', '3'}) {
    const std::string v(1, static_cast<char>(version));
    k2n::samples::PresetSpec preset;
    preset.version = version;
    k2n::samples::WriteFile(root / "preset" / ("v" + v), k2n::samples::MakePreset(preset));
    k2n::samples::SongSpec song;
    song.version = version;
    song.events = k2n::samples::MakeEventStream(256, version);
    k2n::samples::WriteFile(root / "song" / ("v" + v), k2n::samples::MakeSong(song));
  }
  // A whole run: the ways there (see fuzz_run.cpp) before each file.
  struct Way {
    const char* name;
    k2n::Byte how;
    k2n::Byte copyPiece;
    k2n::Byte copies;
  };
  const Way presetWays[] = {{"plain", 0, 0, 0xFF}, {"hidden-threaded-earlier", 8 | 16 | 32, 0, 0xFF}};
  const Way songWays[] = {{"whole", 1, 0, 0xFF},
                          {"streamed", 1 | 2, 0, 0xFF},
                          {"stretched", 1 | 2 | 4, 0, 0xFF},
                          {"stretched-pieces-refused", 1 | 2 | 4, 3, 2},
                          {"hidden-threaded-earlier", 1 | 2 | 8 | 16 | 32, 1, 0}};
  for (const k2n::Byte version : {'2', '3'}) {
    const std::string v(1, static_cast<char>(version));
    k2n::samples::PresetSpec preset;
    preset.version = version;
    k2n::samples::SongSpec song;
    song.version = version;
    song.events = k2n::samples::MakeEventStream(4096, version);
    for (const bool isSong : {false, true}) {
      const ByteVector file = isSong ? k2n::samples::MakeSong(song) : k2n::samples::MakePreset(preset);
      // The two arrays differ in length, two ways against five, so both become spans to give the
      // conditional a single type.
      for (const Way& way : isSong ? std::span<const Way>(songWays) : std::span<const Way>(presetWays)) {
        // The order of these bytes is part of the input's layout: "stretched" has 1 | 2 | 4 = 7,
        // so its inputs start 7, 0, 255 and the file follows.
        ByteVector input{way.how, way.copyPiece, way.copies};
        input.insert(input.end(), file.begin(), file.end());
        k2n::samples::WriteFile(root / "run" / ((isSong ? "song-v" : "preset-v") + v + "-" + way.name),
                                input);
      }
    }
  }
  for (const int legacy : {0, 1}) {
    // Both streams are built from the same arguments, so legacy0 and legacy1 differ in this first
    // byte alone.
    ByteVector stream{static_cast<k2n::Byte>(legacy), 7};
    const ByteVector events = k2n::samples::MakeEventStream(512, 3);
    stream.insert(stream.end(), events.begin(), events.end());
    k2n::samples::WriteFile(root / "event_stream" / ("legacy" + std::to_string(legacy)), stream);
  }
  // Each text is both the seed's file name and its whole content.
  for (const char* name : {"ab12.tpg", "x.y.tmr", "abctpg", ".tpg"}) {
    const std::string text(name);
    k2n::samples::WriteFile(root / "naming" / text, ByteVector(text.begin(), text.end()));
  }
  return 0;
}
