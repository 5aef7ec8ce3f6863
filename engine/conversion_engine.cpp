#include "conversion_engine.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "event_stream.h"
#include "listing.h"

namespace k2n {
namespace fs = std::filesystem;

namespace {

constexpr char kNewSeriesLetter = 'N';
constexpr std::string_view kPresetEnding = "tpg";
constexpr std::string_view kSongEnding = "tmr";
// Pieces in which a song's event stream is read and converted.
constexpr std::size_t kStreamPiece = 256 * 1024;

struct Texts {
  std::string_view noSource;
  std::string_view noDest;
  std::string_view incomplete;
};

constexpr Texts TextsFor(FileKind kind) {
  return kind == FileKind::Preset ? Texts{text::kNoSourcePreset, text::kNoDestPreset, text::kIncompletePreset}
                                  : Texts{text::kNoSourceSong, text::kNoDestSong, text::kIncompleteSong};
}

// A destination that is not to be replaced: a folder, a file we may not
// write, or the source file itself.
bool DestinationRefused(const fs::path& dest, const File& source) {
  switch (TypeOf(dest)) {
    case NodeType::Missing:
    case NodeType::Link:  // the link itself is replaced; its target is never written
      return false;
    case NodeType::Folder:
    case NodeType::Other:
      return true;
    case NodeType::File:
      break;
  }
  if (!IsWritableFile(dest)) return true;
  File existing;
  return existing.OpenRead(dest) && existing.Identity() == source.Identity();
}

// Where converted bytes go: the destination file, or nowhere on a dry run.
class Output {
 public:
  explicit Output(DestinationFile* file) : file_(file) {}
  void Write(Bytes bytes) {
    written_ += bytes.size();
    if (file_ != nullptr) file_->Write(bytes);
  }
  std::uint64_t Written() const { return written_; }

 private:
  DestinationFile* file_;
  std::uint64_t written_ = 0;
};

}  // namespace

// The length of the character at `at`: a whole UTF-8 sequence where one
// stands, else one byte, so that a name's first letter is replaced whole.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;  // not a continuation byte
  }
  return length;
}

std::string MakeDestinationName(std::string_view name) {
  const auto fail = [&] {
    return std::invalid_argument("no destination name can be made from \"" + std::string(name) + "\"");
  };
  if (name.empty()) throw fail();
  std::string dest(1, kNewSeriesLetter);
  dest += name.substr(CharacterLength(name, 0));
  const auto dot = dest.find('.', 1);
  if (dot == std::string::npos || dot + 1 == dest.size()) throw fail();
  dest.replace(dot + 1, CharacterLength(dest, dot + 1), 1, kNewSeriesLetter);
  return dest;
}

DestinationNameError::DestinationNameError(fs::path path)
    : std::invalid_argument("no destination name can be made from \"" + path.string() + "\""),
      path_(std::move(path)) {}

EntryKind KindOfEntry(std::string_view name) {
  if (EndsWithNoCase(name, kPresetEnding)) return EntryKind::Preset;
  if (EndsWithNoCase(name, kSongEnding)) return EntryKind::Song;
  return EntryKind::Other;
}

ConversionEngine::ConversionEngine(UserMessages& messages, EngineOptions options)
    : messages_(messages), options_(options) {}

void ConversionEngine::ResetCounters() {
  m_nSongsConverted = 0;
  m_nPresetsConverted = 0;
}

void ConversionEngine::RunConversion(ConversionProgress& progress) {
  const std::vector<std::string> listing = ListFolder(m_szSourcePath, options_.faults);
  const int nEntries = static_cast<int>(listing.size());
  progress.OnRunStarted(nEntries);
  songCountText_ = std::to_string(0);
  presetCountText_ = std::to_string(0);
  for (int i = 0; i < nEntries; ++i) {
    progress.OnEntryStarting(i);
    ConvertEntry(listing[static_cast<std::size_t>(i)], progress);
  }
  progress.OnRunFinished(songCountText_, presetCountText_);
}

EntryKind ConversionEngine::ConvertEntry(std::string_view name, ConversionProgress& progress) {
  const EntryKind kind = KindOfEntry(name);
  progress_ = &progress;
  struct Detach {
    ConversionProgress*& progress;
    ~Detach() { progress = nullptr; }
  } detach{progress_};
  // The count is raised before the conversion, which takes it back when the
  // file cannot be converted, and shown after it.
  if (kind == EntryKind::Preset) {
    ++m_nPresetsConverted;
    ConvertPresetFile(name);
    presetCountText_ = std::to_string(m_nPresetsConverted);
  } else if (kind == EntryKind::Song) {
    ++m_nSongsConverted;
    ConvertSongFile(name);
    songCountText_ = std::to_string(m_nSongsConverted);
  }
  return kind;
}

void ConversionEngine::ConvertPresetFile(std::string_view name) {
  ConvertFile(FileKind::Preset, name);
}
void ConversionEngine::ConvertSongFile(std::string_view name) {
  ConvertFile(FileKind::Song, name);
}

void ConversionEngine::Fail(FileKind kind, std::string_view message, const fs::path& file) {
  if (kind == FileKind::Preset) {
    --m_nPresetsConverted;
  } else {
    --m_nSongsConverted;
  }
  messages_.ShowFileMessage(message, file);
}

void ConversionEngine::ConvertFile(FileKind kind, std::string_view name) {
  m_bLegacySource = false;
  const fs::path sourcePath = m_szSourcePath / std::string(name);
  std::string destName;
  try {
    destName = MakeDestinationName(name);
  } catch (const std::invalid_argument&) {
    throw DestinationNameError(sourcePath);
  }
  const fs::path destPath = m_szDestPath / destName;
  const Texts texts = TextsFor(kind);

  File source(options_.faults);
  if (!source.OpenRead(sourcePath)) return Fail(kind, texts.noSource, sourcePath);

  // The header and records are converted in memory; a song's records end
  // before its event stream starts, so at most that much is read here.
  const std::size_t headRead = kind == FileKind::Preset ? CompleteSourceSize(kind, false) : kV3EventStart;
  std::vector<Byte>& head = sourceHead_;
  head.resize(headRead);
  const std::size_t got = source.Read(head);
  const Byte version = got > kVersionAt ? head[kVersionAt] : Byte{0};
  m_bLegacySource = IsLegacySource(kind, version);
  if (got < kHeaderSize || got < CompleteSourceSize(kind, m_bLegacySource)) {
    return Fail(kind, texts.incomplete, sourcePath);
  }

  if (DestinationRefused(destPath, source)) return Fail(kind, texts.noDest, destPath);
  DestinationFile destFile(options_.faults);
  if (!options_.dryRun && !destFile.Open(destPath, temporaryNames_))
    return Fail(kind, texts.noDest, destPath);
  Output out(options_.dryRun ? nullptr : &destFile);

  std::vector<Byte>& converted = converted_;
  converted.resize(DestinationHeadSize(kind));
  ConvertHead(kind, m_bLegacySource, head, converted);

  if (kind == FileKind::Song) {
    // The stream runs from its start to the end of the source; the head read
    // may already hold its first bytes. A short song is written at once.
    const std::size_t start = EventStreamStart(m_bLegacySource);
    EventStreamConverter events(m_bLegacySource);
    if (got > start) events.Convert(Bytes(head).subspan(start, got - start), converted);
    if (got == headRead && !m_bLegacySource && !options_.dryRun) {
      // A version-3 stream passes unchanged: copied as it stands.
      out.Write(converted);
      converted.clear();
      destFile.CopyRestFrom(source);
    } else if (got == headRead) {  // the source goes on
      std::vector<Byte>& piece = piece_;
      piece.resize(kStreamPiece);
      for (std::size_t n = source.Read(piece); n > 0; n = source.Read(piece)) {
        out.Write(converted);
        converted.clear();
        events.Convert(Bytes(piece).first(n), converted);
        if (n < piece.size()) break;  // the end of the file
      }
    }
    events.Finish(converted);
  }
  out.Write(converted);

  source.Close();
  if (!options_.dryRun) destFile.Commit();
  if (progress_ != nullptr) {
    progress_->OnFileConverted(FileReport{sourcePath, destPath, kind, version, m_bLegacySource,
                                          options_.dryRun ? out.Written() : destFile.BytesWritten(),
                                          options_.dryRun});
  }
}

}  // namespace k2n
