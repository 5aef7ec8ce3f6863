// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "sample_files.h"

#include <array>
#include <fstream>
#include <stdexcept>

namespace k2n::samples {
namespace {

// A small deterministic generator (xorshift32), so that files are the same
// on every machine.
class Pattern {
 public:
  // The state must never be zero, since shifts and XORs of zero give zero and every byte would
  // then be 0. The multiplier is odd, so exactly one seed lands on zero, and that one starts from
  // 1 instead.
  explicit Pattern(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {
    if (state_ == 0) state_ = 1;
  }
  Byte Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<Byte>(state_ >> 24);
  }

 private:
  std::uint32_t state_;
};

// Record r is filled from seed * 1000 + r, so seed 2 fills record 3 from 2003, and neighbouring
// seeds share no record while `count` stays within 1000. `edit` may be empty; otherwise it changes
// the record before it is appended, at whatever length it then has.
void AppendRecords(ByteVector& file, int count, std::size_t size, std::uint32_t seed,
                   const std::function<void(int, std::vector<Byte>&)>& edit) {
  for (int r = 0; r < count; ++r) {
    ByteVector record = MakeRecord(size, seed * 1000 + static_cast<std::uint32_t>(r));
    if (edit) edit(r, record);
    file.insert(file.end(), record.begin(), record.end());
  }
}

}  // namespace

ByteVector MakeHeader(Byte versionCharacter, std::uint32_t seed) {
  ByteVector header = MakeRecord(kHeaderSize, seed + 7777);
  // Set after the fill, which would otherwise overwrite it.
  header[kVersionAt] = versionCharacter;
  return header;
}

ByteVector MakeRecord(std::size_t size, std::uint32_t seed) {
  Pattern pattern(seed);
  ByteVector record(size);
  for (auto& b : record) b = pattern.Next();
  return record;
}

ByteVector MakePreset(const PresetSpec& spec) {
  const bool legacy = spec.version == kVersion2;
  ByteVector file = MakeHeader(spec.version, spec.seed);
  AppendRecords(file, legacy ? kLegacyPresetRecords : kPresetRecords, SourceRecordSize(legacy), spec.seed,
                spec.edit);
  file.insert(file.end(), spec.trailer.begin(), spec.trailer.end());
  return file;
}

ByteVector MakeSong(const SongSpec& spec) {
  const bool legacy = spec.version != kVersion3;
  ByteVector file = MakeHeader(spec.version, spec.seed);
  AppendRecords(file, legacy ? kLegacySongRecords : kSongRecords, SourceRecordSize(legacy), spec.seed,
                spec.edit);
  const std::size_t start = EventStreamStart(legacy);
  if (spec.gap.empty()) {
    // The subtraction is unsigned, so header and records must not reach past `start`; an `edit`
    // that lengthens records uses up this room.
    const ByteVector gap = MakeRecord(start - file.size(), spec.seed + 4242);
    file.insert(file.end(), gap.begin(), gap.end());
  } else {
    // A caller's gap has to fit exactly, or the events would begin at the wrong offset.
    if (file.size() + spec.gap.size() != start)
      throw std::invalid_argument("gap must reach the event stream");
    file.insert(file.end(), spec.gap.begin(), spec.gap.end());
  }
  file.insert(file.end(), spec.events.begin(), spec.events.end());
  return file;
}

ByteVector MakePreset(Byte version, std::uint32_t seed) {
  PresetSpec spec;
  spec.version = version;
  spec.seed = seed;
  return MakePreset(spec);
}

ByteVector MakeSong(Byte version, std::uint32_t seed, std::size_t streamBytes) {
  SongSpec spec;
  spec.version = version;
  spec.seed = seed;
  spec.events = MakeEventStream(streamBytes, seed);
  return MakeSong(spec);
}

ByteVector Event(Byte b1, Byte b2, Byte kind, Byte selector, Byte b5, Byte b6, Byte b7) {
  return {0xF6, b1, b2, kind, selector, b5, b6, b7};
}

// Each round adds one event of 8 bytes and 0 to 3 plain bytes. The last round can overshoot by up
// to 10 bytes, which the 16 spare bytes in the reserve cover.
ByteVector MakeEventStream(std::size_t bytes, std::uint32_t seed) {
  // kind and selector pairs that a legacy song upgrades, and some it keeps
  static constexpr std::array<std::array<Byte, 2>, 10> kKinds{
      {{0, 3}, {1, 0}, {1, 41}, {4, 23}, {5, 0}, {6, 11}, {15, 39}, {2, 9}, {0, 0}, {7, 1}}};
  Pattern pattern(seed);
  ByteVector stream;
  stream.reserve(bytes + 16);
  while (stream.size() < bytes) {
    const auto& ks = kKinds[pattern.Next() % kKinds.size()];
    const ByteVector e =
        Event(pattern.Next(), pattern.Next(), ks[0], ks[1], pattern.Next(), pattern.Next(), pattern.Next());
    stream.insert(stream.end(), e.begin(), e.end());
    const int plain = pattern.Next() % 4;
    // The mask keeps plain bytes at 0x7F or below, so none can pass for the 0xF6 that opens an
    // event.
    for (int i = 0; i < plain; ++i) stream.push_back(pattern.Next() & 0x7F);
  }
  // Cuts to the exact length, so the last event may be incomplete.
  stream.resize(bytes);
  return stream;
}

void WriteFile(const std::filesystem::path& path, const ByteVector& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also makes the write fail, so this one test covers both.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

ByteVector ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Without this test a missing file would read as an empty one.
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace k2n::samples
