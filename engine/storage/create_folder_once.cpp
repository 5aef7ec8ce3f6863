// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "storage/file.h"
#include "storage/native_file_system.h"

namespace k2n {

void CreateFolderOnce(const std::filesystem::path& parent, const std::string& name) {
  NativeFileSystem native;
  const Result<Folder> folder = Folder::Open(native, parent);
  if (!folder) throw FileError(FileErrorKind::Open, parent, folder.Error());
  const std::error_code error = native.CreateFolder(folder->Handle(), name);
  if (!error) return;
  // Another run may have created it a moment ago: a folder is what we want.
  if (error == std::errc::file_exists) {
    if (const Result<NodeStatus> status = folder->StatusOf(name); status && status->type == NodeType::Folder)
      return;
  }
  throw FileError(FileErrorKind::CreateFolder, parent / name, error);
}

}  // namespace k2n
