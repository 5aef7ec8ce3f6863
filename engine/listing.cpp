/*
 * Reads a folder into display names sorted without regard to ASCII case, with folders in square
 * brackets and a "[..]" entry unless the folder is the root of its medium. Brackets are added
 * before sorting, so they take part in the order. The name comparisons share one case folding,
 * which leaves bytes outside A to Z alone.
 */
#include "listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace k2n {
namespace fs = std::filesystem;
namespace {

constexpr char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Fold(x) == Fold(y); });
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool IsFolder(int dirFd, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  // Some file systems give no entry type, so unknown entries need the stat below, as links do;
  // when it fails, as for a dangling link, the entry counts as a file.
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};  // follows links: a link to a folder is shown as a folder
  return ::fstatat(dirFd, entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool ListingLess(std::string_view a, std::string_view b) {
  const auto folded =
      std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compared unsigned, bytes from 0x80 up sort after ASCII even where char is signed. '['
        // (0x5B) falls between digits and folded letters: "1.tpg", "[..]", "a.tpg".
        return static_cast<unsigned char>(Fold(x)) < static_cast<unsigned char>(Fold(y));
      });
  if (folded) return true;
  // Names differing only in case fall back to byte order, "A" before "a", so the sorted result
  // does not depend on the order readdir gave.
  if (EqualNoCase(a, b)) return a < b;
  return false;
}

bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && EqualNoCase(name.substr(name.size() - suffix.size()), suffix);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsMediumRoot(const fs::path& folder) {
  struct stat self {};
  struct stat parent {};
  // A failed stat counts as a root, which leaves out "[..]".
  if (::stat(folder.c_str(), &self) != 0 || ::stat((folder / "..").c_str(), &parent) != 0) return true;
  // A different device means a mount point; the same inode means "/", its own parent.
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

std::vector<std::string> ListFolder(const fs::path& folder, FaultSwitch* faults) {
  if (faults != nullptr && faults->Trip(FileOp::List)) throw FileError(FileErrorKind::List, folder, EIO);
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) throw FileError(FileErrorKind::List, folder, errno);
  std::vector<std::string> entries;
  if (!IsMediumRoot(folder)) entries.emplace_back("[..]");
  const int dirFd = ::dirfd(dir.get());
  for (;;) {
    // readdir returns null both at the end and on error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) throw FileError(FileErrorKind::List, folder, errno);
      break;
    }
    const std::string_view name(entry->d_name);
    if (name.empty() || name.front() == '.') continue;  // hidden, "." and ".."
    if (IsFolder(dirFd, *entry)) {
      entries.push_back("[" + std::string(name) + "]");
    } else {
      entries.emplace_back(name);
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const std::string& a, const std::string& b) { return ListingLess(a, b); });
  return entries;
}

}  // namespace k2n
