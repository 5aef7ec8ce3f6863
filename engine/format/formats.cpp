// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "format/formats.h"

#include <algorithm>
#include <cassert>

#include "format/event_stream.h"

namespace k2n {

// Turns a preset or song held in memory into its version-4 form. The size check comes first, then
// the head is built in place: the rewritten header, followed by the source records in normalized
// order, each converted to 624 bytes. For a song, the event stream is then appended behind that
// head, so the destination must have exactly the head's size by then. Presets end with their
// records, and source bytes after them are ignored.
void RewriteHeader(FileKind kind, Bytes source, MutableBytes dest) {
  std::copy_n(source.begin(), kHeaderSize, dest.begin());
  dest[kVersionAt] = kVersion4;
  if (kind == FileKind::Song) dest[kSongMarkAt] = kSongMark;
  std::copy(kV4HeaderBlock.begin(), kV4HeaderBlock.end(), dest.begin() + kV4BlockAt);
}

std::size_t CompleteSourceSize(FileKind kind, bool legacy) {
  const int records = kind == FileKind::Preset ? (legacy ? kLegacyPresetRecords : kPresetRecords)
                                               : (legacy ? kLegacySongRecords : kSongRecords);
  return kHeaderSize + static_cast<std::size_t>(records) * SourceRecordSize(legacy);
}

std::vector<int> NormalizedRecordOrder(FileKind kind, bool legacy) {
  constexpr int kGroups = 5;
  constexpr int kPerGroup = 10;
  std::vector<int> order;
  if (!legacy) {
    const int count = kind == FileKind::Preset ? kPresetRecords : kSongRecords;
    for (int i = 0; i < count; ++i) order.push_back(i);
    return order;
  }
  // Presets repeat record 0; songs keep 0 and 1 in front and repeat record 1.
  const int head = kind == FileKind::Preset ? 0 : 1;
  const int first = kind == FileKind::Preset ? 0 : 2;
  if (kind == FileKind::Song) order = {0, 1};
  // A legacy song gives 0, 1, then 1, 2..11, then 1, 12..21, up to 1, 42..51: 2 + 5 * 11 = 57
  // entries from 52 source records.
  for (int group = 0; group < kGroups; ++group) {
    order.push_back(head);
    for (int i = 0; i < kPerGroup; ++i) order.push_back(first + group * kPerGroup + i);
  }
  return order;
}

std::size_t DestinationHeadSize(FileKind kind) {
  return kind == FileKind::Preset ? kPresetDestSize : kDestEventStart;
}

void ConvertHead(FileKind kind, bool legacy, Bytes source, MutableBytes dest) {
  assert(source.size() >= CompleteSourceSize(kind, legacy));
  assert(dest.size() >= DestinationHeadSize(kind));
  RewriteHeader(kind, source, dest);
  const std::size_t size = SourceRecordSize(legacy);
  const std::vector<int> order = NormalizedRecordOrder(kind, legacy);
  std::size_t out = kHeaderSize;
  for (const int record : order) {
    const std::size_t in = kHeaderSize + static_cast<std::size_t>(record) * size;
    ConvertRecord(source.subspan(in, size), legacy, dest.subspan(out, kV4RecordSize));
    out += kV4RecordSize;
  }
  // A reused destination keeps its old bytes through the resize, so the padding has to be cleared
  // explicitly.
  if (kind == FileKind::Song) std::fill_n(dest.begin() + kRecordAreaEnd, kSongPadding, Byte{0});
}

bool ConvertFileBytes(FileKind kind, Bytes source, std::vector<Byte>& dest) {
  // Must precede the read of the version byte, which decides how many bytes the next check
  // demands.
  if (source.size() < kHeaderSize) return false;
  const bool legacy = IsLegacySource(kind, source[kVersionAt]);
  if (source.size() < CompleteSourceSize(kind, legacy)) return false;
  const std::size_t start = EventStreamStart(legacy);
  // A song that ends between its records and the stream start is still complete; it converts to
  // the head alone.
  const std::size_t stream = kind == FileKind::Song && source.size() > start ? source.size() - start : 0;
  dest.reserve(DestinationHeadSize(kind) + stream + stream / 4);  // streams grow little
  // Also cuts a longer reused buffer down, since the converter appends at the end.
  dest.resize(DestinationHeadSize(kind));
  ConvertHead(kind, legacy, source, dest);
  if (stream > 0) {
    EventStreamConverter events(legacy);
    events.Convert(source.subspan(start), dest);
    events.Finish(dest);
  }
  return true;
}

std::optional<std::vector<Byte>> ConvertFileBytes(FileKind kind, Bytes source) {
  std::vector<Byte> dest;
  if (!ConvertFileBytes(kind, source, dest)) return std::nullopt;
  return dest;
}

}  // namespace k2n
