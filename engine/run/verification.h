// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Proving converted files on their medium: reading each back, past this
// machine's cache where the file system allows it, and comparing it with
// what was written (by the digest taken as it was written) or with what
// its source converts to now (converted in memory, piece by piece).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "run/digest.h"
#include "run/file_conversion.h"
#include "run/messages.h"
#include "run/progress.h"
#include "storage/file.h"

namespace k2n {

// 128-bit XXH3 digests of the bytes written.
class WrittenDigests final : public DigestMaker {
 public:
  std::unique_ptr<Digester> Make() const override;
};

// What a destination file on its medium came to.
enum class Agreement {
  Identical,     // the expected bytes, all of them
  Different,     // other bytes from `differsAt` on (or another length)
  Missing,       // no such file
  Unreadable,    // it could not be opened or read: `error`
  NotConverted,  // its source cannot be converted: `message`
};

struct FileCheck {
  Agreement agreement = Agreement::Identical;
  // Different: the first byte that differs, when it could be found (a file
  // whose source changed since it was written cannot tell where).
  std::optional<std::uint64_t> differsAt;
  std::error_code error;
  std::optional<FileMessage> message;
  // Whether it was read through a cache that could not be passed.
  bool cached = false;
};

// What reading a written file back needs of it, held for every file of a
// run: a few dozen bytes besides its source's path.
struct WrittenFile {
  std::string source;    // the source's path
  std::string destName;  // its name in the destination folder
  std::uint64_t size = 0;
  Digest digest;

  // Of a file written with a digest.
  static WrittenFile Of(const FileReport& report);
};

// Compares files in one destination folder with what was written there or
// with the conversions of their sources. Converts nothing into the folder.
class Verifier {
 public:
  // Raises FileError (Open) when the folder cannot be opened.
  Verifier(FileSystem& fileSystem, std::filesystem::path destFolder);
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  // Reads back a file a run wrote and compares it with its digest; when it
  // differs, converts its source again to tell at which byte.
  FileCheck Verify(const WrittenFile& written);
  // Converts `name` of `sourceFolder` in memory and compares it with its
  // destination file. A file error of the source or the destination
  // (other than missing) raises FileError.
  FileCheck Check(const std::filesystem::path& sourceFolder, std::string_view name);

  // The names of files in the folder that none of `expected` names
  // (folders and hidden files left out). Raises FileError (List).
  std::vector<std::string> Others(const std::set<std::string>& expected) const;

  // The folder compared with.
  const std::filesystem::path& DestFolder() const { return destPath_; }

 private:
  FileCheck Compare(const std::filesystem::path& sourceFolder, std::string_view name);

  FileSystem& fileSystem_;
  std::filesystem::path destPath_;
  Folder dest_;
  // The folders, settings and converter of the source folder last checked.
  struct Source;
  std::unique_ptr<Source> source_;
  Workspace workspace_;
  std::vector<Byte> readBack_;  // where files are read back, file after file
};

// Reads back each of `files` from `destFolder` and compares it with its
// digest, several files at once where the file system takes calls from
// many threads, so that the medium always has reads to serve (one read at a
// time waits out the medium's delay on every file). The checks come in the
// order of `files`. Raises FileError (Open) when the folder cannot be opened.
std::vector<FileCheck> VerifyAll(FileSystem& fileSystem, const std::filesystem::path& destFolder,
                                 std::span<const WrittenFile* const> files);

}  // namespace k2n
