#include "drive_provider.h"

#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "k2n_resources.h"
#include "listing.h"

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

constexpr std::string_view kDevicePrefix = "/dev/";

QString Decode(const fs::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

}  // namespace

bool IsStorageVolume(const Volume& volume) {
  if (!volume.readable) return false;
  if (!volume.device.starts_with(kDevicePrefix)) return false;
  return std::find(kPseudoFileSystems.begin(), kPseudoFileSystems.end(), volume.fileSystemType) ==
         kPseudoFileSystems.end();
}

std::vector<Drive> MakeDriveList(const std::vector<Volume>& volumes, const fs::path& home) {
  const fs::path homeRoot = home.lexically_normal();
  std::vector<Drive> drives;
  auto known = [&drives](const fs::path& root) {
    return std::any_of(drives.begin(), drives.end(), [&root](const Drive& d) { return d.root == root; });
  };
  if (!home.empty()) drives.push_back({QString::fromUtf8(res::text::kHomeDrive), homeRoot});
  for (const Volume& volume : volumes) {
    const fs::path root = volume.root.lexically_normal();
    if (!IsStorageVolume(volume) || known(root)) continue;
    const bool systemRoot = root == root.root_path();
    drives.push_back({systemRoot ? QString::fromUtf8(res::text::kRootDrive) : Decode(root.filename()), root});
  }
  // A name shown twice would not tell its drives apart.
  std::map<QString, int> uses;
  for (const Drive& d : drives) ++uses[d.label];
  for (Drive& d : drives) {
    if (uses[d.label] > 1) d.label = Decode(d.root);
  }
  std::stable_sort(drives.begin(), drives.end(), [](const Drive& a, const Drive& b) {
    return ListingLess(a.label.toStdString(), b.label.toStdString());
  });
  return drives;
}

std::vector<Drive> MountedDrives::Drives() const {
  std::vector<Volume> volumes;
  for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
    Volume v;
    v.root = QFile::encodeName(info.rootPath()).toStdString();
    v.fileSystemType = info.fileSystemType().toStdString();
    v.device = info.device().toStdString();
    v.readable = info.isValid() && info.isReady() && ::access(v.root.c_str(), R_OK | X_OK) == 0;
    volumes.push_back(std::move(v));
  }
  return MakeDriveList(volumes, QFile::encodeName(QDir::homePath()).toStdString());
}

}  // namespace k2n::window
