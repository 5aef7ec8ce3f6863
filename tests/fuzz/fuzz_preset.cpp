// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Any bytes as a preset file: converted in memory, or refused as incomplete;
// and the first bytes as one record of each kind, converted by the compiled
// record map and by the map read row by row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "format/formats.h"
#include "format/record_map.h"
#include "format/record_map_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const auto result = k2n::ConvertFileBytes(k2n::FileKind::Preset, input);
  // A complete preset always becomes a version-4 file of fixed length.
  if (result && result->size() != k2n::kPresetDestSize) std::abort();

  for (const bool legacy : {false, true}) {
    if (size < k2n::SourceRecordSize(legacy)) continue;
    std::vector<std::uint8_t> compiled(k2n::kV4RecordSize);
    std::vector<std::uint8_t> rowByRow(k2n::kV4RecordSize);
    k2n::ConvertRecord(input, legacy, compiled);
    k2n::ConvertRecordRowByRow(input, legacy, rowByRow);
    if (compiled != rowByRow) std::abort();
  }
  return 0;
}
