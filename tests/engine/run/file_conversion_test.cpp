// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Whole files converted through the engine on real folders: the header, the
// arrangement of the records, every record, the zero bytes after a song's
// records, the event stream, and the run over a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_folders.h"
#include "reference.h"
#include "sample_recipes.h"

namespace k2n::test {
namespace {

using ref::Join;
using samples::Event;

constexpr std::size_t kPresetLength = 35344;
constexpr std::size_t kDestStream = 36864;    // a destination song's event stream starts here
constexpr std::size_t kRecordsEnd = 36592;    // and its 57 records end here
constexpr std::size_t kLegacyStream = 32768;  // where the stream starts in a legacy song
constexpr std::size_t kV3Stream = 35840;      // and in a version-3 song
constexpr Byte kRecordMark = 0xA5;            // byte 0 of every source record; byte 1 is its number

ByteVector Slice(const ByteVector& bytes, std::size_t from, std::size_t length) {
  return ByteVector(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                    bytes.begin() + static_cast<std::ptrdiff_t>(from + length));
}

ByteVector StreamOf(const ByteVector& destSong) {
  return destSong.size() < kDestStream ? ByteVector{}
                                       : Slice(destSong, kDestStream, destSong.size() - kDestStream);
}

// Every upgrade in one stream, with what a legacy song makes of it.
ref::StreamPair UpgradeSample() {
  ref::StreamPair p;
  p.Same({0x00, 0x7F})
      .Changed(Event(1, 2, 1, 0, 0x08, 0x05, 3), Event(1, 2, 1, 0, 0x01, 0x35, 3))
      .Same(Event(1, 2, 0, 9, 0x12, 0x34, 3))
      .Changed(Event(1, 2, 1, 0, 0x08, 0x05, 3), Event(1, 2, 1, 0, 0x02, 0x35, 3))
      .Changed(Event(1, 2, 1, 41, 0x00, 0x2E, 3), Event(1, 2, 1, 41, 0x0E, 0x06, 3))
      .Same(Event(1, 2, 4, 23, 0x00, 0x01, 3))
      .Changed(Event(1, 2, 5, 0, 0x07, 0x7F, 3), Event(1, 2, 5, 0, 0x00, 0xDF, 3))
      .Changed(Event(0x10, 0x20, 6, 11, 0x12, 0x34, 0x77), Event(0x10, 0x20, 1, 53, 0x12, 0x34, 0x77))
      .Same({0x55})
      .Changed(Event(0x10, 0x20, 15, 39, 5, 6, 7),
               Join({Event(0x10, 0x20, 3, 8, 0, 6, 7), Event(0x10, 0x20, 3, 11, 0, 5, 7)}))
      .Same(Event(1, 2, 7, 0, 0x08, 0x05, 3))
      .Same({0xF6, 0x09, 0x08});  // cut off by the end of the file
  return p;
}

struct WholeFileCase {
  const char* name;
  FileKind kind;
  Byte version;
  bool legacy;  // expected from the version character
};

ByteVector MakeSource(const WholeFileCase& c, const ByteVector& events) {
  const std::size_t recordSize = ref::SourceRecord(c.legacy);
  const auto edit = [&c](int record, std::vector<Byte>& bytes) {
    bytes[0] = kRecordMark;
    bytes[1] = static_cast<Byte>(record);
    // packed codes are covered record by record
    for (const std::size_t at : {ref::FirstCodeAt(c.legacy), ref::SecondCodeAt(c.legacy)}) {
      bytes[at] = 0;
      bytes[at + 1] = 0;
    }
  };
  constexpr Byte kSourceByte130 = 0x5A;  // anything but the song mark 0x90
  ByteVector source;
  if (c.kind == FileKind::Preset) {
    // bytes after the records are never converted; markers among them would show
    source = Preset(c.version, 1, ByteVector(100, 0xF6), edit);
  } else {
    const std::size_t records = c.legacy ? 52 : 57;
    const std::size_t streamStart = c.legacy ? kLegacyStream : kV3Stream;
    // the gap before the stream is full of event markers, none of which may count
    const ByteVector gap(streamStart - ref::kHeader - records * recordSize, 0xF6);
    source = Song(c.version, events, 1, gap, edit);
  }
  source[130] = kSourceByte130;
  return source;
}

class WholeFiles : public EngineFolders, public ::testing::WithParamInterface<WholeFileCase> {};

TEST_P(WholeFiles, Convert) {
  const WholeFileCase& c = GetParam();
  const bool song = c.kind == FileKind::Song;
  const ref::StreamPair stream = UpgradeSample();
  const ByteVector source = MakeSource(c, stream.In());
  const std::string name = song ? "song.tmr" : "ab12.tpg";
  PutSource(name, source);

  Convert(name);
  EXPECT_TRUE(recorder_.messages.empty());
  EXPECT_EQ(Count(), 1);
  EXPECT_TRUE(TemporariesIn(dest_).empty());
  EXPECT_EQ(samples::ReadFile(source_ / name), source);
  const ByteVector dest = ReadDest(song ? "Nong.Nmr" : "Nb12.Npg");

  const ByteVector& expectedStream = c.legacy ? stream.Out() : stream.In();
  ASSERT_EQ(dest.size(), song ? kDestStream + expectedStream.size() : kPresetLength);
  EXPECT_EQ(Slice(dest, 0, ref::kHeader), ref::ReferenceHeader(source, song));

  const std::vector<int> order = ref::ReferenceOrder(c.kind, c.legacy);
  const std::size_t recordSize = ref::SourceRecord(c.legacy);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::size_t at = ref::kHeader + i * ref::kV4Record;
    SCOPED_TRACE("destination record " + std::to_string(i));
    ASSERT_EQ(dest[at], kRecordMark);
    EXPECT_EQ(dest[at + 1], order[i]) << "taken from the wrong source record";
    const ByteVector sourceRecord =
        Slice(source, ref::kHeader + static_cast<std::size_t>(order[i]) * recordSize, recordSize);
    EXPECT_EQ(Slice(dest, at, ref::kV4Record), ref::ReferenceRecord(sourceRecord, c.legacy));
  }
  if (song) {
    EXPECT_EQ(Slice(dest, kRecordsEnd, kDestStream - kRecordsEnd), ByteVector(kDestStream - kRecordsEnd, 0));
    EXPECT_EQ(StreamOf(dest), expectedStream);
  }
  // the conversion in memory makes the same file
  EXPECT_EQ(ConvertFileBytes(c.kind, source), dest);
}

INSTANTIATE_TEST_SUITE_P(Engine, WholeFiles,
                         ::testing::Values(WholeFileCase{"PresetVersion2", FileKind::Preset, '2', true},
                                           WholeFileCase{"PresetVersion3", FileKind::Preset, '3', false},
                                           // a preset is legacy only when it says "2"
                                           WholeFileCase{"PresetVersion4", FileKind::Preset, '4', false},
                                           WholeFileCase{"PresetVersion1", FileKind::Preset, '1', false},
                                           WholeFileCase{"SongVersion2", FileKind::Song, '2', true},
                                           WholeFileCase{"SongVersion3", FileKind::Song, '3', false},
                                           // a song is legacy whenever it does not say "3"
                                           WholeFileCase{"SongVersion4", FileKind::Song, '4', true},
                                           WholeFileCase{"SongVersion1", FileKind::Song, '1', true}),
                         [](const auto& info) { return std::string(info.param.name); });

using SongStreams = EngineFolders;

TEST_F(SongStreams, EventsAcrossTheReadPiecesOfALegacySong) {
  // A song this short is read whole by default; streamed, the engine reads
  // its first 35,840 bytes at once and the rest in pieces of 256 KiB. In a legacy song, whose stream starts
  // at 32,768, the pieces end at stream offsets 3,072 and 265,216; 262,144 is one piece into the stream. An
  // event straddles each of them, split after 1 to 7 of its bytes, and depends on a value carried from the
  // start of the stream.
  constexpr std::size_t kHeadPieceEnd = kV3Stream - kLegacyStream;
  constexpr std::size_t kPiece = 256 * 1024;
  constexpr std::size_t kStreamLength = kHeadPieceEnd + kPiece + 4000;
  for (const bool streamed : {true, false}) {
    for (std::size_t split = 1; split < 8; ++split) {
      SCOPED_TRACE(std::string(streamed ? "streamed" : "read whole") + ", event split after " +
                   std::to_string(split) + " bytes");
      ref::StreamPair p;
      p.Same(Event(1, 2, 0, 0, 0x12, 0x34, 3)).Same(Event(1, 2, 4, 23, 0x00, 0x01, 3));
      p.PadTo(kHeadPieceEnd - split)
          .Changed(Event(1, 2, 1, 0, 0x08, 0x05, 3), Event(1, 2, 1, 0, 0x02, 0x35, 3));
      p.PadTo(kPiece - split)
          .Changed(Event(0x10, 0x20, 15, 39, 5, 6, 7),
                   Join({Event(0x10, 0x20, 3, 8, 0, 6, 7), Event(0x10, 0x20, 3, 11, 0, 5, 7)}));
      p.PadTo(kHeadPieceEnd + kPiece - split)
          .Changed(Event(1, 2, 5, 0, 0x07, 0x7F, 3), Event(1, 2, 5, 0, 0x00, 0xDF, 3));
      p.PadTo(kStreamLength).Same({0xF6, 0x01});  // cut off

      const ByteVector source = Song('2', p.In());
      PutSource("long.tmr", source);
      Convert("long.tmr", {}, streamed ? Streamed() : Tuning{});
      const ByteVector dest = ReadDest("Nong.Nmr");
      EXPECT_EQ(dest.size(), kDestStream + p.Out().size());
      EXPECT_TRUE(StreamOf(dest) == p.Out()) << "the converted stream differs";
      EXPECT_TRUE(ConvertFileBytes(FileKind::Song, source) == dest) << "the conversion in memory differs";
    }
  }
}

TEST_F(SongStreams, LongVersion3StreamPassesUnchanged) {
  ByteVector events = samples::MakeEventStream(600 * 1024, 3);
  events.insert(events.end(), {0xF6, 0x01, 0x02, 0x0F, 0x27});  // cut off
  PutSource("long.tmr", Song('3', events));
  for (const bool streamed : {true, false}) {
    SCOPED_TRACE(streamed ? "streamed" : "read whole");
    Convert("long.tmr", {}, streamed ? Streamed() : Tuning{});
    EXPECT_TRUE(StreamOf(ReadDest("Nong.Nmr")) == events);
  }
}

TEST_F(SongStreams, SongsThatEndBeforeTheirStreamHaveAnEmptyOne) {
  struct Case {
    Byte version;
    std::size_t length;
  };
  // after the records, inside the gap, and exactly at the stream's start
  constexpr std::array kCases{Case{'2', 32016}, Case{'2', 32400}, Case{'2', kLegacyStream},
                              Case{'3', 35794}, Case{'3', 35800}, Case{'3', kV3Stream}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("version ") + char(c.version) + ", " + std::to_string(c.length) + " bytes");
    ByteVector source = Song(c.version);
    source.resize(c.length);
    PutSource("short.tmr", source);
    Convert("short.tmr");
    EXPECT_TRUE(recorder_.messages.empty());
    const ByteVector dest = ReadDest("Nhort.Nmr");
    EXPECT_EQ(dest.size(), kDestStream);
    EXPECT_EQ(ConvertFileBytes(FileKind::Song, source), dest);
  }
}

TEST_F(EngineFolders, DryRunWritesNothing) {
  PutSource("ab12.tpg", Preset('2'));
  Convert("ab12.tpg", DryRun());
  EXPECT_EQ(Count(), 1);
  EXPECT_TRUE(fs::is_empty(dest_));
}

TEST_F(EngineFolders, RunConvertsEveryPresetAndSongInListingOrder) {
  PutSource("AB12.TPG", Preset('3', 1));
  PutSource("song.tmr", Song('2', samples::MakeEventStream(1000)));
  PutSource("X.Tmr", Song('3', {}, 2));
  // two names that give the same destination name: the later one's remains
  PutSource("a1.tpg", Preset('2', 3));
  const ByteVector later = Preset('3', 4);
  PutSource("b1.tpg", later);
  ByteVector incomplete = Preset('3');
  incomplete.resize(1000);
  PutSource("short.tpg", incomplete);
  PutSource("notes.txt", {1, 2, 3});
  fs::create_directory(source_ / "c.tpg");  // listed as [c.tpg], passed over

  ConversionEngine engine(recorder_);
  engine.SetSourcePath(source_);
  engine.SetDestPath(dest_);
  engine.RunConversion(recorder_);

  constexpr int kEntries = 9;  // eight and the parent folder's "[..]"
  EXPECT_EQ(recorder_.started, std::vector<int>{kEntries});
  std::vector<int> indexes(kEntries);
  for (int i = 0; i < kEntries; ++i) indexes[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(recorder_.entered, indexes);
  ASSERT_EQ(recorder_.counts.size(), 1u);
  EXPECT_EQ(recorder_.counts[0], (std::pair<std::string, std::string>{"2", "3"}));
  ASSERT_EQ(recorder_.messages.size(), 1u);
  EXPECT_EQ(recorder_.messages[0].text, text::kIncompletePreset);
  EXPECT_EQ(recorder_.messages[0].file, source_ / "short.tpg");

  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(dest_)) written.insert(entry.path().filename().string());
  EXPECT_EQ(written, (std::set<std::string>{"NB12.NPG", "Nong.Nmr", "N.Nmr", "N1.Npg"}));
  EXPECT_EQ(ReadDest("N1.Npg"), ConvertFileBytes(FileKind::Preset, later));
}

// An entry from which no destination name can be made ends the run at
// once, in a whole run and converted alone alike: the error names it, its
// count's increment stays, what came before is committed and reported,
// nothing after it is looked at, and the entry itself is left as it was.
TEST_F(EngineFolders, AnEntryWithoutADestinationNameEndsTheRun) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // converted before it
    std::string name;
    std::vector<std::string> after;  // never looked at
    bool wholeRun;                   // else converted alone, as the command line steps through entries
  };
  const Case cases[] = {
      {"between presets", {"a1.tpg"}, "abctpg", {"b2.tpg"}, true},
      {"before a song", {"a.tpg"}, "abctpg", {"b.tmr"}, true},
      {"alone, without a dot", {}, "abctpg", {}, false},
      {"alone, a dot first", {}, ".tpg", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(source_);
    fs::remove_all(dest_);
    fs::create_directory(source_);
    fs::create_directory(dest_);
    recorder_ = Recorder{};
    std::uint32_t seed = 0;
    for (const auto* names : {&c.before, &c.after}) {
      for (const std::string& name : *names) {
        PutSource(name, name.ends_with("tmr") ? samples::MakeSong('3', ++seed, 2000)
                                              : samples::MakePreset('3', ++seed));
      }
    }
    const ByteVector bad = samples::MakePreset('3', 99);
    PutSource(c.name, bad);

    ConversionEngine engine(recorder_);
    engine.SetSourcePath(source_);
    engine.SetDestPath(dest_);
    try {
      if (c.wholeRun) {
        engine.RunConversion(recorder_);
      } else {
        engine.ConvertEntry(c.name, recorder_);
      }
      ADD_FAILURE() << "the run went on past " << c.name;
    } catch (const DestinationNameError& error) {
      EXPECT_EQ(error.Path(), source_ / c.name);
    }

    std::set<std::string> written;
    if (c.wholeRun) {
      // "[..]" first, then the files before it, converted, committed and
      // reported after the error; no OnRunFinished.
      const std::size_t entries = 1 + c.before.size() + 1 + c.after.size();
      std::vector<std::string> lines{"started " + std::to_string(entries)};
      for (std::size_t i = 0; i <= c.before.size() + 1; ++i) lines.push_back("entry " + std::to_string(i));
      for (const std::string& name : c.before) {
        lines.push_back("file " + name);
        written.insert(MakeDestinationName(name));
      }
      EXPECT_EQ(recorder_.lines, lines);
    }
    EXPECT_FALSE(recorder_.finished);
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_EQ(engine.PresetsConverted(), static_cast<int>(c.before.size()) + 1);  // its increment stays
    EXPECT_EQ(engine.SongsConverted(), 0);
    std::set<std::string> there;
    for (const auto& entry : fs::directory_iterator(dest_)) there.insert(entry.path().filename().string());
    EXPECT_EQ(there, written);
    EXPECT_EQ(samples::ReadFile(source_ / c.name), bad);
  }
}

}  // namespace
}  // namespace k2n::test
