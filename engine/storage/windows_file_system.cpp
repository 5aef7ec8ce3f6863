// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The file system of this machine on Windows. Handles are Windows' own
// handles, which fit an int (Windows keeps them to 32 significant bits for
// 32-bit processes' sake). A folder handle stands for its folder wherever
// it is moved: a name in it is opened by the folder's present path, asked
// of the handle, and the name; paths go to Windows as \\?\ paths, so that
// they may be long. Windows has no unnamed files, so destinations pass
// through hidden files; every file is opened sharing deletion, so that a
// hidden file may be renamed over its final name while it is open.
#include "storage/windows_file_system.h"

#include <windows.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "storage/file.h"
#include "storage/native_file_system.h"

namespace k2n {
namespace fs = std::filesystem;
namespace {

// ---------------------------------------------------------------------------
// Text and reasons

// Windows' reasons, in its words (and its language).
class WindowsCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int code) const override {
    std::array<wchar_t, 512> text{};
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                     static_cast<DWORD>(code), 0, text.data(), text.size(), nullptr);
    std::string message = Utf8FromWide(std::wstring_view(text.data(), n));
    // Shown inside a sentence: no line end, no full stop.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.' ||
                                message.back() == ' '))
      message.pop_back();
    return message.empty() ? "Windows error " + std::to_string(code) : message;
  }
  std::error_condition default_error_condition(int code) const noexcept override;
};

const std::error_category& Windows() {
  static const WindowsCategory category;
  return category;
}

// The error number a Windows error code means, 0 for none.
int ErrorNumber(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_SUPPORTED:
      return EOPNOTSUPP;
    case ERROR_CALL_NOT_IMPLEMENTED:
      return ENOSYS;
    case ERROR_LOCK_VIOLATION:
    case ERROR_IO_PENDING:
      return EWOULDBLOCK;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_OPERATION_ABORTED:
      return ECANCELED;
    default:
      return 0;
  }
}

// Reasons that keep Windows' words but compare equal to an error number.
int NearestNumber(DWORD code) {
  switch (code) {
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return EINVAL;  // a name the file system refuses
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NO_UNICODE_TRANSLATION:
      return EILSEQ;
    case ERROR_SHARING_VIOLATION:
      return EBUSY;
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
      return ENODEV;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return EIO;
    default:
      return 0;
  }
}

std::error_condition WindowsCategory::default_error_condition(int code) const noexcept {
  if (const int number = NearestNumber(static_cast<DWORD>(code)); number != 0) {
    return {number, std::generic_category()};
  }
  return {code, *this};
}

std::error_code LastError() {
  return WindowsError(::GetLastError());
}

// ---------------------------------------------------------------------------
// Handles and paths

HANDLE Native(int handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}

Result<int> Handle(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  const auto value = reinterpret_cast<std::intptr_t>(handle);
  if (value < 0 || value > std::numeric_limits<int>::max()) {
    ::CloseHandle(handle);
    return std::errc::too_many_files_open;
  }
  return static_cast<int>(value);
}

// The present path of an open folder, as a \\?\ path.
Result<std::wstring> CurrentPath(int folder) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(Native(folder), path.data(), static_cast<DWORD>(path.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return LastError();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n);
  }
}

// The path of `name` in `folder`. A name that Windows refuses to create
// (see RefusedName) may still be read: \\?\ paths reach it.
Result<std::wstring> PathIn(Result<std::wstring> path, std::string_view name) {
  if (!path) return path;
  if (path->empty() || path->back() != L'\\') *path += L'\\';
  *path += WideFromUtf8(name);
  return path;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `name` in `folder` with the access and flags given.
Result<int> OpenIn(Result<std::wstring> folder, std::string_view name, DWORD access, DWORD disposition,
                   DWORD flags) {
  const Result<std::wstring> path = PathIn(std::move(folder), name);
  if (!path) return path.Error();
  return Handle(::CreateFileW(path->c_str(), access, kShareAll, nullptr, disposition, flags, nullptr));
}

constexpr std::int64_t kTicksPerSecond = 10'000'000;                    // FILETIME counts 100 ns
constexpr std::int64_t kEpochTicks = 11'644'473'600 * kTicksPerSecond;  // 1601 to 1970

NodeStatus StatusFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  NodeStatus status;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    status.type = NodeType::Link;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status.type = NodeType::Folder;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    status.type = NodeType::Other;
  } else {
    status.type = NodeType::File;
  }
  status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
  status.modifiedNs = (ticks - kEpochTicks) * 100;
  status.links = info.nNumberOfLinks;
  status.device = info.dwVolumeSerialNumber;
  status.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  status.writable = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  return status;
}

Result<NodeStatus> StatusOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return LastError();
  NodeStatus status = StatusFrom(info);
  // A file whose deletion is pending has lost its name.
  FILE_STANDARD_INFO standard{};
  if (::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) &&
      standard.DeletePending) {
    status.links = 0;
  }
  return status;
}

std::error_code Done(BOOL succeeded) {
  return succeeded ? std::error_code() : LastError();
}

// The range that locks lock: one byte far beyond any data, so that a lock
// never keeps another handle from reading the file.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

}  // namespace

// ---------------------------------------------------------------------------
// Text, reasons and names

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

std::string PathUtf8(const fs::path& path) {
  const std::wstring& wide = path.native();
  std::string bytes;
  bytes.reserve(wide.size());
  for (const wchar_t c : wide) {
    if (c > 0xFF) return Utf8FromWide(wide);  // given by Windows
    bytes.push_back(static_cast<char>(c));
  }
  return bytes;
}

std::wstring SystemPath(const fs::path& path) {
  return WideFromUtf8(PathUtf8(path));
}

fs::path ProgramPath(std::wstring_view systemPath) {
  return fs::path(Utf8FromWide(systemPath));
}

std::error_code WindowsError(unsigned long code) {
  if (const int number = ErrorNumber(code); number != 0) return ErrorOf(number);
  return {static_cast<int>(code), Windows()};
}

std::error_code RefusedName(std::string_view name) {
  const std::error_code refused = WindowsError(ERROR_INVALID_NAME);
  if (name.empty() || name == "." || name == "..") return refused;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return refused;
    if (std::string_view(R"(<>:"/\|?*)").find(c) != std::string_view::npos) return refused;
  }
  if (name.back() == '.' || name.back() == ' ') return refused;
  // Device names, also with an ending, and spaces before it.
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  constexpr std::array<std::string_view, 6> kDevices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : kDevices) {
    if (base == device) return refused;
  }
  if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' &&
      base[3] <= '9') {
    return refused;
  }
  return {};
}

std::vector<std::string> RemovableDrives() {
  std::vector<std::string> drives;
  const DWORD present = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if ((present & (1UL << i)) == 0) continue;
    const std::string drive{static_cast<char>('A' + i), ':'};
    const std::wstring root = WideFromUtf8(drive + "\\");
    if (::GetDriveTypeW(root.c_str()) == DRIVE_REMOVABLE) drives.push_back(drive);
  }
  return drives;
}

// ---------------------------------------------------------------------------
// NativeFileSystem

Result<int> NativeFileSystem::OpenFolder(const fs::path& path) {
  // A relative path is made absolute, so that it takes the \\?\ prefix.
  const std::wstring given = SystemPath(path.empty() ? fs::path(".") : path);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return LastError();
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);
  }
  if (!full.starts_with(LR"(\\?\)")) {
    full = full.starts_with(LR"(\\)") ? LR"(\\?\UNC\)" + full.substr(2) : LR"(\\?\)" + full;
  }
  const HANDLE handle = ::CreateFileW(full.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                      kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  Result<int> folder = Handle(handle);
  if (!folder) return folder;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::CloseHandle(handle);
    return std::errc::not_a_directory;
  }
  const std::lock_guard lock(mutex_);
  openedAs_[*folder] = std::move(full);
  return folder;
}

Result<std::wstring> NativeFileSystem::FolderPath(int folder) {
  Result<std::wstring> path = CurrentPath(folder);
  if (path) return path;
  // Some systems (wine) cannot tell a path longer than MAX_PATH.
  const std::lock_guard lock(mutex_);
  if (const auto found = openedAs_.find(folder); found != openedAs_.end()) return found->second;
  return path;
}

Result<int> NativeFileSystem::OpenRead(int folder, const std::string& name) {
  Result<int> file = OpenIn(FolderPath(folder), name, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  if (!file) {
    // A folder is refused as "access denied": it is no file to read.
    if (file.Error() == std::errc::permission_denied) {
      if (const Result<NodeStatus> status = StatusAt(folder, name);
          status && status->type == NodeType::Folder)
        return std::errc::invalid_argument;
    }
    return file;
  }
  if (::GetFileType(Native(*file)) != FILE_TYPE_DISK) {
    ::CloseHandle(Native(*file));
    return std::errc::invalid_argument;
  }
  return file;
}

Result<int> NativeFileSystem::CreateUnnamed(int /*folder*/) {
  return std::errc::operation_not_supported;
}

Result<int> NativeFileSystem::CreateNamed(int folder, const std::string& name) {
  if (const std::error_code refused = RefusedName(name)) return refused;
  // Hidden files are hidden from Explorer too.
  const DWORD flags = IsTemporaryName(name) ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL;
  return OpenIn(FolderPath(folder), name, GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW, flags);
}

std::error_code NativeFileSystem::CreateFolder(int folder, const std::string& name) {
  if (const std::error_code refused = RefusedName(name)) return refused;
  const Result<std::wstring> path = PathIn(FolderPath(folder), name);
  if (!path) return path.Error();
  return Done(::CreateDirectoryW(path->c_str(), nullptr));
}

Result<std::vector<ListedName>> NativeFileSystem::List(int folder) {
  Result<std::wstring> pattern = FolderPath(folder);
  if (!pattern) return pattern.Error();
  *pattern += pattern->ends_with(L'\\') ? L"*" : L"\\*";
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      ::FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  std::vector<ListedName> names;
  if (search == INVALID_HANDLE_VALUE) {
    // An empty root folder has not even "." and "..".
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return names;
    return LastError();
  }
  std::error_code error;
  do {
    const std::wstring_view name(found.cFileName);
    if (name == L"." || name == L"..") continue;
    // A link to a folder is marked a folder as well.
    names.push_back({Utf8FromWide(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (::FindNextFileW(search, &found));
  if (::GetLastError() != ERROR_NO_MORE_FILES) error = LastError();
  ::FindClose(search);
  if (error) return error;
  return names;
}

bool NativeFileSystem::IsMediumRoot(int folder) {
  const Result<std::wstring> path = FolderPath(folder);
  if (!path) return true;
  std::wstring volume(path->size() + 2, L'\0');
  if (!::GetVolumePathNameW(path->c_str(), volume.data(), static_cast<DWORD>(volume.size()))) return true;
  volume.resize(volume.find(L'\0'));
  std::wstring self = *path;
  if (!self.ends_with(L'\\')) self += L'\\';
  // Either may come with the \\?\ prefix, or without.
  const auto plain = [](const std::wstring& p) -> std::wstring {
    if (p.starts_with(LR"(\\?\UNC\)")) return LR"(\\)" + p.substr(8);
    if (p.starts_with(LR"(\\?\)")) return p.substr(4);
    return p;
  };
  return ::CompareStringOrdinal(plain(self).c_str(), -1, plain(volume).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Windows does not replace a file that is open, even when it is opened
// sharing deletion: answering true keeps the run from holding the file it
// replaces open across the move, as it does where the file system frees a
// replaced file only when it is closed.
bool NativeFileSystem::KeepsReplacedWhileOpen(int /*folder*/) {
  return true;
}

Result<NodeStatus> NativeFileSystem::Status(int file) {
  return StatusOfHandle(Native(file));
}

Result<NodeStatus> NativeFileSystem::StatusAt(int folder, const std::string& name) {
  const Result<int> opened = OpenIn(FolderPath(folder), name, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (!opened) return opened.Error();
  const Result<NodeStatus> status = StatusOfHandle(Native(*opened));
  ::CloseHandle(Native(*opened));
  return status;
}

Result<std::size_t> NativeFileSystem::Read(int file, MutableBytes buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    constexpr std::size_t kMost = 1U << 30;
    DWORD n = 0;
    if (!::ReadFile(Native(file), buffer.data() + done,
                    static_cast<DWORD>(std::min(buffer.size() - done, kMost)), &n, nullptr)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return LastError();
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

std::error_code NativeFileSystem::Write(int file, Bytes bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    constexpr std::size_t kMost = 1U << 30;
    DWORD n = 0;
    if (!::WriteFile(Native(file), bytes.data() + done,
                     static_cast<DWORD>(std::min(bytes.size() - done, kMost)), &n, nullptr)) {
      return LastError();
    }
    done += n;
  }
  return {};
}

Result<std::size_t> NativeFileSystem::CopyRange(int /*from*/, int /*to*/, std::size_t /*most*/) {
  return std::errc::function_not_supported;  // copied through the program's buffer
}

// A process may not flush a whole medium without the administrator's
// rights, and a folder's names cannot be flushed alone: each file's data
// goes out here, before the file is named, and the names go out as each is
// moved into place (MOVEFILE_WRITE_THROUGH). The syncs of the medium and of
// folders have nothing left to do.
std::error_code NativeFileSystem::StartWriteOut(int file) {
  return Done(::FlushFileBuffers(Native(file)));
}

std::error_code NativeFileSystem::SyncMedium(int /*handle*/) {
  return {};
}

std::error_code NativeFileSystem::Sync(int handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(Native(handle), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return {};
  return Done(::FlushFileBuffers(Native(handle)));
}

std::error_code NativeFileSystem::Lock(int file) {
  OVERLAPPED place{};
  place.Offset = kLockOffsetLow;
  place.OffsetHigh = kLockOffsetHigh;
  if (::LockFileEx(Native(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place))
    return {};
  return LastError();
}

std::error_code NativeFileSystem::Link(int /*file*/, int /*folder*/, const std::string& /*name*/) {
  return std::make_error_code(std::errc::operation_not_supported);  // there are no unnamed files to name
}

std::error_code NativeFileSystem::Rename(int folder, const std::string& from, const std::string& to) {
  const Result<std::wstring> source = PathIn(FolderPath(folder), from);
  if (!source) return source.Error();
  if (const std::error_code refused = RefusedName(to)) return refused;
  const Result<std::wstring> target = PathIn(FolderPath(folder), to);
  if (!target) return target.Error();
  // A hidden file becomes a plain one as it takes its final name.
  if (IsTemporaryName(from)) ::SetFileAttributesW(source->c_str(), FILE_ATTRIBUTE_NORMAL);
  return Done(
      ::MoveFileExW(source->c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

std::error_code NativeFileSystem::Remove(int folder, const std::string& name) {
  const Result<std::wstring> path = PathIn(FolderPath(folder), name);
  if (!path) return path.Error();
  return Done(::DeleteFileW(path->c_str()));
}

std::error_code NativeFileSystem::Close(int handle) {
  {
    const std::lock_guard lock(mutex_);
    openedAs_.erase(handle);
  }
  return Done(::CloseHandle(Native(handle)));
}

Result<MediumHandle> NativeFileSystem::OpenFromMedium(int folder, const std::string& name) {
  // Unbuffered: reads go past Windows' cache to the medium.
  Result<int> file = OpenIn(FolderPath(folder), name, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING);
  if (file) {
    if (::GetFileType(Native(*file)) != FILE_TYPE_DISK) {
      ::CloseHandle(Native(*file));
      return std::errc::invalid_argument;
    }
    return MediumHandle{*file, MediumRead::Direct};
  }
  if (file.Error() != std::errc::invalid_argument && file.Error() != std::errc::operation_not_supported)
    return file.Error();
  const Result<int> cached = OpenRead(folder, name);
  if (!cached) return cached.Error();
  return MediumHandle{*cached, MediumRead::Cached};
}

std::size_t RaiseOpenFileLimit() {
  return OpenFileLimit();
}

std::size_t OpenFileLimit() {
  // Windows' handles are limited by memory alone; the run is held to a
  // number that leaves the system plenty.
  constexpr std::size_t kHandles = 8192;
  return kHandles;
}

void RemoveWhileWritten(int folder, const std::string& name, int /*file*/) noexcept {
  // Its handle shares deletion: the name goes now, the data as the process
  // ends and the handle with it.
  if (const Result<std::wstring> path = PathIn(CurrentPath(folder), name)) ::DeleteFileW(path->c_str());
}

}  // namespace k2n
