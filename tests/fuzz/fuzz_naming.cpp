// Any bytes as a file name: a destination name, or the invalid-argument
// error, never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "conversion_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  try {
    const std::string dest = k2n::MakeDestinationName(name);
    // Same length; differs at most in two places, both now N.
    if (dest.size() != name.size() || dest.front() != 'N') std::abort();
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
