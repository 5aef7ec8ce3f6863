// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// k2n_bench_files: writes the generated files that the benchmarks convert.
//
//   k2n_bench_files folder DIR COUNT      COUNT presets and songs of both versions
//   k2n_bench_files collide DIR COUNT     the same, but half of them collide in pairs
//                                         on their converted name
//   k2n_bench_files small DIR COUNT EVERY COUNT small files, every EVERY-th a preset or song
//   k2n_bench_files song FILE MIB         one song with an event stream of MIB MiB
//
// A folder's files are the same on every run. The big song is of version 2,
// whose events are upgraded, the costlier conversion; it is written piece by
// piece, so that its size does not reach memory.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sample_files.h"

namespace {

namespace fs = std::filesystem;
namespace samples = k2n::samples;
using k2n::Byte;
using samples::ByteVector;

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

// Songs carry event streams from a few KiB up to about 200 KiB, most of them
// short, as recorded songs do.
constexpr double kShortestStream = 2.0 * 1024;
constexpr double kLongestStream = 200.0 * 1024;
// Legacy presets carry bytes after the records they are read for, so that
// both versions are 34-35 KB on disk, as the instruments write them.
constexpr std::size_t kPresetFileSize = 34574;
// Songs among the small files have short streams.
constexpr std::size_t kSmallSongStream = 4096;
constexpr std::size_t kPieceBytes = 4 * 1024 * 1024;

std::string Numbered(std::string_view stem, int n, std::string_view ending) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06d", n);
  return std::string(stem) + digits + std::string(ending);
}

ByteVector Preset(Byte version, std::uint32_t seed) {
  samples::PresetSpec spec;
  spec.version = version;
  spec.seed = seed;
  ByteVector file = samples::MakePreset(spec);
  if (file.size() < kPresetFileSize) {
    const ByteVector tail = samples::MakeRecord(kPresetFileSize - file.size(), seed + 99);
    file.insert(file.end(), tail.begin(), tail.end());
  }
  return file;
}

// The stream length of song n: spread evenly on a logarithmic scale between
// the shortest and the longest, in an order that mixes them.
std::size_t StreamBytes(int n) {
  constexpr double kGolden = 0.6180339887498949;
  const double u = std::fmod(n * kGolden, 1.0);
  return static_cast<std::size_t>(kShortestStream * std::pow(kLongestStream / kShortestStream, u));
}

// The name of file n of a folder: presets and songs of versions 3 and 2 in
// turn, the version-3 ones in capitals.
std::string MixedName(int n) {
  switch (n % 4) {
    case 0:
      return Numbered("ORG", n, ".TPG");
    case 1:
      return Numbered("org", n, ".tpg");
    case 2:
      return Numbered("SNG", n, ".TMR");
    default:
      return Numbered("sng", n, ".tmr");
  }
}

// The contents of file n of a folder, of the kind and version its name says.
ByteVector MixedFile(int n) {
  const auto seed = static_cast<std::uint32_t>(n + 1);
  switch (n % 4) {
    case 0:
      return Preset('3', seed);
    case 1:
      return Preset('2', seed);
    case 2:
      return samples::MakeSong('3', seed, StreamBytes(n));
    default:
      return samples::MakeSong('2', seed, StreamBytes(n));
  }
}

// COUNT files, of which the first half collide in pairs when `collide` is
// set: file n+1 (n even) is written under file n's name with another first
// letter, and the converted name replaces that letter, so both give one
// name. File n's name is in capitals and its twin sorts after it.
int MakeFolder(const fs::path& folder, int count, bool collide) {
  constexpr char kTwinLetter = 'X';
  const int colliding = collide ? count / 2 / 2 * 2 : 0;  // whole pairs only
  fs::create_directories(folder);
  std::uint64_t bytes = 0;
  for (int n = 0; n < count; ++n) {
    std::string name = MixedName(n);
    if (n < colliding && n % 2 == 1) {
      name = MixedName(n - 1);
      name.front() = kTwinLetter;
    }
    const ByteVector file = MixedFile(n);
    samples::WriteFile(folder / name, file);
    bytes += file.size();
  }
  std::cout << folder.string() << ": " << count << " presets and songs, " << bytes << " bytes";
  if (collide) std::cout << ", " << colliding / 2 << " pairs of them on one converted name";
  std::cout << '\n';
  return 0;
}

int MakeSmallFiles(const fs::path& folder, int count, int every) {
  fs::create_directories(folder);
  // The presets and songs are made once and written under many names.
  const ByteVector presets[] = {Preset('3', 1), Preset('2', 2)};
  const ByteVector songs[] = {samples::MakeSong('3', 3, kSmallSongStream),
                              samples::MakeSong('2', 4, kSmallSongStream)};
  std::uint64_t bytes = 0;
  int converted = 0;
  for (int n = 0; n < count; ++n) {
    if (every > 0 && n % every == 0) {
      const int k = converted++;
      const bool preset = k % 2 == 0;
      const ByteVector& file = preset ? presets[(k / 2) % 2] : songs[(k / 2) % 2];
      samples::WriteFile(folder / Numbered(preset ? "ORG" : "SNG", n, preset ? ".TPG" : ".TMR"), file);
      bytes += file.size();
    } else {
      // Notes of some tens to some hundreds of bytes.
      const ByteVector note =
          samples::MakeRecord(64 + static_cast<std::size_t>(n % 449), static_cast<std::uint32_t>(n));
      samples::WriteFile(folder / Numbered("note", n, ".txt"), note);
      bytes += note.size();
    }
  }
  std::cout << folder.string() << ": " << count << " files, " << converted << " presets and songs, " << bytes
            << " bytes\n";
  return 0;
}

int MakeBigSong(const fs::path& path, std::uint64_t mebibytes) {
  samples::SongSpec spec;  // the records and gap, no stream yet
  spec.version = '2';
  const ByteVector head = samples::MakeSong(spec);
  // One piece of stream, written again and again; an event may be cut
  // where two pieces meet, as a damaged song would have it.
  const ByteVector piece = samples::MakeEventStream(kPieceBytes);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  std::uint64_t left = mebibytes * 1024 * 1024;
  while (left > 0 && out) {
    const std::size_t n = left < piece.size() ? static_cast<std::size_t>(left) : piece.size();
    out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(n));
    left -= n;
  }
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  std::cout << path.string() << ": version 2 song with a " << mebibytes << " MiB event stream\n";
  return 0;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

int Usage() {
  std::cerr << "Usage: k2n_bench_files folder DIR COUNT\n"
               "       k2n_bench_files collide DIR COUNT\n"
               "       k2n_bench_files small DIR COUNT EVERY\n"
               "       k2n_bench_files song FILE MIB\n";
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() < 3) return Usage();
  const fs::path target(args[1]);
  try {
    int count = 0;
    int every = 0;
    std::uint64_t mebibytes = 0;
    if ((args[0] == "folder" || args[0] == "collide") && args.size() == 3 && ParseNumber(args[2], count))
      return MakeFolder(target, count, args[0] == "collide");
    if (args[0] == "small" && args.size() == 4 && ParseNumber(args[2], count) && ParseNumber(args[3], every))
      return MakeSmallFiles(target, count, every);
    if (args[0] == "song" && args.size() == 3 && ParseNumber(args[2], mebibytes))
      return MakeBigSong(target, mebibytes);
  } catch (const std::exception& error) {
    std::cerr << "k2n_bench_files: " << error.what() << '\n';
    return kExitFailed;
  }
  return Usage();
}
