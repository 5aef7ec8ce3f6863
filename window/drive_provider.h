// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The drives the window offers. Linux has no drive letters: a drive is a
// place where a storage medium is mounted, or the user's home folder, shown
// by a short name and standing for its root folder.
#pragma once

#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace k2n::window {

struct Drive {
  QString label;               // what the drive lists show
  std::filesystem::path root;  // the folder the drive stands for
  QString toolTip;             // a medium's whole name and mount point; the home folder's path
};

// Where the drive lists come from; tests supply their own folders.
class DriveProvider : public QObject {
  Q_OBJECT

 public:
  // The drives present now, in the order the lists show them.
  virtual std::vector<Drive> Drives() const = 0;

 signals:
  // Media came or went.
  void DrivesChanged();
};

// A mounted file system as the system reports it.
struct Volume {
  std::filesystem::path root;
  std::string fileSystemType;
  std::string device;
  bool readable = false;   // the user may list its root
  bool removable = false;  // the system marks its device as removable
  QString name{};          // the file system's label, where it has one
};

// True for a medium the user can read: a removable device, or a storage
// file system mounted where media are mounted (/media, /run/media, /mnt).
// False for the system's own disks (/, /boot, /home and so on), pseudo and
// in-memory file systems, package images and network shares.
bool IsMedium(const Volume& volume);

// The drive list: the home folder as "Home" and the media, each root once,
// named by their label or else the last part of the mount point (the whole
// path where a name would repeat), in listing order (ASCII letters without
// regard to case).
std::vector<Drive> MakeDriveList(const std::vector<Volume>& volumes, const std::filesystem::path& home);

// Tells when the system's mount table changes: the kernel marks the table's
// file as having urgent data, so the event loop wakes only then.
class MountTableWatcher : public QObject {
  Q_OBJECT

 public:
  explicit MountTableWatcher(const QString& table = QStringLiteral("/proc/self/mountinfo"));
  bool IsWatching() const { return notifier_.has_value(); }

 signals:
  void Changed();

 private:
  QFile table_;
  std::optional<QSocketNotifier> notifier_;
};

// The media mounted on this machine and the user's home folder, following
// the mount table.
class MountedDrives : public DriveProvider {
  Q_OBJECT

 public:
  MountedDrives();
  std::vector<Drive> Drives() const override;

 private:
  MountTableWatcher watcher_;
};

}  // namespace k2n::window
