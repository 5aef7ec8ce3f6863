// Sample recipes: short ways to build the sample files the engine tests use.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "sample_files.h"

namespace k2n::test {

using RecordEdit = std::function<void(int record, std::vector<Byte>& bytes)>;

inline samples::ByteVector Preset(Byte version, std::uint32_t seed = 1, samples::ByteVector trailer = {},
                                  RecordEdit edit = {}) {
  samples::PresetSpec spec;
  spec.version = version;
  spec.seed = seed;
  spec.trailer = std::move(trailer);
  spec.edit = std::move(edit);
  return samples::MakePreset(spec);
}

inline samples::ByteVector Song(Byte version, samples::ByteVector events = {}, std::uint32_t seed = 1,
                                samples::ByteVector gap = {}, RecordEdit edit = {}) {
  samples::SongSpec spec;
  spec.version = version;
  spec.seed = seed;
  spec.gap = std::move(gap);
  spec.events = std::move(events);
  spec.edit = std::move(edit);
  return samples::MakeSong(spec);
}

}  // namespace k2n::test
