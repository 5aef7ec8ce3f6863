// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "engine_folders.h"

namespace k2n::test {

// Looks at the folder itself and not below it. The order of the result is unspecified, and a
// missing folder throws.
std::vector<fs::path> TemporariesIn(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(kTemporaryPrefix)) found.push_back(entry.path());
  }
  return found;
}

// Reads temp_ while building both paths, so temp_ must stay declared before source_ and dest_.
EngineFolders::EngineFolders() : source_(temp_.Path() / "source"), dest_(temp_.Path() / "destination") {
  fs::create_directory(source_);
  fs::create_directory(dest_);
}

void EngineFolders::PutSource(const std::string& name, const ByteVector& bytes) const {
  samples::WriteFile(source_ / name, bytes);
}

void EngineFolders::Convert(std::string_view name, EngineOptions options, const Tuning& tuning) {
  ConversionEngine engine(recorder_, options, tuning);
  engine.SetSourcePath(source_);
  engine.SetDestPath(dest_);
  const EntryKind kind = KindOfEntry(name);
  // Its destructor also runs while an exception unwinds, so Count() is current after a failed
  // conversion. Declared after the engine, it is destroyed first and still reads a live engine.
  struct Counter {  // kept however the conversion ends
    const ConversionEngine& engine;
    EntryKind kind;
    int& count;
    ~Counter() { count = kind == EntryKind::Song ? engine.SongsConverted() : engine.PresetsConverted(); }
  } counter{engine, kind, count_};
  engine.ConvertEntry(name, recorder_);
}

}  // namespace k2n::test
