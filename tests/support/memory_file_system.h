// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// A file system held in memory, for tests and fuzzing: folders, files,
// unnamed files, hidden names, locks and handles behave as on this
// machine's, fast and without a disk. It answers the same error numbers
// for the cases a run meets (a missing name, a name taken, a folder where
// a file is wanted). Knobs let a test choose the ways a real medium
// differs: whether it has unnamed files, and how its in-system copy goes
// (in pieces of a chosen length, or refused after some pieces, so that the
// copy goes on the plain way from where it stopped). It takes calls from
// several threads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "storage/file_system.h"

namespace k2n::test {

// Keeps a tree of nodes under one root and a table of open handles pointing into it, and answers
// each file operation from these two. A path is walked from the root only to set up, look, or open
// a folder; after that a caller works with a folder's handle plus a single name. Names and handles
// share ownership of a node, so a file lives on while either remains. One mutex guards the tree,
// handles and counters: public calls take it, and the private helpers other than Known expect it
// held. The knobs are plain fields, so set them before other threads start calling.
class MemoryFileSystem final : public FileSystem {
 public:
  // Whether files can be created without a name (else hidden names serve).
  bool unnamedFiles = true;
  // The most bytes one in-system copy moves (0: as many as asked).
  std::size_t copyPiece = 0;
  // In-system copies that succeed before the medium refuses them with
  // EXDEV (negative: never refused).
  long copiesBeforeRefusal = -1;

  MemoryFileSystem() : root_(NewNode(true)) {}

  // Setting up and looking: absolute paths ("/source/ab.tpg").
  void AddFolder(const std::filesystem::path& path) {
    const std::lock_guard lock(mutex_);
    std::shared_ptr<Node> folder = root_;
    for (const auto& part : path.relative_path()) {
      // The lookup itself inserts an empty pointer for a missing name, which the next line fills
      // with a new folder. Folders already there are kept, so adding "/a/b" after "/a" leaves what
      // "/a" holds untouched.
      auto& entry = folder->entries[part.string()];
      if (!entry) entry = NewNode(true);
      folder = entry;
    }
  }
  void AddFile(const std::filesystem::path& path, std::vector<Byte> bytes) {
    // Done before the lock is taken, because AddFolder locks the same mutex and that mutex cannot
    // be taken twice by one thread.
    AddFolder(path.parent_path());
    const std::lock_guard lock(mutex_);
    const std::shared_ptr<Node> file = NewNode(false);
    file->data = std::move(bytes);
    file->links = 1;
    // A file already under this name gives way to the new node. A handle opened on the old one
    // keeps its node and goes on reading the old bytes.
    Find(path.parent_path())->entries[path.filename().string()] = file;
  }
  // The content of a file, if the path names one.
  std::optional<std::vector<Byte>> FileAt(const std::filesystem::path& path) const {
    const std::lock_guard lock(mutex_);
    const std::shared_ptr<Node> folder = Find(path.parent_path());
    if (!folder || !folder->folder) return std::nullopt;
    const auto found = folder->entries.find(path.filename().string());
    if (found == folder->entries.end() || found->second->folder) return std::nullopt;
    // Hands out a copy made under the lock, so later writes do not change what the caller holds.
    return found->second->data;
  }
  // The names in a folder, in order.
  std::vector<std::string> NamesIn(const std::filesystem::path& path) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    if (const std::shared_ptr<Node> folder = Find(path); folder && folder->folder) {
      for (const auto& [name, node] : folder->entries) names.push_back(name);
    }
    return names;
  }
  // Handles still open.
  std::size_t OpenHandles() const {
    const std::lock_guard lock(mutex_);
    return handles_.size();
  }

  Result<int> OpenFolder(const std::filesystem::path& path) override {
    const std::lock_guard lock(mutex_);
    const std::shared_ptr<Node> node = Find(path);
    if (!node) return std::errc::no_such_file_or_directory;
    if (!node->folder) return std::errc::not_a_directory;
    return NewHandle(node);
  }
  Result<int> OpenRead(int folder, const std::string& name) override {
    const std::lock_guard lock(mutex_);
    const Result<std::shared_ptr<Node>> node = Lookup(folder, name);
    if (!node) return node.Error();
    if ((*node)->folder) return std::errc::invalid_argument;  // only regular files are opened
    return NewHandle(*node);
  }
  // Its medium is memory: what is read is all there is.
  Result<MediumHandle> OpenFromMedium(int folder, const std::string& name) override {
    // OpenRead takes the lock itself, so this method must not hold it around the call.
    const Result<int> handle = OpenRead(folder, name);
    if (!handle) return handle.Error();
    return MediumHandle{*handle, MediumRead::Cached};
  }
  Result<int> CreateUnnamed(int folder) override {
    const std::lock_guard lock(mutex_);
    if (!unnamedFiles) return std::errc::operation_not_supported;
    if (FolderOf(folder) == nullptr) return std::errc::bad_file_descriptor;
    // The new node has no name and a link count of 0, and the handle is its only owner. Closing it
    // without a Link before drops the file and its bytes.
    return NewHandle(NewNode(false));
  }
  Result<int> CreateNamed(int folder, const std::string& name) override {
    const std::lock_guard lock(mutex_);
    Node* const parent = FolderOf(folder);
    if (parent == nullptr) return std::errc::bad_file_descriptor;
    if (const std::error_code error = Refused(name)) return error;
    // A taken name is refused whether it is a file or a folder. An existing file is never opened
    // or emptied here, so of two threads creating one name only the first succeeds.
    if (parent->entries.contains(name)) return std::errc::file_exists;
    const std::shared_ptr<Node> file = NewNode(false);
    file->links = 1;
    parent->entries[name] = file;
    return NewHandle(file);
  }
  std::error_code CreateFolder(int folder, const std::string& name) override {
    const std::lock_guard lock(mutex_);
    Node* const parent = FolderOf(folder);
    if (parent == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
    if (const std::error_code error = Refused(name)) return error;
    if (parent->entries.contains(name)) return std::make_error_code(std::errc::file_exists);
    parent->entries[name] = NewNode(true);
    return {};
  }
  Result<std::vector<ListedName>> List(int folder) override {
    const std::lock_guard lock(mutex_);
    const Node* const node = FolderOf(folder);
    // FolderOf gives null both for a number that is not open and for an open file, so both get
    // this answer.
    if (node == nullptr) return std::errc::not_a_directory;
    std::vector<ListedName> names;
    // The map keeps its names sorted, so the listing comes in the same order every time, whatever
    // the order of creation.
    for (const auto& [name, entry] : node->entries) names.push_back({name, entry->folder});
    return names;
  }
  bool IsMediumRoot(int folder) override {
    const std::lock_guard lock(mutex_);
    // Compares nodes, not paths, so any handle opened on the root counts. A handle that is unknown
    // or names a file gives null and so answers false.
    return FolderOf(folder) == root_.get();
  }
  Result<NodeStatus> Status(int file) override {
    const std::lock_guard lock(mutex_);
    const auto found = handles_.find(file);
    if (found == handles_.end()) return std::errc::bad_file_descriptor;
    return StatusOf(*found->second.node);
  }
  Result<NodeStatus> StatusAt(int folder, const std::string& name) override {
    const std::lock_guard lock(mutex_);
    const Result<std::shared_ptr<Node>> node = Lookup(folder, name);
    if (!node) return node.Error();
    return StatusOf(**node);
  }
  Result<std::size_t> Read(int file, MutableBytes buffer) override {
    const std::lock_guard lock(mutex_);
    Open* const open = OpenFile(file);
    if (open == nullptr) return std::errc::bad_file_descriptor;
    const std::vector<Byte>& data = open->node->data;
    // Takes the smaller of the buffer and what is left. With 10 bytes of data, a position of 8 and
    // a buffer of 4, this gives 2, and the next read gives 0, which marks the end. The inner
    // minimum keeps the unsigned subtraction from wrapping below zero.
    const std::size_t n = std::min(buffer.size(), data.size() - std::min(data.size(), open->position));
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(open->position), n, buffer.begin());
    open->position += n;
    return n;
  }
  std::error_code Write(int file, Bytes bytes) override {
    const std::lock_guard lock(mutex_);
    Open* const open = OpenFile(file);
    if (open == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
    Append(*open, bytes);
    return {};
  }
  Result<std::size_t> CopyRange(int from, int to, std::size_t most) override {
    const std::lock_guard lock(mutex_);
    Open* const source = OpenFile(from);
    Open* const dest = OpenFile(to);
    if (source == nullptr || dest == nullptr) return std::errc::bad_file_descriptor;
    // Tested before counting, so a limit of 2 lets two calls through and refuses the third and all
    // later ones. A refused call moves neither position, so a plain read and write can carry on
    // from the same place.
    if (copiesBeforeRefusal >= 0 && copies_ >= copiesBeforeRefusal) return std::errc::cross_device_link;
    // A call that finds the source at its end and copies 0 bytes counts too; one with a bad handle
    // does not.
    ++copies_;
    const std::vector<Byte>& data = source->node->data;
    std::size_t n = std::min(most, data.size() - std::min(data.size(), source->position));
    // With a piece of 4, a request for 10 and 7 bytes left, the calls return 4, then 3, then 0.
    // Callers therefore have to loop until 0 and not take a short count for the end.
    if (copyPiece > 0) n = std::min(n, copyPiece);
    // Through a buffer of its own: source and destination may be one file.
    const std::vector<Byte> piece(data.begin() + static_cast<std::ptrdiff_t>(source->position),
                                  data.begin() + static_cast<std::ptrdiff_t>(source->position + n));
    source->position += n;
    Append(*dest, piece);
    return n;
  }
  // Memory has nothing to flush, so this and the two sync calls only check that the handle is
  // open. Folder handles pass as well.
  std::error_code StartWriteOut(int file) override { return Known(file); }
  std::error_code SyncMedium(int handle) override { return Known(handle); }
  std::error_code Sync(int handle) override { return Known(handle); }
  std::error_code Lock(int file) override {
    const std::lock_guard lock(mutex_);
    Open* const open = OpenFile(file);
    if (open == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
    // The lock belongs to a handle, not to a thread. Taking it again through the same handle
    // succeeds, while a second handle on the same file is refused at once and never waits.
    if (open->node->lockedBy >= 0 && open->node->lockedBy != file)
      return std::make_error_code(std::errc::operation_would_block);
    open->node->lockedBy = file;
    return {};
  }
  std::error_code Link(int file, int folder, const std::string& name) override {
    const std::lock_guard lock(mutex_);
    Open* const open = OpenFile(file);
    Node* const parent = FolderOf(folder);
    if (open == nullptr || parent == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
    if (const std::error_code error = Refused(name)) return error;
    if (parent->entries.contains(name)) return std::make_error_code(std::errc::file_exists);
    // The name gets the very node the handle has open, not a copy, so bytes written through the
    // handle later show under the name too. An unnamed file goes from 0 links to 1 here.
    parent->entries[name] = open->node;
    ++open->node->links;
    return {};
  }
  std::error_code Rename(int folder, const std::string& from, const std::string& to) override {
    const std::lock_guard lock(mutex_);
    Node* const parent = FolderOf(folder);
    if (parent == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
    if (const std::error_code error = Refused(to)) return error;
    const auto moved = parent->entries.find(from);
    if (moved == parent->entries.end()) return std::make_error_code(std::errc::no_such_file_or_directory);
    // Comes after the search, so renaming a missing name to itself still fails. It must come
    // before the replacement below, which would otherwise find the file itself as the one replaced
    // and lower its link count.
    if (from == to) return {};
    if (const auto replaced = parent->entries.find(to); replaced != parent->entries.end()) {
      if (replaced->second->folder != moved->second->folder)
        return std::make_error_code(moved->second->folder ? std::errc::not_a_directory
                                                          : std::errc::is_a_directory);
      // Only the count drops here; the assignment to the new name below lets go of the old node.
      // Handles still open on it keep its content.
      --replaced->second->links;
    }
    // Holds the node through the erase, which destroys the map entry that the iterator points to.
    const std::shared_ptr<Node> node = moved->second;
    parent->entries.erase(moved);
    parent->entries[to] = node;
    return {};
  }
  std::error_code Remove(int folder, const std::string& name) override {
    const std::lock_guard lock(mutex_);
    Node* const parent = FolderOf(folder);
    if (parent == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
    const auto found = parent->entries.find(name);
    if (found == parent->entries.end()) return std::make_error_code(std::errc::no_such_file_or_directory);
    if (found->second->folder) return std::make_error_code(std::errc::is_a_directory);
    --found->second->links;
    // Only the name goes. The bytes stay readable through open handles and through other names
    // linked to the same node.
    parent->entries.erase(found);
    return {};
  }
  std::error_code Close(int handle) override {
    const std::lock_guard lock(mutex_);
    const auto found = handles_.find(handle);
    if (found == handles_.end()) return std::make_error_code(std::errc::bad_file_descriptor);
    // Handle numbers are reused, so a lock left behind would pass to whichever handle got this
    // number next. Closing a handle that does not hold the lock leaves it with its holder.
    if (found->second.node->lockedBy == handle) found->second.node->lockedBy = -1;
    handles_.erase(found);
    return {};
  }

 private:
  // Files and folders share this type: data serves files, entries serve folders. The link count is
  // kept by hand for status answers and frees nothing; the shared pointers decide how long a node
  // lives.
  struct Node {
    bool folder = false;
    std::vector<Byte> data;
    std::map<std::string, std::shared_ptr<Node>> entries;
    std::uint64_t links = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;
    int lockedBy = -1;  // the handle holding its lock
  };
  // Each opening has a position of its own, so two handles on one file read and write
  // independently. Data never shrinks, so a position never passes its end.
  struct Open {
    std::shared_ptr<Node> node;
    std::size_t position = 0;
  };

  std::shared_ptr<Node> NewNode(bool folder) {
    auto node = std::make_shared<Node>();
    node->folder = folder;
    node->inode = ++inodes_;
    node->modifiedNs = ++clock_;
    // A file starts at 0 links, and the callers that give it a name set the count themselves.
    if (folder) node->links = 1;
    return node;
  }
  // The lowest free number, as a system gives them.
  int NewHandle(std::shared_ptr<Node> node) {
    // With 3, 4 and 5 open, closing 4 makes the next opening return 4 again. Code that uses a
    // handle after closing it may thus reach another file.
    int handle = kFirstHandle;
    while (handles_.contains(handle)) ++handle;
    handles_[handle] = Open{std::move(node), 0};
    return handle;
  }
  // Answers null when a part is missing or when the path leads on through a file. A bare "/" has
  // no parts and gives the root.
  std::shared_ptr<Node> Find(const std::filesystem::path& path) const {
    std::shared_ptr<Node> node = root_;
    for (const auto& part : path.relative_path()) {
      // A trailing slash yields an empty last part, so "/source/" finds the same folder as
      // "/source".
      if (part.empty() || part == ".") continue;
      if (!node->folder) return nullptr;
      const auto found = node->entries.find(part.string());
      if (found == node->entries.end()) return nullptr;
      node = found->second;
    }
    return node;
  }
  // The pointer leads into the handle map and holds only while the mutex is held and the handle
  // stays open. Adding other handles does not move it. Null stands for an unknown number as well
  // as for a folder.
  Open* OpenFile(int handle) {
    const auto found = handles_.find(handle);
    return found == handles_.end() || found->second.node->folder ? nullptr : &found->second;
  }
  Node* FolderOf(int handle) const {
    const auto found = handles_.find(handle);
    return found == handles_.end() || !found->second.node->folder ? nullptr : found->second.node.get();
  }
  // The order decides which error wins: a bad folder handle first, then an unacceptable name, then
  // a missing one.
  Result<std::shared_ptr<Node>> Lookup(int folder, const std::string& name) const {
    const Node* const parent = FolderOf(folder);
    if (parent == nullptr) return std::errc::bad_file_descriptor;
    if (const std::error_code error = Refused(name)) return error;
    const auto found = parent->entries.find(name);
    if (found == parent->entries.end()) return std::errc::no_such_file_or_directory;
    return found->second;
  }
  static std::error_code Refused(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      return std::make_error_code(std::errc::invalid_argument);
    // Counts bytes, not characters: a name of 255 bytes passes and one of 256 is refused.
    if (name.size() > kLongestName) return std::make_error_code(std::errc::filename_too_long);
    return {};
  }
  NodeStatus StatusOf(const Node& node) const {
    NodeStatus status;
    status.type = node.folder ? NodeType::Folder : NodeType::File;
    status.size = node.data.size();
    status.modifiedNs = node.modifiedNs;
    status.links = node.links;
    status.device = 1;
    status.inode = node.inode;
    status.writable = true;
    return status;
  }
  // Writes at the handle's position, which need not be the end. With 10 bytes of data and a
  // position of 8, writing 5 bytes replaces the last two, grows the data to 13 and leaves the
  // position at 13.
  void Append(Open& open, Bytes bytes) {
    std::vector<Byte>& data = open.node->data;
    if (data.size() < open.position + bytes.size()) data.resize(open.position + bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(open.position));
    open.position += bytes.size();
    // The time is a counter, not the machine's clock, so two writes in quick succession still get
    // different times and a repeated sequence of calls gives the same ones.
    open.node->modifiedNs = ++clock_;
  }
  // Takes the lock itself, unlike the other helpers, so it must not be called where the mutex is
  // already held.
  std::error_code Known(int handle) const {
    const std::lock_guard lock(mutex_);
    if (handles_.contains(handle)) return {};
    return std::make_error_code(std::errc::bad_file_descriptor);
  }

  static constexpr int kFirstHandle = 3;
  static constexpr std::size_t kLongestName = 255;

  mutable std::mutex mutex_;
  std::shared_ptr<Node> root_;
  std::map<int, Open> handles_;
  std::uint64_t inodes_ = 0;
  std::int64_t clock_ = 0;
  // Counts the copies let through over all files together and is never set back, so the refusal
  // limit applies to this object's whole life.
  long copies_ = 0;
};

}  // namespace k2n::test
