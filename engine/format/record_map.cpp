// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "format/record_map.h"
#include "format/record_map_rows.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <span>
#include <utility>

#include "format/value_rules.h"

namespace k2n {
namespace {

using ByteRule = Byte (*)(Byte);

// How one field of the destination record is made from the source record.
enum class From : std::uint8_t {
  Copy,           // copy `at`.. unchanged
  CopyRule,       // copy `at`.., `rule` applied to the bytes selected in `mask`
  Constant,       // the bytes in `constant`
  Rule,           // `rule` of the byte at `at`
  RemapCodeOf,    // RemapCode(flag = BE16 at `at`, code = BE16 at `at` + 2)
  SplitNibbleOf,  // SplitNibble of the byte at `at`
  ModeWord,       // 00 0D when the low nibble of byte `at` is 2 or 4..8, else copy `at2`..
  GroupOf24Of,    // GroupOf24 of the bytes `at`, `at` + 1, `at` + 2
  FirstPacked,    // RemapPackedCode of BE16 at `at`, first code of the record
  SecondPacked,   // RemapPackedCode of BE16 at `at`, second code of the record
};

struct Rule {
  From from{};
  std::uint16_t at = 0;
  std::uint16_t at2 = 0;
  ByteRule rule = nullptr;
  std::uint16_t mask = 0;
  std::array<Byte, 10> constant{};
};

constexpr Rule Copy(std::uint16_t at) {
  return {From::Copy, at};
}
constexpr Rule CopyWith(std::uint16_t at, ByteRule rule, std::uint16_t mask) {
  return {From::CopyRule, at, 0, rule, mask};
}
template <typename... B>
constexpr Rule Constant(B... bytes) {
  return {From::Constant, 0, 0, nullptr, 0, {static_cast<Byte>(bytes)...}};
}
constexpr Rule Apply(ByteRule rule, std::uint16_t at) {
  return {From::Rule, at, 0, rule};
}
constexpr Rule RemapCodeOf(std::uint16_t flagAt) {
  return {From::RemapCodeOf, flagAt};
}
constexpr Rule SplitNibbleOf(std::uint16_t at) {
  return {From::SplitNibbleOf, at};
}
constexpr Rule ModeWord(std::uint16_t nibbleAt, std::uint16_t copyAt) {
  return {From::ModeWord, nibbleAt, copyAt};
}
constexpr Rule GroupOf24Of(std::uint16_t at) {
  return {From::GroupOf24Of, at};
}
constexpr Rule FirstPacked(std::uint16_t at) {
  return {From::FirstPacked, at};
}
constexpr Rule SecondPacked(std::uint16_t at) {
  return {From::SecondPacked, at};
}

struct Field {
  std::uint16_t dest;
  std::uint16_t length;
  Rule v3;
  Rule legacy;
};

// Bytes 72, 74, 76, 80, 82 and 83 of the legacy run 72..83.
constexpr std::uint16_t kIncrementedBytes =
    (1u << 0) | (1u << 2) | (1u << 4) | (1u << 8) | (1u << 10) | (1u << 11);

// The version-4 record, in destination order. Source bytes that no row names
// are dropped: 18..25 of a version-3 record; 18..25, 40..41, 110, 146..147,
// 202, 350..351, 482..483 and 514..515 of a legacy record (legacy 26..27 only
// serve as the flag of the code remap).
// clang-format off
constexpr std::array kRecordMap{
//      dest len  version-3 record                        legacy record
  Field{  0, 18, Copy(0),                                 Copy(0)},
  Field{ 18,  8, Constant(0,0x1D,0,0x1D,0,0x1D,0,0x1D),   Constant(0,0x1D,0,0x1D,0,0x1D,0,0x1D)},
  Field{ 26,  2, Copy(26),                                RemapCodeOf(26)},
  Field{ 28, 10, Copy(28),                                Copy(30)},
  Field{ 38,  2, Copy(38),                                Constant(0x0A, 0x14)},
  Field{ 40,  2, Copy(40),                                Copy(42)},
  Field{ 42,  2, Constant(0, 0),                          Copy(44)},
  Field{ 44, 26, Copy(44),                                Copy(46)},
  Field{ 70, 12, Copy(70),                                CopyWith(72, IncrementAbove8, kIncrementedBytes)},
  Field{ 82,  5, Copy(82),                                Copy(84)},
  Field{ 87,  1, Apply(Clamp76, 87),                      Apply(Clamp76, 89)},
  Field{ 88, 20, Copy(88),                                Copy(90)},
  Field{108,  2, Copy(108),                               SplitNibbleOf(111)},
  Field{110,  2, Copy(110),                               Copy(112)},
  Field{112,  2, Copy(112),                               ModeWord(111, 114)},
  Field{114, 15, Copy(114),                               Copy(116)},
  Field{129,  1, Apply(SnapOdd, 129),                     Apply(SnapOdd, 131)},
  Field{130,  2, Copy(130),                               Constant(0, 0)},
  Field{132,  2, Copy(132),                               Copy(278)},
  Field{134,  2, Copy(134),                               Copy(112)},
  Field{136,  2, Copy(136),                               ModeWord(111, 114)},
  Field{138,  6, Copy(138),                               Constant(0, 0, 0, 0, 0, 0)},
  // version 4 inserts ten bytes here; version 3 moves its bytes 42 and 43 in
  Field{144,  1, Constant(0),                             Constant(0)},
  Field{145,  1, Copy(42),                                Constant(0)},
  Field{146,  1, Constant(0),                             Constant(0)},
  Field{147,  1, Copy(43),                                Constant(0)},
  Field{148,  6, Constant(0, 0x40, 0, 0, 0, 0),           Constant(0, 0, 0, 0, 0, 0)},
  Field{154, 14, Copy(144),                               Copy(132)},
  Field{168,  8, Copy(158),                               Copy(148)},
  Field{176,  2, Copy(166),                               Constant(0, 0)},
  Field{178,  6, Copy(168),                               Constant(0, 0x40, 0, 0x40, 0, 0x40)},
  Field{184,  1, Copy(174),                               Constant(0)},
  Field{185,  1, Copy(175),                               Copy(595)},
  Field{186,  4, Copy(176),                               Constant(0, 0x40, 0, 0x40)},
  Field{190,  1, Copy(180),                               Constant(0)},
  Field{191,  1, Apply(DefaultBelow14, 181),              Apply(DefaultBelow14, 594)},
  Field{192,  6, Copy(182),                               Copy(156)},
  // version 4 inserts four constant bytes here
  Field{198,  4, Constant(0x02, 0x3B, 0x01, 0xF7),        Constant(0x02, 0x3B, 0x01, 0xF7)},
  Field{202, 40, Copy(188),                               Copy(162)},
  Field{242,  2, Copy(228),                               GroupOf24Of(203)},
  Field{244, 72, Copy(230),                               Copy(206)},
  Field{316, 70, Copy(302),                               Copy(280)},
  Field{386,100, Copy(372),                               Copy(352)},
  Field{486,  2, FirstPacked(472),                        FirstPacked(452)},
  Field{488, 28, Copy(474),                               Copy(454)},
  Field{516,  2, SecondPacked(502),                       SecondPacked(484)},
  Field{518, 28, Copy(504),                               Copy(486)},
  Field{546, 78, Copy(532),                               Copy(516)},
};
// clang-format on

constexpr bool CoversRecordOnce() {
  std::size_t next = 0;
  for (const Field& field : kRecordMap) {
    if (field.dest != next) return false;
    next += field.length;
  }
  return next == kV4RecordSize;
}
static_assert(CoversRecordOnce(), "the record map must cover the version-4 record without gaps");

// The 23 values an index 1..23 of a packed code selects.
constexpr std::array<std::uint16_t, 23> kPackedIndexTable{
    1, 120, 315, 99, 40, 17, 126, 188, 215, 41, 176, 123, 422, 6, 210, 166, 437, 32, 250, 264, 103, 46, 259,
};
constexpr bool InIndexTable(unsigned index) {
  return index >= 1 && index <= kPackedIndexTable.size();
}

// Where the packed codes patch the version-4 record.
constexpr std::size_t kFirstLowSlot = 422;   // low index of the first code; high at 424
constexpr std::size_t kSecondLowSlot = 426;  // low index of the second code; high at 428
constexpr std::size_t kCopiedPair = 426;     // four bytes moved to 422 for low index 30 or 31

// Low indexes that make the first code move the four bytes at 426..429.
constexpr bool MovesFourBytes(unsigned low) {
  return low == 30 || low == 31;
}
// Indexes that make the result move into the high byte.
constexpr bool ShiftsResult(const PackedCode& c) {
  return c.low == 29 || (c.low == 31 && c.high == 0);
}
// High indexes that swap the two halves of kinds 3 and 5.
constexpr bool SwapsHalves(unsigned high) {
  return high == 28 || high == 30;
}

void ApplyRule(const Rule& rule, Bytes src, MutableBytes out) {
  switch (rule.from) {
    case From::Copy:
      std::copy_n(src.begin() + rule.at, out.size(), out.begin());
      return;
    case From::CopyRule:
      for (std::size_t i = 0; i < out.size(); ++i) {
        const Byte b = src[rule.at + i];
        out[i] = (rule.mask & (1u << i)) ? rule.rule(b) : b;
      }
      return;
    case From::Constant:
      std::copy_n(rule.constant.begin(), out.size(), out.begin());
      return;
    case From::Rule:
      out[0] = rule.rule(src[rule.at]);
      return;
    case From::RemapCodeOf:
      WriteBE16(out, 0, RemapCode(ReadBE16(src, rule.at), ReadBE16(src, rule.at + 2u)));
      return;
    case From::SplitNibbleOf: {
      const auto pair = SplitNibble(src[rule.at]);
      out[0] = pair[0];
      out[1] = pair[1];
      return;
    }
    case From::ModeWord: {
      const unsigned nibble = src[rule.at] & 0x0Fu;
      const bool fixed = nibble == 2 || (nibble >= 4 && nibble <= 8);
      out[0] = fixed ? Byte{0x00} : src[rule.at2];
      out[1] = fixed ? Byte{0x0D} : src[rule.at2 + 1u];
      return;
    }
    case From::GroupOf24Of:
      WriteBE16(out, 0, GroupOf24(src[rule.at], src[rule.at + 1u], src[rule.at + 2u]));
      return;
    case From::FirstPacked:
    case From::SecondPacked:
      break;  // handled by the caller: they patch the whole record
  }
}

constexpr bool IsPackedCode(const Rule& rule) {
  return rule.from == From::FirstPacked || rule.from == From::SecondPacked;
}

// The record map, compiled. Rows whose copies continue each other, in the
// source and in the destination, become one run, and so do neighbouring
// constants; every other row stays a step of its own. The steps keep the
// order of the rows, which the packed codes need: they patch bytes that an
// earlier copy has filled.
enum class StepKind : std::uint8_t { CopyRun, ConstantRun, Row };

constexpr std::size_t kLongestConstantRun = 32;

struct Step {
  StepKind kind{};
  std::uint16_t dest = 0;
  std::uint16_t length = 0;
  std::uint16_t at = 0;   // source of a copy run
  std::uint16_t row = 0;  // index into kRecordMap for StepKind::Row
  std::array<Byte, kLongestConstantRun> constant{};
};

struct Plan {
  std::array<Step, kRecordMap.size()> steps{};
  std::size_t size = 0;
};

constexpr Plan MakePlan(bool legacy) {
  Plan plan;
  for (std::size_t row = 0; row < kRecordMap.size(); ++row) {
    const Field& field = kRecordMap[row];
    const Rule& rule = legacy ? field.legacy : field.v3;
    Step* last = plan.size > 0 ? &plan.steps[plan.size - 1] : nullptr;
    const bool continuesLast = last != nullptr && last->dest + last->length == field.dest;
    if (rule.from == From::Copy && continuesLast && last->kind == StepKind::CopyRun &&
        last->at + last->length == rule.at) {
      last->length = static_cast<std::uint16_t>(last->length + field.length);
      continue;
    }
    if (rule.from == From::Constant && continuesLast && last->kind == StepKind::ConstantRun &&
        last->length + field.length <= kLongestConstantRun) {
      for (std::size_t i = 0; i < field.length; ++i) last->constant[last->length + i] = rule.constant[i];
      last->length = static_cast<std::uint16_t>(last->length + field.length);
      continue;
    }
    Step& step = plan.steps[plan.size++];
    step.dest = field.dest;
    step.length = field.length;
    step.row = static_cast<std::uint16_t>(row);
    if (rule.from == From::Copy) {
      step.kind = StepKind::CopyRun;
      step.at = rule.at;
    } else if (rule.from == From::Constant) {
      step.kind = StepKind::ConstantRun;
      for (std::size_t i = 0; i < field.length; ++i) step.constant[i] = rule.constant[i];
    } else {
      step.kind = StepKind::Row;
    }
  }
  return plan;
}

template <bool Legacy>
constexpr Plan kPlan = MakePlan(Legacy);

template <bool Legacy>
constexpr auto kPlanSteps = std::make_index_sequence<kPlan<Legacy>.size>{};

// One step, with everything about it known at compile time: copies and
// constants of fixed length, and the value rules called directly.
template <bool Legacy, std::size_t I, std::size_t SourceSize>
inline void RunStep(std::span<const Byte, SourceSize> src, std::span<Byte, kV4RecordSize> dst) {
  constexpr Step step = kPlan<Legacy>.steps[I];
  const auto out = dst.template subspan<step.dest, step.length>();
  if constexpr (step.kind == StepKind::CopyRun) {
    static_assert(step.at + step.length <= SourceSize);
    const auto from = src.template subspan<step.at, step.length>();
    std::copy(from.begin(), from.end(), out.begin());
  } else if constexpr (step.kind == StepKind::ConstantRun) {
    static constexpr std::array<Byte, kLongestConstantRun> kBytes = step.constant;
    std::copy_n(kBytes.begin(), step.length, out.begin());
  } else {
    constexpr Rule rule = Legacy ? kRecordMap[step.row].legacy : kRecordMap[step.row].v3;
    if constexpr (rule.from == From::Rule) {
      out[0] = rule.rule(src[rule.at]);
    } else if constexpr (rule.from == From::CopyRule) {
      for (std::size_t i = 0; i < step.length; ++i) {
        const Byte b = src[rule.at + i];
        out[i] = (rule.mask & (1u << i)) ? rule.rule(b) : b;
      }
    } else if constexpr (IsPackedCode(rule)) {
      WriteBE16(dst, step.dest, RemapPackedCode(ReadBE16(src, rule.at), rule.from == From::FirstPacked, dst));
    } else {
      ApplyRule(rule, src, out);
    }
  }
}

template <bool Legacy, std::size_t SourceSize, std::size_t... I>
inline void RunPlan(std::span<const Byte, SourceSize> src, std::span<Byte, kV4RecordSize> dst,
                    std::index_sequence<I...> /*steps*/) {
  (RunStep<Legacy, I>(src, dst), ...);
}

}  // namespace

std::uint16_t PackedCodeResult(std::uint16_t code) {
  const PackedCode c = UnpackCode(code);
  if (c.kind < 1 || c.kind > 5) return 0;
  std::uint16_t value = 0;
  if (c.high == 0 && c.low != 0) {
    value = static_cast<std::uint16_t>(c.kind);
  } else if (c.high != 0 && c.low == 0) {
    value = static_cast<std::uint16_t>(c.kind << 8);
  } else if (c.high != 0 && c.low != 0) {
    switch (c.kind) {
      case 3:
        value = SwapsHalves(c.high) ? 0x0102 : 0x0201;
        break;
      case 5:
        value = SwapsHalves(c.high) ? 0x0104 : 0x0401;
        break;
      default:
        value = static_cast<std::uint16_t>(c.kind << 8 | c.kind);
        break;
    }
  }
  if (ShiftsResult(c)) value = static_cast<std::uint16_t>(value << 8);
  return value;
}

std::uint16_t RemapPackedCode(std::uint16_t code, bool first, MutableBytes dest) {
  const PackedCode c = UnpackCode(code);
  const std::size_t lowSlot = first ? kFirstLowSlot : kSecondLowSlot;
  if (first && MovesFourBytes(c.low)) {
    std::copy_n(dest.begin() + kCopiedPair, 4, dest.begin() + kFirstLowSlot);
  }
  if (InIndexTable(c.low)) WriteBE16(dest, lowSlot, kPackedIndexTable[c.low - 1]);
  if (InIndexTable(c.high)) WriteBE16(dest, lowSlot + 2, kPackedIndexTable[c.high - 1]);
  return PackedCodeResult(code);
}

void ConvertRecordRowByRow(Bytes source, bool legacy, MutableBytes dest) {
  assert(source.size() >= SourceRecordSize(legacy) && dest.size() >= kV4RecordSize);
  for (const Field& field : kRecordMap) {
    const Rule& rule = legacy ? field.legacy : field.v3;
    if (IsPackedCode(rule)) {
      WriteBE16(dest, field.dest,
                RemapPackedCode(ReadBE16(source, rule.at), rule.from == From::FirstPacked, dest));
      continue;
    }
    ApplyRule(rule, source, dest.subspan(field.dest, field.length));
  }
}

void ConvertRecord(Bytes source, bool legacy, MutableBytes dest) {
  assert(source.size() >= SourceRecordSize(legacy) && dest.size() >= kV4RecordSize);
  if (legacy) {
    RunPlan<true>(source.first<kLegacyRecordSize>(), dest.first<kV4RecordSize>(), kPlanSteps<true>);
  } else {
    RunPlan<false>(source.first<kV3RecordSize>(), dest.first<kV4RecordSize>(), kPlanSteps<false>);
  }
}

void ConvertRecords(Bytes source, bool legacy, int count, MutableBytes dest) {
  const std::size_t size = SourceRecordSize(legacy);
  for (int i = 0; i < count; ++i) {
    const auto n = static_cast<std::size_t>(i);
    ConvertRecord(source.subspan(n * size, size), legacy, dest.subspan(n * kV4RecordSize, kV4RecordSize));
  }
}

}  // namespace k2n
