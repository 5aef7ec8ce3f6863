// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Mounts that a test makes for itself (root only): a folder bound to a
// second place, a small exFAT stick over its FUSE driver, or a small ext4
// image on a loop device. Each is undone when its object goes; a test that
// cannot have one skips with the reason.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace k2n::samples {

// Unmounts `at`. A FUSE driver may still be finishing the last requests: a
// few tries, then detached all the same. Nothing mounted there is no error.
inline void Unmount(const std::filesystem::path& at) {
  constexpr int kTries = 50;
  for (int i = 0; i < kTries; ++i) {
    if (::umount2(at.c_str(), 0) == 0 || errno == EINVAL) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::umount2(at.c_str(), MNT_DETACH);
}

class TestMount {
 public:
  TestMount() = default;
  ~TestMount() {
    if (mounted_) Unmount(at_);
    if (!loop_.empty()) Shell("losetup -d " + loop_);
  }
  TestMount(const TestMount&) = delete;
  TestMount& operator=(const TestMount&) = delete;

  // Binds `folder` to `at` (created); answers why it could not, or "".
  std::string Bind(const std::filesystem::path& folder, const std::filesystem::path& at) {
    if (::geteuid() != 0) return "bind mounts need root";
    std::filesystem::create_directories(at);
    if (::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return std::string("bind mount refused: ") + std::strerror(errno);
    }
    mounted_ = true;
    at_ = at;
    return {};
  }

  // Makes an exFAT image of 64 MB in `image` and mounts it at `at`
  // (created); answers why it could not, or "".
  std::string ExFat(const std::filesystem::path& image, const std::filesystem::path& at) {
    if (::geteuid() != 0) return "mounting an exFAT image needs root";
    if (!std::filesystem::exists("/dev/fuse")) return "no /dev/fuse";
    std::filesystem::create_directories(at);
    if (!Shell("truncate -s 64M " + image.string()) || !Shell("mkfs.exfat " + image.string())) {
      return "cannot make an exFAT image (mkfs.exfat from exfatprogs missing?)";
    }
    // The FUSE driver mounts block devices only: the image goes on a loop device.
    if (!Attach(image)) return "cannot attach a loop device";
    if (!Shell("mount.exfat-fuse " + loop_ + " " + at.string()))
      return "cannot mount an exFAT image with exfat-fuse";
    mounted_ = true;
    at_ = at;
    return {};
  }

  // Makes an ext4 image of 32 MB in `image` and mounts it at `at` (created)
  // through a loop device; answers why it could not, or "".
  std::string Ext4(const std::filesystem::path& image, const std::filesystem::path& at) {
    if (::geteuid() != 0) return "mounting an ext4 image needs root";
    std::filesystem::create_directories(at);
    if (!Shell("truncate -s 32M " + image.string()) || !Shell("mkfs.ext4 -q " + image.string())) {
      return "cannot make an ext4 image (mkfs.ext4 from e2fsprogs missing?)";
    }
    if (!Attach(image)) return "cannot attach a loop device";
    if (::mount(loop_.c_str(), at.c_str(), "ext4", 0, nullptr) != 0) {
      return std::string("ext4 mount refused: ") + std::strerror(errno);
    }
    mounted_ = true;
    at_ = at;
    return {};
  }

  // The loop device the image is attached to, if it is.
  const std::string& Loop() const { return loop_; }

 private:
  bool Attach(const std::filesystem::path& image) {
    std::FILE* attach = ::popen(("losetup -f --show " + image.string()).c_str(), "r");
    std::array<char, 64> device{};
    const bool attached = attach != nullptr && std::fgets(device.data(), device.size(), attach) != nullptr;
    if (attach != nullptr) ::pclose(attach);
    if (!attached) return false;
    loop_ = std::string(device.data());
    loop_.erase(loop_.find_last_not_of('\n') + 1);
    return true;
  }

  static bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }

  bool mounted_ = false;
  std::filesystem::path at_;
  std::string loop_;
};

}  // namespace k2n::samples
