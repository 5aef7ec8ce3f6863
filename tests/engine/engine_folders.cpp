#include "engine_folders.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace k2n::test {

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "k2n-engine-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Folders made unreadable by a test must be opened up again first.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (it->is_directory(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::vector<fs::path> TemporariesIn(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(kTemporaryPrefix)) found.push_back(entry.path());
  }
  return found;
}

EngineFolders::EngineFolders() : source_(temp_.Path() / "source"), dest_(temp_.Path() / "destination") {
  fs::create_directory(source_);
  fs::create_directory(dest_);
}

void EngineFolders::PutSource(const std::string& name, const ByteVector& bytes) const {
  samples::WriteFile(source_ / name, bytes);
}

void EngineFolders::Convert(std::string_view name, EngineOptions options) {
  ConversionEngine engine(messages_, options);
  engine.SetSourcePath(source_);
  engine.SetDestPath(dest_);
  const EntryKind kind = KindOfEntry(name);
  struct Counter {  // kept however the conversion ends
    const ConversionEngine& engine;
    EntryKind kind;
    int& count;
    ~Counter() { count = kind == EntryKind::Song ? engine.SongsConverted() : engine.PresetsConverted(); }
  } counter{engine, kind, count_};
  engine.ConvertEntry(name, progress_);
}

}  // namespace k2n::test
