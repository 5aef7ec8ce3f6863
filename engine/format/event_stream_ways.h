// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The ways a legacy event stream may be searched and upgraded, for the
// tests and benchmarks that compare them: a run always converts with the
// fastest search this processor runs and the adaptive upgrade.
#pragma once

#include <cstdint>

#include "format/event_stream.h"

namespace k2n {

// How a legacy stream is searched for event markers. Every way finds the
// same markers; they differ in the width of the instructions they use, and
// only the portable one runs on every processor.
enum class MarkerSearch : std::uint8_t { Portable, Avx2, Avx512 };

// Whether this processor can run `search`.
bool IsAvailable(MarkerSearch search);
// The fastest way this processor can run.
MarkerSearch FastestMarkerSearch();

// How the events of a legacy stream are upgraded. Both ways give the same
// bytes. Branch-free work out every upgrade for every event and let a table
// pick, which costs the same whatever order the kinds come in; branching does
// only the upgrade of the event's kind, which is faster while the kinds come
// in runs that the processor predicts. Adaptive chooses for every slice of
// the stream by how often the kind changes among the events at its head.
enum class UpgradeStyle : std::uint8_t { Adaptive, BranchFree, Branching };

// A converter that searches and upgrades as asked; a `search` this
// processor cannot run falls back to the portable one.
EventStreamConverter MakeEventStreamConverter(bool legacy, MarkerSearch search,
                                              UpgradeStyle style = UpgradeStyle::Adaptive);

}  // namespace k2n
