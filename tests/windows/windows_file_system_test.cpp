// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The Windows file system on its own, run under Windows (or wine) by
// scripts/test-windows.sh: names Windows refuses, reasons, text between
// UTF-8 and UTF-16, and the operations the run relies on, in a folder of
// its own under the temporary folder. Prints each failed check; exits 1
// when there was one. (No test framework is built for Windows here.)
#include "storage/windows_file_system.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "storage/file.h"
#include "storage/native_file_system.h"
#include "storage/path_text.h"

namespace {

namespace fs = std::filesystem;
using namespace k2n;

// Failed checks are counted here instead of ending the run, so one run can report several
// mismatches. Check adds to the count, and main turns it into the closing line and the exit code.
// The test functions share nothing else, while the steps inside Operations build on each other and
// stop early only where a handle they need is missing.
int failures = 0;

void Check(bool ok, std::string_view what) {
  if (!ok) {
    // A string_view need not end in a zero byte, so its length goes along as the precision, which
    // printf takes as an int.
    std::printf("FAIL: %.*s\n", static_cast<int>(what.size()), what.data());
    ++failures;
  }
}

void NamesWindowsRefuses() {
  // Near misses that must stay usable: CONSOLE only begins with CON, COM10 has two digits where
  // COM1 has one, and NULL is one letter longer than NUL.
  constexpr std::array<std::string_view, 9> kTaken{
      "a.npg",     "CONSOLE.npg", "COM10.npg", "x y.npg",          ".k2n-0123456789abcdef.tmp",
      "Grüße.npg", "日本.nmr",    "NULL",      "a;b,c (1) [x].npg"};
  for (const std::string_view name : kTaken) Check(!RefusedName(name), "taken: " + std::string(name));
  // Device names count in either case and with an extension, even with a space before the dot. The
  // others hold a reserved or control character, are empty, or end in a dot or a space. The array
  // size must match the list: a larger one would add empty names, which pass here unnoticed.
  constexpr std::array<std::string_view, 19> kRefused{
      "",    "NUL.npg", "nul",  "con.txt", "COM1.npg", "lpt9", "AUX .npg", "a:b",  "a*b",    "a?b",
      "a<b", "a>b",     "a\"b", "a|b",     "a\\b",     "a/b",  "end.",     "end ", "tab\x01"};
  for (const std::string_view name : kRefused) {
    // The code has to do two things at once: compare equal to the portable invalid_argument and
    // still carry the "windows" category, whose message is the one shown.
    const std::error_code refused = RefusedName(name);
    // The run takes it for a name the medium refuses, and shows Windows' reason.
    Check(refused == std::errc::invalid_argument &&
              std::string_view(refused.category().name()) == "windows" && !refused.message().empty(),
          "refused: " + std::string(name) + " (" + refused.message() + ")");
  }
}

void Reasons() {
  struct Case {
    DWORD code;
    std::errc same;
  };
  constexpr std::array<Case, 13> kCases{{
      {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory},
      {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory},
      {ERROR_FILE_EXISTS, std::errc::file_exists},
      {ERROR_ALREADY_EXISTS, std::errc::file_exists},
      {ERROR_DISK_FULL, std::errc::no_space_on_device},
      {ERROR_HANDLE_DISK_FULL, std::errc::no_space_on_device},
      {ERROR_TOO_MANY_OPEN_FILES, std::errc::too_many_files_open},
      {ERROR_LOCK_VIOLATION, std::errc::operation_would_block},
      {ERROR_ACCESS_DENIED, std::errc::permission_denied},
      {ERROR_WRITE_PROTECT, std::errc::read_only_file_system},
      {ERROR_NOT_SUPPORTED, std::errc::operation_not_supported},
      {ERROR_NOT_SAME_DEVICE, std::errc::cross_device_link},
      {ERROR_DIRECTORY, std::errc::not_a_directory},
  }};
  for (const Case& c : kCases) {
    // Both sides are error_code values here, so category and number must both match. That is
    // stricter than comparing with a std::errc, which a code of the "windows" category can also
    // satisfy, as the sharing violation below does.
    const std::error_code error = WindowsError(c.code);
    // Equal to the error number itself, as the engine compares reasons.
    Check(error == std::make_error_code(c.same), "reason of Windows error " + std::to_string(c.code));
  }
  Check(OutOfHandles(WindowsError(ERROR_TOO_MANY_OPEN_FILES)), "too many open files is out of handles");
  // The rest keep Windows' words, and compare equal to the nearest number.
  const std::error_code sharing = WindowsError(ERROR_SHARING_VIOLATION);
  // The test for an empty message comes before back(), which is undefined on an empty string.
  // Windows ends its system messages with a line break, which must not reach the text shown.
  Check(std::string_view(sharing.category().name()) == "windows" && !sharing.message().empty() &&
            sharing.message().back() != '\n' && sharing == std::errc::device_or_resource_busy,
        "a sharing violation keeps Windows' reason: " + sharing.message());
  Check(WindowsError(ERROR_FILENAME_EXCED_RANGE) == std::errc::filename_too_long, "a name too long");
}

void Text() {
  const std::string utf8 = "Grüße/日本の歌.TMR";
  const fs::path made(utf8);  // as the program makes paths: from UTF-8 bytes
  Check(PathText(made) == utf8, "a path made from UTF-8 gives its bytes back");
  // The forward slash is expected to stay as it is; only the encoding changes.
  Check(SystemPath(made) == L"Grüße/日本の歌.TMR", "a path made from UTF-8 reaches Windows as UTF-16");
  Check(PathText(ProgramPath(L"Grüße")) == "Grüße", "a path from Windows gives UTF-8");
  Check(PathText(fs::path(L"Grüße\\日本")) == "Grüße\\日本", "a path Windows gave in UTF-16 gives UTF-8");
  Check(Utf8FromWide(WideFromUtf8("ÉTÉ 日本")) == "ÉTÉ 日本", "UTF-8 to UTF-16 and back");
}

// A folder of its own under the temporary folder, removed at the end.
class Scratch {
 public:
  Scratch() {
    std::array<wchar_t, MAX_PATH + 1> temp{};
    ::GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    // GetTempPathW ends its answer with a backslash, so the name is appended directly. The process
    // number keeps runs at the same time apart.
    path_ = ProgramPath(std::wstring(temp.data()) + L"k2n-test-" + std::to_wstring(::GetCurrentProcessId()));
    fs::create_directories(SystemPath(path_));
  }
  ~Scratch() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(SystemPath(path_), ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

void Operations() {
  // Declared first and so destroyed last, after the file system object below.
  const Scratch scratch;
  NativeFileSystem native;
  const Result<int> folder = native.OpenFolder(scratch.Path());
  Check(static_cast<bool>(folder), "a folder opens");
  if (!folder) return;
  const int dir = *folder;

  // The first call proves that listing succeeds before the second is dereferenced.
  Check(native.List(dir) && native.List(dir)->empty(), "an empty folder lists as empty");
  const Result<int> made = native.CreateNamed(dir, "Grüße.npg");
  Check(static_cast<bool>(made), "a new file with a name beyond ASCII");
  Check(native.CreateNamed(dir, "Grüße.npg").Error() == std::errc::file_exists, "a name taken: file exists");
  Check(native.CreateNamed(dir, "NUL.npg").Error() == std::errc::invalid_argument,
        "a device name is refused");
  Check(native.CreateFolder(dir, "CON") == std::errc::invalid_argument,
        "a device name for a folder is refused");
  if (!made) return;
  const std::string bytes = "converted";
  // Mind the two senses: a Result is true on success, but a plain error_code is true on failure,
  // so the negated calls here and below expect success.
  Check(!native.Write(*made, Bytes(reinterpret_cast<const Byte*>(bytes.data()), bytes.size())), "written");
  Check(!native.StartWriteOut(*made) && !native.Sync(*made) && !native.Sync(dir), "flushed");
  const Result<NodeStatus> status = native.Status(*made);
  Check(status && status->type == NodeType::File && status->size == bytes.size() && status->links == 1 &&
            status->writable,
        "the status of a new file");
  const Result<NodeStatus> again = native.StatusAt(dir, "Grüße.npg");
  Check(again && status && again->SameFile(*status), "one file under its name and its handle");
  Check(native.StatusAt(dir, "missing.npg").Error() == std::errc::no_such_file_or_directory,
        "a missing name");

  // A lock keeps another handle from locking, not from reading.
  Check(!native.Lock(*made), "a lock is taken");
  // A second handle to the same file, since the lock has to hold between handles even within one
  // process.
  const Result<int> reader = native.OpenRead(dir, "Grüße.npg");
  Check(static_cast<bool>(reader), "a locked file opens for reading");
  if (reader) {
    Check(native.Lock(*reader) == std::errc::operation_would_block, "a second lock would block");
    // Larger than the 9 bytes written, so the count must come from the file's end and not from the
    // buffer's size.
    std::array<Byte, 16> read{};
    const Result<std::size_t> n = native.Read(*reader, read);
    Check(n && *n == bytes.size(), "a locked file is read");
    native.Close(*reader);
  }

  // A hidden file: hidden while written, plain under its final name, which
  // it takes over an earlier file of that name.
  const Result<int> hidden = native.CreateNamed(dir, ".k2n-0123456789abcdef.tmp");
  Check(static_cast<bool>(hidden), "a hidden file");
  // Attributes are read and set through Windows directly, so these checks don't depend on the
  // class under test.
  const std::wstring base = SystemPath(scratch.Path()) + L"\\";
  Check((::GetFileAttributesW((base + L".k2n-0123456789abcdef.tmp").c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0,
        "a hidden file is hidden");
  // The earlier file's handle goes before the rename replaces that file; the file being moved
  // stays open through its own handle.
  Check(!native.Close(*made), "closed");
  Check(!native.Rename(dir, ".k2n-0123456789abcdef.tmp", "Grüße.npg"),
        "moved over an earlier file, while open");
  // On failure GetFileAttributesW returns a value with all bits set, so a missing file fails this
  // check too.
  Check((::GetFileAttributesW((base + L"Grüße.npg").c_str()) & FILE_ATTRIBUTE_HIDDEN) == 0,
        "a file under its final name is not hidden");
  // The refused move must leave the file under its old name, which the steps below still use.
  Check(native.Rename(dir, "Grüße.npg", "a:b.npg") == std::errc::invalid_argument,
        "a refused name to move to");
  if (hidden) native.Close(*hidden);

  // A read-only file says so; a folder is no file to read.
  ::SetFileAttributesW((base + L"Grüße.npg").c_str(), FILE_ATTRIBUTE_READONLY);
  // The attribute is set back to normal after the check, because Windows does not delete a
  // read-only file and Remove follows below.
  const Result<NodeStatus> readOnly = native.StatusAt(dir, "Grüße.npg");
  Check(readOnly && !readOnly->writable, "a read-only file is not writable");
  ::SetFileAttributesW((base + L"Grüße.npg").c_str(), FILE_ATTRIBUTE_NORMAL);
  Check(!native.CreateFolder(dir, "日本"), "a folder beyond ASCII");
  Check(native.OpenRead(dir, "日本").Error() == std::errc::invalid_argument, "a folder is not read");
  const Result<std::vector<ListedName>> listed = native.List(dir);
  // Just the moved file and the new folder: the temporary name is gone, and the refused names must
  // have left nothing behind.
  Check(listed && listed->size() == 2, "two names listed");
  if (listed) {
    for (const ListedName& entry : *listed) {
      // Either entry may come first, so each is matched by name and kind together.
      Check((entry.name == "Grüße.npg" && !entry.folder) || (entry.name == "日本" && entry.folder),
            "listed: " + entry.name);
    }
  }
  const Result<MediumHandle> medium = native.OpenFromMedium(dir, "Grüße.npg");
  Check(medium && medium->how == MediumRead::Direct, "read past the cache");
  if (medium) native.Close(medium->handle);
  Check(!native.IsMediumRoot(dir), "the temporary folder is no medium's root");
  Check(!native.Remove(dir, "Grüße.npg"), "removed");

  // Paths longer than MAX_PATH.
  fs::path deep = scratch.Path() / "日本";
  const std::string part(60, 'x');
  // Six levels of 60 characters and a separator add 366 characters, beyond MAX_PATH (260) whatever
  // the temporary folder is. Each folder is made through its parent's handle, so the parent is
  // opened by an ever longer path.
  for (int i = 0; i < 6; ++i) {
    const Result<int> parent = native.OpenFolder(deep);
    const std::error_code error = parent ? native.CreateFolder(*parent, part) : parent.Error();
    Check(!error, "a folder deep down: " + error.message());
    if (parent) native.Close(*parent);
    deep /= part;
  }
  // Makes sure the two steps below really meet a long path.
  Check(SystemPath(deep).size() > MAX_PATH, "a path longer than MAX_PATH");
  const Result<int> deepFolder = native.OpenFolder(deep);
  Check(static_cast<bool>(deepFolder), "a folder at a long path opens");
  if (deepFolder) {
    const Result<int> file = native.CreateNamed(*deepFolder, "deep.npg");
    Check(static_cast<bool>(file), "a file at a long path");
    if (file) native.Close(*file);
    native.Close(*deepFolder);
  }
  // Closed before the scratch folder is removed on return.
  native.Close(dir);
}

}  // namespace

int main() {
  NamesWindowsRefuses();
  Reasons();
  Text();
  Operations();
  // The first text has no place for the count; printf ignores the extra argument.
  std::printf(failures == 0 ? "Windows file system: all checks passed\n" : "Windows file system: %d failed\n",
              failures);
  return failures == 0 ? 0 : 1;
}
