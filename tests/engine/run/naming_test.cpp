// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Destination names and the choice of converter by the end of a name.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "run/conversion_engine.h"

namespace k2n {
namespace {

TEST(DestinationName, FirstCharacterAndTheOneAfterTheFirstDotBecomeN) {
  struct Case {
    const char* source;
    const char* dest;
  };
  constexpr std::array kCases{
      Case{"ab12.tpg", "Nb12.Npg"}, Case{"AB12.TPG", "NB12.NPG"}, Case{"x.tmr", "N.Nmr"},
      Case{"x.y.tpg", "N.N.tpg"},   Case{"a..tpg", "N.Ntpg"},     Case{"song 1.tmr", "Nong 1.Nmr"},
  };
  for (const Case& c : kCases) EXPECT_EQ(MakeDestinationName(c.source), c.dest) << c.source;
}

TEST(DestinationName, NamesWithoutOneAreRefused) {
  // no "." after the first character, or "." as the last character
  for (const char* name : {"abctpg", ".tpg", "", "x", "ab.", "N."}) {
    EXPECT_THROW(MakeDestinationName(name), std::invalid_argument) << '"' << name << '"';
  }
}

TEST(EntryKinds, ByTheLastThreeCharactersWithoutRegardToCase) {
  struct Case {
    const char* name;
    EntryKind kind;
  };
  constexpr std::array kCases{
      Case{"AB12.TPG", EntryKind::Preset}, Case{"ab12.tpg", EntryKind::Preset},
      Case{"abctpg", EntryKind::Preset},   Case{"tpg", EntryKind::Preset},
      Case{"X.Tmr", EntryKind::Song},      Case{"song.tmr", EntryKind::Song},
      Case{"[a.tpg]", EntryKind::Other},   Case{"[..]", EntryKind::Other},
      Case{"a.tpgx", EntryKind::Other},    Case{"pg", EntryKind::Other},
      Case{"", EntryKind::Other},          Case{"a.npg", EntryKind::Other},
  };
  for (const Case& c : kCases) EXPECT_EQ(KindOfEntry(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace k2n
