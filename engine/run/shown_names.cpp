// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "run/shown_names.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "storage/path_text.h"

namespace k2n {
namespace {

constexpr char32_t kFirstPrintable = 0x20;  // space
constexpr char32_t kDelete = 0x7F;
constexpr char32_t kLastC1Control = 0x9F;  // U+0080 to U+009F are controls too
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kLastCodePoint = 0x10FFFF;

// One character of a byte string: its code point and length, or an invalid
// byte (length 1, `valid` false).
struct Character {
  char32_t codePoint = 0;
  std::size_t length = 1;
  bool valid = false;
};

// UTF-8: a lead byte 110xxxxx, 1110xxxx or 11110xxx starts a sequence of
// two, three or four bytes; the others are 10xxxxxx.
Character Decode(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t codePoint = 0;
  char32_t smallest = 0;  // anything below is an overlong form
  if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, smallest = 0x10000;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {};
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  if (codePoint < smallest || codePoint > kLastCodePoint ||
      (codePoint >= kFirstSurrogate && codePoint <= kLastSurrogate)) {
    return {};
  }
  return {codePoint, length, true};
}

bool IsControl(char32_t c) {
  return c < kFirstPrintable || (c >= kDelete && c <= kLastC1Control);
}

// The marks and embeddings that change the direction of the text after them
// (left-to-right and right-to-left marks, embeddings, overrides and
// isolates): printed raw, they reorder the rest of the terminal's line.
bool ChangesDirection(char32_t c) {
  constexpr char32_t kLeftToRightMark = 0x200E;
  constexpr char32_t kRightToLeftMark = 0x200F;
  constexpr char32_t kFirstEmbedding = 0x202A;  // to U+202E, the right-to-left override
  constexpr char32_t kLastOverride = 0x202E;
  constexpr char32_t kFirstIsolate = 0x2066;  // to U+2069, the pop of an isolate
  constexpr char32_t kLastIsolate = 0x2069;
  return c == kLeftToRightMark || c == kRightToLeftMark || (c >= kFirstEmbedding && c <= kLastOverride) ||
         (c >= kFirstIsolate && c <= kLastIsolate);
}

// Characters never written raw: controls and direction changes.
bool Unsafe(char32_t c) {
  return IsControl(c) || ChangesDirection(c);
}

bool Plain(const Character& c) {
  return c.valid && !Unsafe(c.codePoint);
}

// The escape of a byte inside $'...'.
std::string ShellEscape(unsigned char byte) {
  switch (byte) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\v':
      return "\\v";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    default:
      break;
  }
  constexpr int kOctalDigitBits = 3;
  constexpr int kOctalDigitMask = 07;
  std::string octal = "\\000";
  for (int digit = 0; digit < 3; ++digit) {
    octal[static_cast<std::size_t>(3 - digit)] =
        static_cast<char>('0' + ((byte >> (kOctalDigitBits * digit)) & kOctalDigitMask));
  }
  return octal;
}

}  // namespace

std::string DisplayName(std::string_view name) {
  bool plain = true;
  for (std::size_t at = 0; at < name.size() && plain;) {
    const Character c = Decode(name, at);
    plain = Plain(c);
    at += c.length;
  }
  if (plain) return std::string(name);

  std::string shown;
  bool inPlainRun = false;    // inside '...'
  bool inEscapedRun = false;  // inside $'...'
  const auto close = [&] {
    if (inPlainRun || inEscapedRun) shown += '\'';
    inPlainRun = inEscapedRun = false;
  };
  for (std::size_t at = 0; at < name.size();) {
    const Character c = Decode(name, at);
    if (Plain(c)) {
      if (!inPlainRun) close(), shown += '\'', inPlainRun = true;
      for (std::size_t i = 0; i < c.length; ++i) {
        const char byte = name[at + i];
        shown += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
      }
    } else {
      if (!inEscapedRun) close(), shown += "$'", inEscapedRun = true;
      for (std::size_t i = 0; i < c.length; ++i)
        shown += ShellEscape(static_cast<unsigned char>(name[at + i]));
    }
    at += c.length;
  }
  close();
  return shown;
}

std::string JsonString(std::string_view text) {
  constexpr std::string_view kHex = "0123456789abcdef";
  constexpr int kNibbleBits = 4;
  constexpr unsigned kNibbleMask = 0xF;
  const auto unicodeEscape = [&](unsigned value) {
    std::string escape = "\\u";
    for (int shift = 3 * kNibbleBits; shift >= 0; shift -= kNibbleBits) {
      escape += kHex[(value >> shift) & kNibbleMask];
    }
    return escape;
  };
  constexpr unsigned kSurrogateEscapeBase = 0xDC00;  // + the byte

  std::string json = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const Character c = Decode(text, at);
    if (!c.valid) {
      json += unicodeEscape(kSurrogateEscapeBase + static_cast<unsigned char>(text[at]));
    } else if (c.codePoint == '"' || c.codePoint == '\\') {
      json += '\\';
      json += static_cast<char>(c.codePoint);
    } else if (c.codePoint == '\n') {
      json += "\\n";
    } else if (c.codePoint == '\t') {
      json += "\\t";
    } else if (c.codePoint == '\r') {
      json += "\\r";
    } else if (Unsafe(c.codePoint)) {
      json += unicodeEscape(static_cast<unsigned>(c.codePoint));
    } else {
      json.append(text.substr(at, c.length));
    }
    at += c.length;
  }
  json += '"';
  return json;
}

std::string_view KindName(FileKind kind) {
  return kind == FileKind::Preset ? "preset" : "song";
}

std::string SourceVersionText(Byte version) {
  constexpr Byte kFirstPrintable = 0x21;  // '!'
  constexpr Byte kLastPrintable = 0x7E;   // '~'
  if (version >= kFirstPrintable && version <= kLastPrintable)
    return std::string(1, static_cast<char>(version));
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(version));
  return hex;
}

std::string ReadAsText(const FileReport& report) {
  return std::string(1, static_cast<char>(report.legacy ? kVersion2 : kVersion3));
}

std::string DescribeConversion(const FileReport& report, bool sourcePath) {
  const auto name = [](const std::filesystem::path& path) { return DisplayName(PathText(path.filename())); };
  std::string line = (sourcePath ? DisplayName(PathText(report.source)) : name(report.source)) + " -> " +
                     name(report.destination) + ": ";
  line += KindName(report.kind);
  // "version 3", or "version 4 (converted as version 3)" when the version
  // character is neither of the two that the converters know.
  line += ", version " + SourceVersionText(report.versionCharacter);
  const Byte readAs = report.legacy ? kVersion2 : kVersion3;
  if (report.versionCharacter != readAs) line += " (converted as version " + ReadAsText(report) + ")";
  line += ", " + std::to_string(report.bytesWritten) + " bytes";
  if (report.dryRun) line += " (dry run, not written)";
  return line;
}

}  // namespace k2n
