// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Any bytes as an event stream, converted at once and in pieces of a size
// the input chooses: an event that straddles two pieces must come out as if
// the stream had been read whole. Every way of finding the event markers
// that this processor offers, and every way of upgrading the events, must
// give what the portable, branch-free conversion gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "format/event_stream.h"
#include "format/event_stream_ways.h"

namespace {

std::vector<std::uint8_t> ConvertWhole(std::span<const std::uint8_t> stream, bool legacy,
                                       k2n::MarkerSearch search,
                                       k2n::UpgradeStyle style = k2n::UpgradeStyle::BranchFree) {
  std::vector<std::uint8_t> out;
  k2n::EventStreamConverter converter = k2n::MakeEventStreamConverter(legacy, search, style);
  converter.Convert(stream, out);
  converter.Finish(out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool legacy = (data[0] & 1) != 0;
  const std::size_t piece = 1 + data[1] % 16;  // 1..16 bytes
  const std::span<const std::uint8_t> stream(data + 2, size - 2);

  const std::vector<std::uint8_t> whole = ConvertWhole(stream, legacy, k2n::MarkerSearch::Portable);
  for (const auto search : {k2n::MarkerSearch::Avx2, k2n::MarkerSearch::Avx512}) {
    if (k2n::IsAvailable(search) && ConvertWhole(stream, legacy, search) != whole) std::abort();
  }
  for (const auto style : {k2n::UpgradeStyle::Branching, k2n::UpgradeStyle::Adaptive}) {
    if (ConvertWhole(stream, legacy, k2n::FastestMarkerSearch(), style) != whole) std::abort();
  }

  std::vector<std::uint8_t> pieces;
  k2n::EventStreamConverter inPieces(legacy);
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    inPieces.Convert(stream.subspan(at, std::min(piece, stream.size() - at)), pieces);
  }
  inPieces.Finish(pieces);

  if (whole != pieces) std::abort();
  if (!legacy && whole.size() != stream.size()) std::abort();
  return 0;
}
