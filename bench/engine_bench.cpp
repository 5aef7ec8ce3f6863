// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// In-memory conversion of whole preset and song files, in bytes of source
// per second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <vector>

#include "format/event_stream.h"
#include "format/event_stream_ways.h"
#include "format/formats.h"
#include "sample_files.h"

namespace k2n {
namespace {

constexpr std::size_t kStreamBytes = 1024 * 1024;  // the event stream of each song

samples::ByteVector MakeSource(FileKind kind, Byte version) {
  if (kind == FileKind::Preset) {
    samples::PresetSpec spec;
    spec.version = version;
    return samples::MakePreset(spec);
  }
  samples::SongSpec spec;
  spec.version = version;
  spec.events = samples::MakeEventStream(kStreamBytes);
  return samples::MakeSong(spec);
}

void ConvertInMemory(benchmark::State& state, FileKind kind, Byte version) {
  const samples::ByteVector source = MakeSource(kind, version);
  std::vector<Byte> dest;  // reused, as the engine reuses its buffers from file to file
  for (auto _ : state) {
    if (!ConvertFileBytes(kind, source, dest)) state.SkipWithError("the sample file is incomplete");
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.size()));
}

BENCHMARK_CAPTURE(ConvertInMemory, PresetVersion3, FileKind::Preset, Byte{'3'});
BENCHMARK_CAPTURE(ConvertInMemory, PresetLegacy, FileKind::Preset, Byte{'2'});
BENCHMARK_CAPTURE(ConvertInMemory, SongVersion3With1MiBStream, FileKind::Song, Byte{'3'});
BENCHMARK_CAPTURE(ConvertInMemory, SongLegacyWith1MiBStream, FileKind::Song, Byte{'2'});

// The event stream of a legacy song whose events come in runs of one kind,
// as a recording holds runs of notes or controller moves, rather than every
// kind in random turn: the same upgrades, with branches that the processor
// predicts.
samples::ByteVector EventsInRuns() {
  constexpr std::array<std::array<Byte, 2>, 8> kKinds{
      {{0, 3}, {1, 0}, {1, 41}, {4, 23}, {5, 0}, {6, 11}, {15, 39}, {2, 9}}};  // kind, selector
  constexpr std::size_t kRun = 16;                                             // events of one kind in a row
  samples::ByteVector stream;
  const samples::ByteVector noise = samples::MakeRecord(kStreamBytes, 7);
  for (std::size_t i = 0; stream.size() < kStreamBytes; ++i) {
    const auto& [kind, selector] = kKinds[(i / kRun) % kKinds.size()];
    const auto value = [&](std::size_t k) {
      return static_cast<Byte>(noise[(8 * i + k) % noise.size()] & 0x7F);
    };
    const samples::ByteVector event =
        samples::Event(value(1), value(2), kind, selector, value(5), value(6), value(7));
    stream.insert(stream.end(), event.begin(), event.end());
  }
  stream.resize(kStreamBytes);
  return stream;
}

void ConvertLegacySongInRuns(benchmark::State& state) {
  samples::SongSpec spec;
  spec.version = '2';
  spec.events = EventsInRuns();
  const samples::ByteVector source = samples::MakeSong(spec);
  std::vector<Byte> dest;
  for (auto _ : state) {
    ConvertFileBytes(FileKind::Song, source, dest);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.size()));
}
BENCHMARK(ConvertLegacySongInRuns);

// The event stream of a legacy song alone, with each way of finding the
// event markers that this processor offers and each way of upgrading the
// events, for kinds in random turn and in runs; the file benchmarks above
// use the fastest search and the adaptive upgrade.
void ConvertLegacyStream(benchmark::State& state, MarkerSearch search, bool inRuns = false,
                         UpgradeStyle style = UpgradeStyle::Adaptive) {
  if (!IsAvailable(search)) {
    state.SkipWithError("not available on this processor");
    return;
  }
  const samples::ByteVector stream = inRuns ? EventsInRuns() : samples::MakeEventStream(kStreamBytes);
  std::vector<Byte> dest;
  for (auto _ : state) {
    dest.clear();
    EventStreamConverter converter = MakeEventStreamConverter(true, search, style);
    converter.Convert(stream, dest);
    converter.Finish(dest);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(stream.size()));
}
BENCHMARK_CAPTURE(ConvertLegacyStream, PortableMarkerSearch, MarkerSearch::Portable);
BENCHMARK_CAPTURE(ConvertLegacyStream, Avx2MarkerSearch, MarkerSearch::Avx2);
BENCHMARK_CAPTURE(ConvertLegacyStream, Avx512MarkerSearch, MarkerSearch::Avx512);
BENCHMARK_CAPTURE(ConvertLegacyStream, RandomKindsBranchFree, FastestMarkerSearch(), false,
                  UpgradeStyle::BranchFree);
BENCHMARK_CAPTURE(ConvertLegacyStream, RandomKindsBranching, FastestMarkerSearch(), false,
                  UpgradeStyle::Branching);
BENCHMARK_CAPTURE(ConvertLegacyStream, KindsInRunsBranchFree, FastestMarkerSearch(), true,
                  UpgradeStyle::BranchFree);
BENCHMARK_CAPTURE(ConvertLegacyStream, KindsInRunsBranching, FastestMarkerSearch(), true,
                  UpgradeStyle::Branching);
BENCHMARK_CAPTURE(ConvertLegacyStream, KindsInRunsAdaptive, FastestMarkerSearch(), true,
                  UpgradeStyle::Adaptive);

}  // namespace
}  // namespace k2n
