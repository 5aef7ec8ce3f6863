// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "reference.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "format/value_rules.h"

namespace k2n::ref {
namespace {

// Appends the destination record field by field, in destination order, as
// the record map lists them.
class RecordBuilder {
 public:
  explicit RecordBuilder(Bytes source) : src_(source) {}

  // Takes a source offset only. The destination offset is the number of bytes appended so far, so
  // the order of the calls is the layout, and a missing call shifts all that follows.
  void Copy(std::size_t from, std::size_t length) {
    out_.insert(out_.end(), src_.begin() + static_cast<std::ptrdiff_t>(from),
                src_.begin() + static_cast<std::ptrdiff_t>(from + length));
  }
  void Put(std::initializer_list<Byte> bytes) { out_.insert(out_.end(), bytes); }
  void PutArray(Bytes bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  void Zeros(std::size_t n) { out_.insert(out_.end(), n, Byte{0}); }
  void Rule(Byte (*rule)(Byte), std::size_t at) { out_.push_back(rule(src_[at])); }
  void Word(std::uint16_t value) { Put({static_cast<Byte>(value >> 8), static_cast<Byte>(value & 0xFF)}); }
  Byte At(std::size_t at) const { return src_[at]; }
  std::uint16_t WordAt(std::size_t at) const {
    return static_cast<std::uint16_t>(src_[at] << 8 | src_[at + 1]);
  }

  // A packed code of 0 selects no table entry and gives 00 00.
  void ZeroPackedCode(std::size_t at) {
    // Refuses the record instead of returning wrong expected bytes, so callers clear both codes
    // first, as FilledRecord does.
    if (WordAt(at) != 0) throw std::logic_error("the reference record covers zero packed codes only");
    Word(0);
  }

  ByteVector Done() {
    // Catches a field left out or added twice. The bytes are then moved out, so the builder is
    // finished after this call.
    if (out_.size() != kV4Record) throw std::logic_error("reference record has the wrong length");
    return std::move(out_);
  }

 private:
  Bytes src_;
  ByteVector out_;
};

// The four constant words of destination 18..25 and the four bytes that
// version 4 inserts at 198.
constexpr std::array<Byte, 8> kFixed18{0x00, 0x1D, 0x00, 0x1D, 0x00, 0x1D, 0x00, 0x1D};
constexpr std::array<Byte, 4> kFixed198{0x02, 0x3B, 0x01, 0xF7};

// Offsets stay equal up to 143. The ten bytes put at 144 and the four at 198 then shift the rest
// by 10 and by 14, so the code at 472 lands at 486 and 610 bytes become 624.
ByteVector FromVersion3(Bytes s) {
  RecordBuilder b(s);
  b.Copy(0, 18);
  b.PutArray(kFixed18);
  b.Copy(26, 2);
  b.Copy(28, 10);
  b.Copy(38, 2);
  b.Copy(40, 2);
  b.Zeros(2);  // 42..43 move into the inserted block
  b.Copy(44, 26);
  b.Copy(70, 12);
  b.Copy(82, 5);
  b.Rule(Clamp76, 87);
  b.Copy(88, 20);
  b.Copy(108, 2);
  b.Copy(110, 2);
  b.Copy(112, 2);
  b.Copy(114, 15);
  b.Rule(SnapOdd, 129);
  b.Copy(130, 2);
  b.Copy(132, 2);
  b.Copy(134, 2);
  b.Copy(136, 2);
  b.Copy(138, 6);
  // Source 42 lands at 145 and source 43 at 147, each behind a zero byte.
  b.Put({0x00, b.At(42), 0x00, b.At(43), 0x00, 0x40, 0x00, 0x00, 0x00, 0x00});  // 144..153
  b.Copy(144, 14);
  b.Copy(158, 8);
  b.Copy(166, 2);
  b.Copy(168, 6);
  b.Copy(174, 1);
  b.Copy(175, 1);
  b.Copy(176, 4);
  b.Copy(180, 1);
  b.Rule(DefaultBelow14, 181);
  b.Copy(182, 6);
  b.PutArray(kFixed198);
  b.Copy(188, 40);
  b.Copy(228, 2);
  b.Copy(230, 72);
  b.Copy(302, 70);
  b.Copy(372, 100);
  b.ZeroPackedCode(472);
  b.Copy(474, 28);
  b.ZeroPackedCode(502);
  b.Copy(504, 28);
  b.Copy(532, 78);
  return b.Done();
}

// Legacy byte 111's low nibbles for which 112..113 and 136..137 become 00 0D.
bool FixedModeNibble(Byte b) {
  constexpr std::array<int, 6> kNibbles{2, 4, 5, 6, 7, 8};
  // The high nibble does not count: 0xA4 and 0x04 both choose 00 0D.
  return std::find(kNibbles.begin(), kNibbles.end(), b & 0x0F) != kNibbles.end();
}

ByteVector FromLegacy(Bytes s) {
  RecordBuilder b(s);
  // Called for destination 112 and again for 136, so both places hold the same word. With a fixed
  // nibble, legacy 114..115 reach neither.
  const auto modeWord = [&b] {
    if (FixedModeNibble(b.At(111))) {
      b.Put({0x00, 0x0D});
    } else {
      b.Copy(114, 2);
    }
  };
  b.Copy(0, 18);
  b.PutArray(kFixed18);
  // Two legacy words, the flag at 26 and the code at 28, shrink to one. The fields that follow
  // stand two bytes earlier than in the source: legacy 30 goes to 28.
  b.Word(RemapCode(b.WordAt(26), b.WordAt(28)));
  b.Copy(30, 10);
  // These constants take the place of legacy 40..41, which are not copied.
  b.Put({0x0A, 0x14});
  b.Copy(42, 2);
  b.Copy(44, 2);
  b.Copy(46, 26);
  for (std::size_t at = 72; at <= 83; ++at) {  // 72, 74, 76, 80, 82 and 83 are raised
    const bool raised = at == 72 || at == 74 || at == 76 || at == 80 || at == 82 || at == 83;
    if (raised) {
      b.Rule(IncrementAbove8, at);
    } else {
      b.Copy(at, 1);
    }
  }
  b.Copy(84, 5);
  b.Rule(Clamp76, 89);
  b.Copy(90, 20);
  // Byte 111 serves twice, here and in modeWord: 0x38 gives 0B 0B at 108..109, and its nibble 8
  // also makes the mode word 00 0D.
  const auto split = SplitNibble(b.At(111));
  b.Put({split[0], split[1]});
  b.Copy(112, 2);
  modeWord();
  b.Copy(116, 15);
  b.Rule(SnapOdd, 131);
  b.Zeros(2);
  // Fetched ahead from between the two long copies below, which stop at 277 and resume at 280 so
  // that these bytes are not taken twice.
  b.Copy(278, 2);
  b.Copy(112, 2);
  modeWord();
  b.Zeros(6);
  // Version 3 has its bytes 42..43 in this block; here it stays zero, because legacy 44..45 were
  // already copied to destination 42..43.
  b.Zeros(10);  // 144..153
  b.Copy(132, 14);
  b.Copy(148, 8);
  b.Zeros(2);
  b.Put({0x00, 0x40, 0x00, 0x40, 0x00, 0x40});
  b.Zeros(1);
  b.Copy(595, 1);
  b.Put({0x00, 0x40, 0x00, 0x40});
  b.Zeros(1);
  b.Rule(DefaultBelow14, 594);
  b.Copy(156, 6);
  b.PutArray(kFixed198);
  b.Copy(162, 40);
  // Three source bytes become one word at 242..243: 00 00 45 gives 0x0035. Legacy 202 is not used.
  b.Word(GroupOf24(b.At(203), b.At(204), b.At(205)));
  b.Copy(206, 72);
  b.Copy(280, 70);
  // Legacy 350..351, 482..483 and 514..515 are skipped. Each gap lowers the distance from source
  // to destination by two, from 36 down to 30.
  b.Copy(352, 100);
  b.ZeroPackedCode(452);
  b.Copy(454, 28);
  b.ZeroPackedCode(484);
  b.Copy(486, 28);
  // Ends at 593, since 594 and 595 were already placed at 191 and 185.
  b.Copy(516, 78);
  return b.Done();
}

}  // namespace

ByteVector ReferenceRecord(Bytes source, bool legacy) {
  return legacy ? FromLegacy(source) : FromVersion3(source);
}

ByteVector HeaderBlockFromWords() {
  // High byte first, 1024 becomes 04 00; the 21 words fill header bytes 144..185.
  constexpr std::array<std::uint16_t, 21> kWords{0,  1024, 55, 624, 16, 26, 128, 14, 24, 50, 52,
                                                 22, 28,   28, 14,  12, 24, 64,  30, 30, 78};
  ByteVector block;
  for (const std::uint16_t w : kWords) {
    block.push_back(static_cast<Byte>(w >> 8));
    block.push_back(static_cast<Byte>(w & 0xFF));
  }
  return block;
}

ByteVector ReferenceHeader(Bytes sourceHeader, bool song) {
  constexpr std::size_t kVersionCharacter = 29;
  constexpr std::size_t kSongByte = 130;
  constexpr std::size_t kBlock = 144;
  // Needs at least 1024 bytes and ignores what follows them.
  ByteVector header(sourceHeader.begin(), sourceHeader.begin() + kHeader);
  header[kVersionCharacter] = '4';
  if (song) header[kSongByte] = 0x90;
  const ByteVector block = HeaderBlockFromWords();
  std::copy(block.begin(), block.end(), header.begin() + kBlock);
  return header;
}

std::vector<int> ReferenceOrder(FileKind kind, bool legacy) {
  std::vector<int> order;
  if (!legacy) {
    const int records = kind == FileKind::Preset ? 55 : 57;
    for (int r = 0; r < records; ++r) order.push_back(r);
    return order;
  }
  if (kind == FileKind::Preset) {
    // five groups of eleven: record 0, then records 10g..10g+9
    for (int g = 0; g < 5; ++g) {
      // Record 0 opens each group in addition to its own place, so the first group reads 0, 0,
      // 1..9 and 50 source records fill 55.
      order.push_back(0);
      for (int r = 10 * g; r < 10 * g + 10; ++r) order.push_back(r);
    }
  } else {
    // records 0 and 1, then five banks of eleven: record 1, then 2+10g..11+10g
    order = {0, 1};
    for (int g = 0; g < 5; ++g) {
      order.push_back(1);
      // The last bank reads 42..51, so 52 source records fill 57, and the order begins 0, 1, 1, 2.
      for (int r = 2 + 10 * g; r < 12 + 10 * g; ++r) order.push_back(r);
    }
  }
  return order;
}

StreamPair& StreamPair::Same(std::initializer_list<Byte> bytes) {
  in_.insert(in_.end(), bytes);
  out_.insert(out_.end(), bytes);
  return *this;
}

StreamPair& StreamPair::Same(const ByteVector& bytes) {
  in_.insert(in_.end(), bytes.begin(), bytes.end());
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  return *this;
}

StreamPair& StreamPair::PadTo(std::size_t offset) {
  // Checked before the subtraction, which would wrap to a huge count in an unsigned type.
  if (offset < in_.size()) throw std::logic_error("stream already past the offset");
  const std::size_t n = offset - in_.size();
  in_.insert(in_.end(), n, Byte{0});
  // Gets as many zeros as the source stream, not the same length: with 3 and 5 bytes, PadTo(8)
  // leaves 8 and 10.
  out_.insert(out_.end(), n, Byte{0});
  return *this;
}

// The two may differ in length, and from then on the streams' offsets differ too.
StreamPair& StreamPair::Changed(const ByteVector& in, const ByteVector& out) {
  in_.insert(in_.end(), in.begin(), in.end());
  out_.insert(out_.end(), out.begin(), out.end());
  return *this;
}

ByteVector Join(std::initializer_list<ByteVector> parts) {
  ByteVector all;
  for (const ByteVector& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace k2n::ref
