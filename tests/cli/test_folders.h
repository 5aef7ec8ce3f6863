// Temporary folders and sample files for the tests of the run and of
// k2n-convert.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "conversion_engine.h"
#include "sample_files.h"

namespace k2n::clitest {

namespace fs = std::filesystem;
using samples::ByteVector;

// A fresh folder under the system's temporary folder, removed with all it
// holds at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "k2n-cli-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    // Folders a test made unreadable or read-only must be removable again.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& Path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline ByteVector Preset(Byte version, std::uint32_t seed) {
  return samples::MakePreset(version, seed);
}

inline ByteVector Song(Byte version, std::uint32_t seed) {
  constexpr std::size_t kStreamBytes = 2000;  // a few hundred events
  return samples::MakeSong(version, seed, kStreamBytes);
}

// What the engine makes of a complete source held in memory.
inline ByteVector Converted(FileKind kind, const ByteVector& source) {
  return ConvertFileBytes(kind, source).value();
}

// The names in a folder, hidden ones included.
inline std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace k2n::clitest
