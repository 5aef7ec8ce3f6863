// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The page's way into the conversion engine. The worker (worker.js) mounts
// the chosen files into the module's file system and drives a run entry by
// entry, so that between two entries it can move finished files to the
// chosen destination and notice a cancel. What the run does (order, names,
// counts, messages) is the engine's; this file only passes it on.
#include <emscripten/emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/conversion_engine.h"
#include "run/listing.h"
#include "run/media.h"
#include "run/shown_names.h"

namespace {
namespace fs = std::filesystem;

// The worker's handlers (worker.js sets Module.k2n before the first call).
// Texts are passed as pointers into the module's memory, valid for the call.
EM_JS(void, JsRunStarted, (int entries), { Module.k2n.runStarted(entries); });
EM_JS(void, JsEntryStarting, (int index), { Module.k2n.entryStarting(index); });
EM_JS(void, JsFileConverted, (const char* line, const char* source, const char* destination, int song), {
  Module.k2n.fileConverted(UTF8ToString(line), UTF8ToString(source), UTF8ToString(destination), song > 0);
});
EM_JS(void, JsFileMessage, (const char* text, const char* file, const char* reason),
      { Module.k2n.fileMessage(UTF8ToString(text), UTF8ToString(file), UTF8ToString(reason)); });
EM_JS(void, JsRunFinished, (const char* songs, const char* presets),
      { Module.k2n.runFinished(UTF8ToString(songs), UTF8ToString(presets)); });
EM_JS(void, JsRunEnded, (const char* error), { Module.k2n.runEnded(UTF8ToString(error)); });
EM_JS(void, JsAnswer, (const char* text), { Module.k2n.answer(UTF8ToString(text)); });

class PageReport final : public k2n::ConversionProgress, public k2n::UserMessages {
 public:
  void OnRunStarted(int entries) override { JsRunStarted(entries); }
  void OnEntryStarting(int index) override { JsEntryStarting(index); }
  void OnRunFinished(std::string_view songs, std::string_view presets) override {
    JsRunFinished(std::string(songs).c_str(), std::string(presets).c_str());
  }
  void OnFileConverted(const k2n::FileReport& report) override {
    JsFileConverted(k2n::DescribeConversion(report).c_str(), report.source.filename().c_str(),
                    report.destination.filename().c_str(), report.kind == k2n::FileKind::Song ? 1 : 0);
  }
  void ShowFileMessage(const k2n::FileMessage& message) override {
    JsFileMessage(std::string(message.Text()).c_str(), message.file.filename().c_str(),
                  message.Reason().c_str());
  }
};

// An entry as the worker takes it: a file by its name, a folder as
// "[name]", the parent as "[..]".
std::string Shown(const k2n::ListingEntry& entry) {
  return entry.IsFile() ? entry.name : "[" + entry.name + "]";
}

// What k2n_run_step answers.
constexpr int kStepped = 1;
constexpr int kListingDone = 0;
constexpr int kRunEnded = -1;

// In the page a file is committed as soon as it is converted, so that the
// worker moves it to the chosen folder at once and a cancel keeps it. The
// page's build has no threads: nothing is converted ahead.
constexpr k2n::EngineOptions kCommitEachFile{.oneByOne = true};

// One run, entry by entry, so that the worker may act between two of them
// (move what the run has committed, notice a cancel).
class SteppedRun {
 public:
  SteppedRun(fs::path source, fs::path dest) : engine_(report_, kCommitEachFile) {
    engine_.SetSourcePath(std::move(source));
    engine_.SetDestPath(std::move(dest));
  }

  // Opens the folders and lists the source; false when the run ended there.
  bool Start() {
    return Guarded([this] { run_.emplace(engine_, report_); });
  }
  // The entry that the next step converts, or nullptr when none is left.
  const k2n::ListingEntry* NextEntry() const {
    if (!run_ || next_ >= run_->Listing().size()) return nullptr;
    return &run_->Listing()[next_];
  }
  // Converts the next entry: kStepped, kListingDone or kRunEnded.
  int Step() {
    if (!run_) return kRunEnded;
    if (next_ >= run_->Listing().size()) return kListingDone;
    const std::size_t index = next_++;
    const bool stepped = Guarded([&] {
      report_.OnEntryStarting(static_cast<int>(index));
      run_->Convert(run_->Listing()[index]);
    });
    return stepped ? kStepped : kRunEnded;
  }
  // Commits what waits and gives the counts; false when the run ended there.
  bool Finish() {
    return run_ && Guarded([this] { run_->Finish(); });
  }
  // Asks the run to stop, as a signal does the command line's: the file
  // under way stops between two pieces and is not written.
  void RequestStop() noexcept { engine_.RequestStop(); }

 private:
  // A file error or an entry without a destination name ends the run; what
  // the run converted before it is committed as the run goes.
  template <typename Work>
  bool Guarded(Work work) {
    try {
      work();
      return true;
    } catch (const k2n::RunStopped&) {
      // The page cancelled the run: it says so itself.
      run_.reset();
      return false;
    } catch (const std::exception& error) {
      run_.reset();
      JsRunEnded(Describe(error).c_str());
      return false;
    }
  }

  // What ended a run, as k2n-convert words it, naming files by their names
  // alone: the page knows nothing of the module's folders.
  static std::string Describe(const std::exception& error) {
    if (const auto* file = dynamic_cast<const k2n::FileError*>(&error)) {
      std::string text = std::string(k2n::Describe(file->Kind())) + ": " + file->Path().filename().string();
      if (file->SystemError()) text += " (" + file->SystemError().message() + ")";
      return text;
    }
    if (const auto* name = dynamic_cast<const k2n::DestinationNameError*>(&error)) {
      return "no destination name can be made from '" + name->Path().filename().string() + "'";
    }
    return error.what();
  }

  PageReport report_;
  k2n::ConversionEngine engine_;
  std::optional<k2n::ConversionEngine::Run> run_;
  std::size_t next_ = 0;
};

// The CRC-32 of a .zip (reflected, polynomial 0xEDB88320), eight bytes a
// step: tables[t][b] is the remainder of byte b followed by t zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1U) != 0 ? 0xEDB88320U ^ (crc >> 1U) : crc >> 1U;
    tables[0][byte] = crc;
  }
  for (std::size_t byte = 0; byte < 256; ++byte) {
    for (std::size_t t = 1; t < tables.size(); ++t) {
      const std::uint32_t before = tables[t - 1][byte];
      tables[t][byte] = tables[0][before & 0xFFU] ^ (before >> 8U);
    }
  }
  return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  const auto& t = kCrcTables;
  std::uint32_t c = ~crc;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    const std::uint32_t low = c ^ (std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8U |
                                   std::uint32_t{bytes[i + 2]} << 16U | std::uint32_t{bytes[i + 3]} << 24U);
    c = t[7][low & 0xFFU] ^ t[6][(low >> 8U) & 0xFFU] ^ t[5][(low >> 16U) & 0xFFU] ^ t[4][low >> 24U] ^
        t[3][bytes[i + 4]] ^ t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^ t[0][bytes[i + 7]];
  }
  for (; i < bytes.size(); ++i) c = t[0][(c ^ bytes[i]) & 0xFFU] ^ (c >> 8U);
  return ~c;
}

}  // namespace

extern "C" {

// The .zip checksum of `size` bytes at `bytes` in the module's memory,
// continued from `crc` (0 to start): the staging folder takes it as the
// engine writes a file, so that the file is not read again for the .zip.
EMSCRIPTEN_KEEPALIVE std::uint32_t k2n_crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
  return Crc32(crc, std::span(bytes, size));
}

// Answers (through Module.k2n.answer) the name of the instruments' folder
// directly in `root`, or "" when it has none.
EMSCRIPTEN_KEEPALIVE void k2n_instrument_folder(const char* root) {
  try {
    const auto found = k2n::FindInstrumentFolder(root);
    JsAnswer(found ? found->filename().c_str() : "");
  } catch (const std::exception&) {
    JsAnswer("");
  }
}

// Answers (through Module.k2n.answer) the entries of `folder` as a run
// lists them, one a line, or "" when it cannot be listed.
EMSCRIPTEN_KEEPALIVE void k2n_list(const char* folder) {
  try {
    std::string lines;
    for (const k2n::ListingEntry& entry : k2n::ListFolder(fs::path(folder))) lines += Shown(entry) + "\n";
    JsAnswer(lines.c_str());
  } catch (const std::exception&) {
    JsAnswer("");
  }
}

// Which converter a run gives an entry to: 0 none, 1 preset, 2 song.
EMSCRIPTEN_KEEPALIVE int k2n_entry_kind(const char* name) {
  return static_cast<int>(k2n::KindOfEntry(name));
}

// Opens a run from folder `source` into folder `dest` and lists the source.
// Answers the run, which k2n_run_close ends, or null when the listing failed
// (reported through runEnded).
EMSCRIPTEN_KEEPALIVE SteppedRun* k2n_run_open(const char* source, const char* dest) {
  auto run = std::make_unique<SteppedRun>(source, dest);
  if (!run->Start()) return nullptr;
  return run.release();  // owned by the worker until k2n_run_close
}

// Answers (through Module.k2n.answer) the entry that the next step
// converts, or "" when the listing is done.
EMSCRIPTEN_KEEPALIVE void k2n_run_entry(const SteppedRun* run) {
  const k2n::ListingEntry* entry = run->NextEntry();
  JsAnswer(entry ? Shown(*entry).c_str() : "");
}

// Converts the next entry: 1 when one was converted, 0 when the listing is
// done (k2n_run_finish gives the counts), -1 when the run ended (runEnded
// has been given).
EMSCRIPTEN_KEEPALIVE int k2n_run_step(SteppedRun* run) {
  return run->Step();
}

// Commits what waits and gives the counts: 1, or 0 when the run ended
// there (runEnded has been given).
EMSCRIPTEN_KEEPALIVE int k2n_run_finish(SteppedRun* run) {
  return run->Finish() ? 1 : 0;
}

// Asks the run to stop; called from inside a step, by the source's read
// once the page has cancelled (k2n_run_step then answers -1).
EMSCRIPTEN_KEEPALIVE void k2n_run_stop(SteppedRun* run) {
  run->RequestStop();
}

EMSCRIPTEN_KEEPALIVE void k2n_run_close(SteppedRun* run) {
  std::unique_ptr<SteppedRun> owned(run);
}

}  // extern "C"
