// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Builds K-series preset and song files from their layouts, for tests,
// benchmarks and a first try. Nothing here comes from real instruments: the
// record bytes are patterns chosen by the caller or derived from a seed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "format/formats.h"

namespace k2n::samples {

using ByteVector = std::vector<Byte>;

// A header of 1024 bytes: a recognisable pattern, the version character at
// byte 29.
ByteVector MakeHeader(Byte versionCharacter, std::uint32_t seed = 1);

// A record of `size` bytes filled from `seed`; the same seed gives the same
// bytes.
ByteVector MakeRecord(std::size_t size, std::uint32_t seed);

struct PresetSpec {
  Byte version = '3';      // '2' lays out 50 legacy records, anything else 55 of 610
  std::uint32_t seed = 1;  // record r is MakeRecord(size, seed * 1000 + r)
  ByteVector trailer;      // bytes after the records
  // Called for every record after it has been filled, to set chosen bytes.
  std::function<void(int record, std::vector<Byte>& bytes)> edit;
};
ByteVector MakePreset(const PresetSpec& spec);

struct SongSpec {
  Byte version = '3';  // '3' is version 3; anything else is laid out as legacy
  std::uint32_t seed = 1;
  ByteVector gap;     // bytes between the records and the event stream (filled if empty)
  ByteVector events;  // the event stream
  std::function<void(int record, std::vector<Byte>& bytes)> edit;
};
ByteVector MakeSong(const SongSpec& spec);

// The common cases: a preset, and a song with a generated event stream of
// `streamBytes` bytes, each of `version` and built from `seed`.
ByteVector MakePreset(Byte version, std::uint32_t seed);
ByteVector MakeSong(Byte version, std::uint32_t seed, std::size_t streamBytes);

// An 8-byte song event.
ByteVector Event(Byte b1, Byte b2, Byte kind, Byte selector, Byte b5, Byte b6, Byte b7);

// A stream of `bytes` bytes, dense in events of every kind that legacy songs
// upgrade, with plain bytes between them.
ByteVector MakeEventStream(std::size_t bytes, std::uint32_t seed = 1);

void WriteFile(const std::filesystem::path& path, const ByteVector& bytes);
ByteVector ReadFile(const std::filesystem::path& path);

}  // namespace k2n::samples
