// Any bytes as a preset file: converted in memory, or refused as incomplete.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto result = k2n::ConvertFileBytes(k2n::FileKind::Preset, std::span(data, size));
  // A complete preset always becomes a version-4 file of fixed length.
  if (result && result->size() != k2n::kPresetDestSize) std::abort();
  return 0;
}
