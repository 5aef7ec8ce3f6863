// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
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
  samples::PresetSpec recipe;
  recipe.version = version;
  recipe.seed = seed;
  recipe.trailer = std::move(trailer);
  recipe.edit = std::move(edit);
  return samples::MakePreset(recipe);
}

inline samples::ByteVector Song(Byte version, samples::ByteVector events = {}, std::uint32_t seed = 1,
                                samples::ByteVector gap = {}, RecordEdit edit = {}) {
  samples::SongSpec recipe;
  recipe.version = version;
  recipe.seed = seed;
  recipe.gap = std::move(gap);
  recipe.events = std::move(events);
  recipe.edit = std::move(edit);
  return samples::MakeSong(recipe);
}

}  // namespace k2n::test
