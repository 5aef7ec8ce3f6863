// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "drive_provider.h"

#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QStorageInfo>
#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <string_view>

#include "run/listing.h"
#include "shown_name.h"
#include "texts.h"

namespace k2n::window {
namespace fs = std::filesystem;
namespace {

// File systems that hold no user's files: kernel interfaces, memory-backed
// folders, container layers and read-only package images.
constexpr std::array<std::string_view, 27> kPseudoFileSystems{
    "autofs",  "binfmt_misc", "bpf",        "cgroup",     "cgroup2",         "configfs",
    "debugfs", "devpts",      "devtmpfs",   "efivarfs",   "fuse.gvfsd-fuse", "fuse.portal",
    "fusectl", "hugetlbfs",   "mqueue",     "nsfs",       "overlay",         "proc",
    "pstore",  "ramfs",       "rpc_pipefs", "securityfs", "selinuxfs",       "squashfs",
    "sysfs",   "tmpfs",       "tracefs"};

// Where desktops and users mount media: below these folders, never on them.
constexpr std::array<std::string_view, 3> kMediaFolders{"/media", "/run/media", "/mnt"};

constexpr std::string_view kDevicePrefix = "/dev/";

// Compares whole path components without touching the disk. Against /media, /media/u/stick gives
// u/stick and passes; /media itself gives "." and /mediafoo gives ../mediafoo, so both fail.
bool IsBelow(const fs::path& path, std::string_view folder) {
  const fs::path relative = path.lexically_relative(fs::path(folder));
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// Whether the system marks the block device as removable; a partition
// inherits the mark of its disk.
bool IsRemovableDevice(const std::string& device) {
  if (!device.starts_with(kDevicePrefix)) return false;
  std::error_code error;
  // The entries in /sys/class/block are links; resolving them puts a partition inside its disk's
  // folder, so that parent_path() below reaches the disk. A device name without an entry there
  // counts as not removable.
  const fs::path block = fs::canonical(fs::path("/sys/class/block") / fs::path(device).filename(), error);
  if (error) return false;
  // The device's own folder comes first, then its parent. For sdb1 the first has no such file, the
  // read fails, and the loop goes on to sdb; for sdb itself the first read already answers.
  for (const fs::path& folder : {block, block.parent_path()}) {
    std::ifstream flag(folder / "removable");
    char value = '0';
    if (flag >> value) return value == '1';
  }
  return false;
}

}  // namespace

bool IsMedium(const Volume& volume) {
  if (!volume.readable) return false;
  // Network shares and most virtual file systems name a source outside /dev/ and end here.
  if (!volume.device.starts_with(kDevicePrefix)) return false;
  // Still needed after the device check: a package image mounted through a loop device has a /dev/
  // name, but its type is squashfs.
  if (std::find(kPseudoFileSystems.begin(), kPseudoFileSystems.end(), volume.fileSystemType) !=
      kPseudoFileSystems.end()) {
    return false;
  }
  const fs::path root = volume.root.lexically_normal();
  // Comes before the removable test, so a system started from a stick does not offer its own root
  // as a medium.
  if (root == root.root_path()) return false;
  // A removable device counts wherever it is mounted; a fixed disk counts only below one of the
  // media folders.
  return volume.removable || std::any_of(kMediaFolders.begin(), kMediaFolders.end(),
                                         [&root](std::string_view folder) { return IsBelow(root, folder); });
}

// Works only on its arguments, without asking the system, so a made-up volume list gives a
// predictable result.
std::vector<Drive> MakeDriveList(const std::vector<Volume>& volumes, const fs::path& home) {
  std::vector<Drive> drives;
  auto known = [&drives](const fs::path& root) {
    return std::any_of(drives.begin(), drives.end(), [&root](const Drive& d) { return d.root == root; });
  };
  // The home folder goes in first, so a medium mounted exactly there is skipped as known and the
  // entry keeps its home label.
  if (!home.empty()) {
    const fs::path root = home.lexically_normal();
    drives.push_back({Texts::HomeDrive(), root, ShownName(root)});
  }
  // The device that holds the system's root: what else is mounted from it
  // (a bind mount of / below /media) is the system's own disk.
  const auto system = std::find_if(volumes.begin(), volumes.end(), [](const Volume& volume) {
    return volume.root.lexically_normal() == volume.root.root_path();
  });
  for (const Volume& volume : volumes) {
    const fs::path root = volume.root.lexically_normal();
    if (!IsMedium(volume) || known(root)) continue;
    // Without a volume at the root, system is the end iterator and must not be dereferenced; the
    // first half of the condition guards that.
    if (system != volumes.end() && volume.device == system->device) continue;
    const QString label = volume.name.isEmpty() ? ShownName(root.filename()) : ShownName(volume.name);
    drives.push_back({label, root, Texts::DriveToolTip(label, ShownName(root))});
  }
  // A name shown twice would not tell its drives apart.
  std::map<QString, int> uses;
  // Counted in full before any label changes, so every drive of a clashing group is renamed, not
  // just the later ones. Two sticks labelled DATA become, say, /media/u/DATA and /media/u/DATA1.
  for (const Drive& d : drives) ++uses[d.label];
  for (Drive& d : drives) {
    if (uses[d.label] > 1) d.label = ShownName(d.root);
  }
  // Sorting comes after the renaming because it goes by the final labels. The home folder gets no
  // fixed place at the top; it is sorted among the media.
  std::stable_sort(drives.begin(), drives.end(), [](const Drive& a, const Drive& b) {
    return ListingLess(a.label.toStdString(), b.label.toStdString());
  });
  return drives;
}

MountTableWatcher::MountTableWatcher(const QString& table) : table_(table) {
  // A failed open leaves notifier_ empty: IsWatching() answers false and Changed is never emitted,
  // but drives can still be listed on request.
  if (!table_.open(QIODevice::ReadOnly)) {
    qWarning("k2n: cannot watch %s for media: %s", qPrintable(table), qPrintable(table_.errorString()));
    return;
  }
  // The notifier uses the file's descriptor, so table_ has to stay open as long as it exists; the
  // member order in the class destroys the notifier first.
  notifier_.emplace(table_.handle(), QSocketNotifier::Exception);
  connect(&*notifier_, &QSocketNotifier::activated, this, &MountTableWatcher::Changed);
}

MountedDrives::MountedDrives() {
  connect(&watcher_, &MountTableWatcher::Changed, this, &MountedDrives::DrivesChanged);
}

// Reads the mounts anew on each call and keeps nothing, so a caller reacting to DrivesChanged gets
// the current state by calling again.
std::vector<Drive> MountedDrives::Drives() const {
  std::vector<Volume> volumes;
  for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
    Volume v;
    v.root = QFile::encodeName(info.rootPath()).toStdString();
    v.fileSystemType = info.fileSystemType().toStdString();
    v.device = info.device().toStdString();
    // Listing a folder takes read permission, and reaching its entries takes search permission, so
    // both are asked for. The checks before it spare the access call on volumes that are invalid
    // or not ready.
    v.readable = info.isValid() && info.isReady() && ::access(v.root.c_str(), R_OK | X_OK) == 0;
    v.removable = IsRemovableDevice(v.device);
    v.name = info.name();
    volumes.push_back(std::move(v));
  }
  return MakeDriveList(volumes, QFile::encodeName(QDir::homePath()).toStdString());
}

}  // namespace k2n::window
