// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// k2n_bench_unsynced SOURCE DEST: converts the presets and songs of SOURCE
// into DEST as k2n-convert does, but through a file system that leaves out
// every write-out and sync, so that its time compares with that of cp -r,
// which does none either: the engine's own cost, apart from putting the
// data on the medium. Prints the
// number of files converted; exits 1 when a file could not be converted.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>

#include "run/conversion_engine.h"
#include "unsynced_file_system.h"

namespace {

class Quiet final : public k2n::ConversionProgress, public k2n::UserMessages {
 public:
  void OnRunStarted(int /*entries*/) override {}
  void OnEntryStarting(int /*index*/) override {}
  void OnRunFinished(std::string_view /*songs*/, std::string_view /*presets*/) override {}
  void OnFileConverted(const k2n::FileReport& /*report*/) override { ++converted; }
  void ShowFileMessage(const k2n::FileMessage& message) override {
    std::fprintf(stderr, "%.*s: %s (%s)\n", static_cast<int>(message.Text().size()), message.Text().data(),
                 message.file.c_str(), message.Reason().c_str());
    failed = true;
  }
  int converted = 0;
  bool failed = false;
};

constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: k2n_bench_unsynced SOURCE DEST\n");
    return kExitUsage;
  }
  Quiet quiet;
  k2n::bench::UnsyncedFileSystem unsynced;
  k2n::ConversionEngine engine(quiet, k2n::EngineOptions{.fileSystem = &unsynced});
  engine.SetSourcePath(argv[1]);
  engine.SetDestPath(argv[2]);
  try {
    engine.RunConversion(quiet);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("%d\n", quiet.converted);
  return quiet.failed ? 1 : 0;
}
