// The drives the window offers. Linux has no drive letters: a drive is a
// place where a storage medium is mounted, or the user's home folder, shown
// by a short name and standing for its root folder.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <vector>

namespace k2n::window {

struct Drive {
  QString label;               // what the drive lists show
  std::filesystem::path root;  // the folder the drive stands for
};

// Where the drive lists come from; tests supply their own folders.
class DriveProvider {
 public:
  virtual ~DriveProvider() = default;
  // The drives present now, in the order the lists show them.
  virtual std::vector<Drive> Drives() const = 0;
};

// A mounted file system as the system reports it.
struct Volume {
  std::filesystem::path root;
  std::string fileSystemType;
  std::string device;
  bool readable = false;  // the user may list its root
};

// True for a medium or disk the user can read; false for pseudo and
// in-memory file systems, snap images and overlay internals.
bool IsStorageVolume(const Volume& volume);

// The drive list: the storage volumes and the home folder, each root once,
// named by the last part of its mount point ("/" for the system root,
// "Home" for the home folder, the whole path where a name would repeat),
// in listing order (ASCII letters without regard to case).
std::vector<Drive> MakeDriveList(const std::vector<Volume>& volumes, const std::filesystem::path& home);

// The mounted volumes of this machine and the user's home folder.
class MountedDrives : public DriveProvider {
 public:
  std::vector<Drive> Drives() const override;
};

}  // namespace k2n::window
