#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Runs the benchmarks (bench/run.sh, quick and without the window unless
# told otherwise) with their files on an exFAT image mounted through FUSE,
# the file system of most sticks and cards. Root only. The image is sparse
# and removed afterwards. Options after the script's name go to run.sh.
#   bench/on_exfat.sh [--image-size 6G] [run.sh options]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size=6G
if [[ "${1:-}" == "--image-size" ]]; then
  size="$2"
  shift 2
fi
if [[ $EUID -ne 0 ]]; then
  echo "on_exfat.sh: mounting an image needs root" >&2
  exit 2
fi
for tool in mkfs.exfat mount.exfat-fuse; do
  command -v "$tool" >/dev/null || { echo "on_exfat.sh: $tool is missing (scripts/install-deps.sh bench)" >&2; exit 2; }
done

work="$(mktemp -d /var/tmp/k2n-exfat-XXXXXX)"
loop=""
cleanup() {
  if mountpoint -q "$work/mnt"; then
    umount "$work/mnt" 2>/dev/null || fusermount -u "$work/mnt" 2>/dev/null || umount -l "$work/mnt"
  fi
  if [[ -n "$loop" ]]; then losetup -d "$loop" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

truncate -s "$size" "$work/image"
mkfs.exfat -q "$work/image" >/dev/null 2>&1 || mkfs.exfat "$work/image" >/dev/null
mkdir "$work/mnt"
loop="$(losetup -f --show "$work/image")"  # exfat-fuse wants a block device
mount.exfat-fuse "$loop" "$work/mnt" >/dev/null
echo "exFAT over FUSE: $(findmnt -no FSTYPE,OPTIONS "$work/mnt")"

args=("$@")
if [[ ${#args[@]} -eq 0 ]]; then args=(--quick --no-window); fi
"$root/bench/run.sh" --work "$work/mnt" "${args[@]}"
