// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "run/verification.h"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "run/listing.h"
#include "run/naming.h"
#include "storage/path_text.h"
#include "storage/read_back.h"

namespace k2n {
namespace fs = std::filesystem;
namespace {

// Files read back at once: enough for the medium to have reads queued while
// each thread digests what it read.
constexpr std::size_t kReadBackThreads = 4;

// Raises FileError (Open) when the folder cannot be opened.
Folder OpenOrRaise(FileSystem& fileSystem, const fs::path& path) {
  Result<Folder> folder = Folder::Open(fileSystem, path);
  if (!folder) throw FileError(FileErrorKind::Open, path, folder.Error());
  return std::move(*folder);
}

// Lets unique_ptr release the state through the library's own free function, which has to pair
// with XXH3_createState.
struct StateFree {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

class XxhDigester final : public Digester {
 public:
  XxhDigester() : state_(XXH3_createState()) {
    // XXH3_createState gives null when it has no memory, so the pointer is tested before the reset
    // touches it. Either failure leaves as bad_alloc, and a constructed digester can take bytes at
    // once.
    if (!state_ || XXH3_128bits_reset(state_.get()) != XXH_OK) throw std::bad_alloc();
  }
  void Add(Bytes bytes) override { XXH3_128bits_update(state_.get(), bytes.data(), bytes.size()); }
  Digest Finish() override {
    const XXH128_hash_t hash = XXH3_128bits_digest(state_.get());
    return Digest{hash.high64, hash.low64};
  }

 private:
  std::unique_ptr<XXH3_state_t, StateFree> state_;
};

// Passes converted bytes on to a comparison with the medium, or nowhere
// when there is no file to compare with.
class ComparingTap final : public WrittenBytes {
 public:
  // `comparison` is borrowed and may be null; it must outlive the tap.
  explicit ComparingTap(MediumComparison* comparison) : comparison_(comparison) {}
  void Add(Bytes bytes) override {
    if (comparison_ != nullptr) comparison_->Add(bytes);
  }

 private:
  MediumComparison* comparison_;
};

// Points a workspace at a tap for a while.
class TapScope {
 public:
  TapScope(Workspace& workspace, WrittenBytes& tap) : workspace_(workspace) { workspace.tap = &tap; }
  // Puts back null rather than an earlier tap, so two scopes on one workspace must not nest.
  ~TapScope() { workspace_.tap = nullptr; }
  TapScope(const TapScope&) = delete;
  TapScope& operator=(const TapScope&) = delete;

 private:
  Workspace& workspace_;
};

}  // namespace

std::unique_ptr<Digester> WrittenDigests::Make() const {
  return std::make_unique<XxhDigester>();
}

// A source folder opened for converting in memory, as a dry run does.
struct Verifier::Source {
  fs::path path;
  ConversionSettings settings;
  RunFolders folders;
  // Optional because it is built last, from the settings and folders above once they are filled
  // in.
  std::optional<FileConverter> converter;
};

// The folder is opened from destPath_, not from the parameter, which has been moved from by then.
// This relies on destPath_ being declared before dest_.
Verifier::Verifier(FileSystem& fileSystem, fs::path destFolder)
    : fileSystem_(fileSystem), destPath_(std::move(destFolder)), dest_(OpenOrRaise(fileSystem, destPath_)) {}

// Defined here because unique_ptr can only delete Source where the type is complete.
Verifier::~Verifier() = default;

WrittenFile WrittenFile::Of(const FileReport& report) {
  // Only the file name of the destination is kept, as Verify opens it inside the verifier's own
  // folder.
  return WrittenFile{PathText(report.source), PathText(report.destination.filename()), report.bytesWritten,
                     report.digest.value_or(Digest{})};
}

// `check` starts out as Identical, so each way out only has to record what went wrong. A failed
// open or read is returned as a result, not raised, and the digest is taken piece by piece,
// without holding the file whole.
FileCheck Verifier::Verify(const WrittenFile& written) {
  Result<FileFromMedium> opened = dest_.OpenFromMedium(written.destName);
  FileCheck check;
  if (!opened) {
    check.agreement =
        opened.Error() == std::errc::no_such_file_or_directory ? Agreement::Missing : Agreement::Unreadable;
    check.error = opened.Error();
    return check;
  }
  MediumReader reader(std::move(*opened), readBack_);
  check.cached = reader.How() == MediumRead::Cached;
  XxhDigester digest;
  std::uint64_t size = 0;
  try {
    for (Bytes piece = reader.Next(); !piece.empty(); piece = reader.Next()) {
      digest.Add(piece);
      size += piece.size();
    }
  } catch (const FileError& e) {
    check.agreement = Agreement::Unreadable;
    check.error = e.SystemError();
    return check;
  }
  // The length is compared first: a file cut from 35344 to 35000 bytes fails here without its
  // digest being finished.
  if (size == written.size && digest.Finish() == written.digest) return check;
  // Where it differs is found by converting the source again; a source
  // that converts to what the medium holds now was changed since, and
  // cannot tell.
  check.agreement = Agreement::Different;
  try {
    const fs::path source(written.source);
    const FileCheck again = Compare(source.parent_path(), PathText(source.filename()));
    // Any other result, such as Identical after the source was edited, leaves differsAt empty
    // while the agreement stays Different.
    if (again.agreement == Agreement::Different) check.differsAt = again.differsAt;
  } catch (const FileError&) {
    // The medium differs all the same; only the place is not known.
  }
  return check;
}

FileCheck Verifier::Check(const fs::path& sourceFolder, std::string_view name) {
  return Compare(sourceFolder, name);
}

FileCheck Verifier::Compare(const fs::path& sourceFolder, std::string_view name) {
  // The opened source is kept between calls, so files checked folder by folder open each folder
  // once. The old one is dropped first, and source_ is set only when the new one is complete, so
  // an exception on the way leaves none rather than a half-built one.
  if (!source_ || source_->path != sourceFolder) {
    source_.reset();
    auto source = std::make_unique<Source>();
    source->path = sourceFolder;
    source->settings.sourcePath = sourceFolder;
    source->settings.destPath = destPath_;
    source->settings.dryRun = true;
    if (Result<Folder> folder = Folder::Open(fileSystem_, sourceFolder)) {
      source->folders.source = std::move(*folder);
    } else {
      // Not raised here: the error is handed to the converter along with the folders.
      source->folders.sourceError = folder.Error();
    }
    source->folders.dest = std::make_shared<const Folder>();  // nothing is written
    source->converter.emplace(source->settings, source->folders);
    source_ = std::move(source);
  }
  // Whatever is not a song is converted as a preset, so callers should pass only names of presets
  // and songs.
  const FileKind kind = KindOfEntry(name) == EntryKind::Song ? FileKind::Song : FileKind::Preset;
  std::string destName;
  try {
    destName = MakeDestinationName(name);
  } catch (const std::invalid_argument&) {
    throw DestinationNameError(sourceFolder / std::string(name));
  }
  const fs::path destPath = dest_.PathOf(destName);
  FileCheck check;
  Result<FileFromMedium> opened = dest_.OpenFromMedium(destName);
  // A missing file does not return yet. The source is converted first, so an error of the source
  // or NotConverted takes precedence over Missing.
  if (!opened && opened.Error() != std::errc::no_such_file_or_directory) {
    check.agreement = Agreement::Unreadable;
    check.error = opened.Error();
    return check;
  }
  std::optional<MediumReader> reader;
  std::optional<MediumComparison> comparison;
  // The comparison works on the reader held in the optional above it; declared later, it is
  // destroyed first.
  if (opened) comparison.emplace(reader.emplace(std::move(*opened), readBack_));
  ComparingTap tap(comparison ? &*comparison : nullptr);
  // The conversion pushes its bytes through the tap into the comparison as it goes. The scope ends
  // with the lambda, so the workspace does not keep a pointer to this local tap, even when Convert
  // throws.
  Outcome outcome = [&] {
    const TapScope scope(workspace_, tap);
    return source_->converter->Convert(workspace_, kind, name);
  }();
  try {
    if (outcome.error) std::rethrow_exception(outcome.error);
  } catch (const FileError& e) {
    // The destination is read while the source is being converted, so an error of either can
    // arrive in the outcome; the path tells them apart.
    if (e.Path() != destPath) throw;  // the source's: it ends the check
    check.agreement = Agreement::Unreadable;
    check.error = e.SystemError();
    return check;
  }
  if (!outcome.converted) {
    check.agreement = Agreement::NotConverted;
    check.message = outcome.message;
    return check;
  }
  if (!reader) {
    check.agreement = Agreement::Missing;
    return check;
  }
  check.cached = reader->How() == MediumRead::Cached;
  // Asked only after the whole conversion went through; an empty result means no difference and
  // leaves the check Identical.
  check.differsAt = comparison->Finish();
  if (check.differsAt) check.agreement = Agreement::Different;
  return check;
}

std::vector<std::string> Verifier::Others(const std::set<std::string>& expected) const {
  std::vector<std::string> others;
  Result<std::vector<ListedName>> listed = dest_.List();
  if (!listed) throw FileError(FileErrorKind::List, destPath_, listed.Error());
  for (const ListedName& entry : *listed) {
    if (entry.folder || entry.name.starts_with('.') || expected.contains(entry.name)) continue;
    others.push_back(entry.name);
  }
  std::sort(others.begin(), others.end(),
            [](const std::string& a, const std::string& b) { return ListingLess(a, b); });
  return others;
}

std::vector<FileCheck> VerifyAll(FileSystem& fileSystem, const fs::path& destFolder,
                                 std::span<const WrittenFile* const> files) {
  std::vector<FileCheck> checks(files.size());
  // Never more threads than files: 3 files take 3 threads, 10 take 4. No files gives 0, which the
  // loop below raises to one verifier, so a folder that cannot be opened is still reported.
  const std::size_t threads = fileSystem.ManyThreads() ? std::min(kReadBackThreads, files.size()) : 1;
  std::vector<std::unique_ptr<Verifier>> verifiers;
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
    // One verifier per thread, because its workspace, read buffer and cached source are used
    // without a lock.
    verifiers.push_back(std::make_unique<Verifier>(fileSystem, destFolder));
  }
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::exception_ptr failure;  // the first error that ends the verification
  const auto work = [&](Verifier& verifier) {
    try {
      // The atomic counter gives each index to one thread, and `checks` has its full size already,
      // so the threads write to separate elements without locking.
      for (std::size_t i = next++; i < files.size(); i = next++) checks[i] = verifier.Verify(*files[i]);
    } catch (...) {
      // Moves the counter to the end, so the other threads finish the file they are on and take no
      // more.
      next = files.size();
      const std::lock_guard lock(mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  {
    // The calling thread works as well, so four verifiers need three helpers. The jthreads join at
    // the end of this block, which is why `failure` and `checks` can be read after it without the
    // mutex.
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < verifiers.size(); ++i) helpers.emplace_back(work, std::ref(*verifiers[i]));
    work(*verifiers.front());
  }
  if (failure) std::rethrow_exception(failure);
  return checks;
}

}  // namespace k2n
