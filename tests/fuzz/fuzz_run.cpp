// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Any bytes as a preset or song file in a folder, converted by a whole run
// through the file layer, over a file system in memory: the destination
// must hold exactly what converting the same bytes in memory gives, or
// nothing (and one message) when that refuses them; the source stays as it
// was, no hidden file and no open handle is left. The first bytes choose
// the way there:
//   byte 0, bit 0: a song, else a preset
//           bit 1: the song streamed in pieces, not read whole
//           bit 2: its event stream repeated past the first piece, so
//                  that a piece ends inside an event
//           bit 3: a medium without unnamed files (hidden names, renamed)
//           bit 4: files converted ahead on a second thread
//           bit 5: an earlier file at the destination name, replaced
//   byte 1: the most bytes one in-system copy moves (0: all asked)
//   byte 2: the in-system copies before the medium refuses them and the
//           copy goes on by reading and writing (255: never refused)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "format/formats.h"
#include "memory_file_system.h"
#include "recorder.h"
#include "run/conversion_engine.h"
#include "run/tuning.h"

namespace {

using k2n::Byte;

constexpr std::size_t kControlBytes = 3;
// Longer than the head read and the first piece of a streamed song (256 KiB).
constexpr std::size_t kStretchedLength = k2n::kV3EventStart + (320 << 10);

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kControlBytes) return 0;
  const std::uint8_t how = data[0];
  const bool song = (how & 1U) != 0;
  const bool streamed = (how & 2U) != 0;
  const bool stretched = (how & 4U) != 0;
  const bool hiddenNames = (how & 8U) != 0;
  const bool threaded = (how & 16U) != 0;
  const bool earlier = (how & 32U) != 0;
  constexpr std::size_t kCopyStep = 1021;

  std::vector<Byte> source(data + kControlBytes, data + size);
  if (stretched && song && source.size() > k2n::kLegacyEventStart) {
    // The stream from its earliest start, again and again.
    const std::vector<Byte> stream(source.begin() + k2n::kLegacyEventStart, source.end());
    while (source.size() < kStretchedLength) source.insert(source.end(), stream.begin(), stream.end());
  }
  const k2n::FileKind kind = song ? k2n::FileKind::Song : k2n::FileKind::Preset;
  const std::string destName = song ? "Nb.Nmr" : "Nb.Npg";
  const std::vector<Byte> before{'e', 'a', 'r', 'l', 'i', 'e', 'r'};

  k2n::test::MemoryFileSystem files;
  files.unnamedFiles = !hiddenNames;
  files.copyPiece = data[1] * kCopyStep;
  files.copiesBeforeRefusal = data[2] == 0xFF ? -1 : data[2];
  files.AddFile(song ? "/source/ab.tmr" : "/source/ab.tpg", source);
  files.AddFolder("/dest");
  if (earlier) files.AddFile("/dest/" + destName, before);

  k2n::test::Recorder recorder;
  k2n::Tuning tuning;
  tuning.filesAhead = threaded ? k2n::kFilesAhead : 0;
  if (streamed) tuning.wholeSongRead = 0;
  k2n::ConversionEngine engine(recorder, {.fileSystem = &files}, tuning);
  engine.SetSourcePath("/source");
  engine.SetDestPath("/dest");
  engine.RunConversion(recorder);  // a file system in memory fails nothing: no error may end the run

  const auto expected = k2n::ConvertFileBytes(kind, source);
  const auto got = files.FileAt("/dest/" + destName);
  Check(recorder.finished);
  if (expected) {
    Check(got == expected);
    Check(recorder.converted.size() == 1 && recorder.messages.empty());
    Check(recorder.converted[0].bytesWritten == expected->size());
  } else {
    Check(earlier ? got == before : !got);
    Check(recorder.converted.empty() && recorder.messages.size() == 1);
  }
  Check(files.FileAt(song ? "/source/ab.tmr" : "/source/ab.tpg") == source);
  Check(files.NamesIn("/dest").size() == (expected || earlier ? 1U : 0U));
  Check(files.OpenHandles() == 0);
  return 0;
}
