// In-memory conversion of whole preset and song files, in bytes of source
// per second.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "formats.h"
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
  for (auto _ : state) {
    auto dest = ConvertFileBytes(kind, source);
    benchmark::DoNotOptimize(dest);
    if (!dest) state.SkipWithError("the sample file is incomplete");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.size()));
}

BENCHMARK_CAPTURE(ConvertInMemory, PresetVersion3, FileKind::Preset, Byte{'3'});
BENCHMARK_CAPTURE(ConvertInMemory, PresetLegacy, FileKind::Preset, Byte{'2'});
BENCHMARK_CAPTURE(ConvertInMemory, SongVersion3With1MiBStream, FileKind::Song, Byte{'3'});
BENCHMARK_CAPTURE(ConvertInMemory, SongLegacyWith1MiBStream, FileKind::Song, Byte{'2'});

}  // namespace
}  // namespace k2n
