#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Power-cut check of the write path: converts SOURCE into a loop-mounted ext4
# image and copies the image's backing file at several moments of the run
# (k2n-convert held stopped while a copy is taken) and once right after the
# run has ended, without any sync of our own: that copy is the medium of a
# user who pulls the stick as soon as the run says it is done. Each copy is
# mounted again (the journal is replayed) and every file under its final
# name must be a complete conversion; no hidden file may be visible. The
# last copy must hold every file.
#
# Usage: power_cut_check.sh K2N_CONVERT SOURCE_FOLDER [COPIES]
# Needs root and loop devices; exits 77 (skipped) without them.
set -euo pipefail
convert=$1
source=$2
copies=${3:-6}

skip() { echo "$1"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root (loop devices)"
command -v mkfs.ext4 >/dev/null || skip "needs mkfs.ext4"

work=$(mktemp -d /var/tmp/k2n-power-cut.XXXXXX)
loops=()
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  for l in "${loops[@]}"; do losetup -d "$l" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mount_image() {  # image folder
  local loop
  loop=$(losetup -f --show "$1") || return 1
  loops+=("$loop")
  mkdir -p "$2"
  mount -t ext4 "$loop" "$2" || return 1
  mounts+=("$2")
}
unmount_last() {
  umount "${mounts[-1]}"
  unset 'mounts[-1]'
  losetup -d "${loops[-1]}"
  unset 'loops[-1]'
}

# What every file must hold: the same conversion on an ordinary folder.
"$convert" "$source" "$work/expected" >/dev/null
expected=$(find "$work/expected" -maxdepth 1 -type f | wc -l)

image=$work/stick.img
size_mib=$(( $(du -sm "$source" | cut -f1) * 2 + 64 ))
truncate -s "${size_mib}M" "$image"
mkfs.ext4 -q -F "$image"
mount_image "$image" "$work/stick" || skip "cannot mount a loop device here"
mkdir "$work/stick/TAVORN"

"$convert" "$source" "$work/stick/TAVORN" >/dev/null &
run=$!
taken=0
while [ "$taken" -lt "$copies" ] && kill -0 "$run" 2>/dev/null; do
  kill -STOP "$run" 2>/dev/null || true
  cp --sparse=always "$image" "$work/copy$taken.img"
  kill -CONT "$run" 2>/dev/null || true
  taken=$((taken + 1))
  sleep 0.$((RANDOM % 3))
done
wait "$run"
# Pulled the moment the run has ended.
cp --sparse=always "$image" "$work/copy$taken.img"
taken=$((taken + 1))
unmount_last

checked=0 named=0 complete=0 broken=0 hidden=0 last_files=0
for ((i = 0; i < taken; i++)); do
  copy=$work/copy$i.img
  mount_image "$copy" "$work/check" || { echo "copy $i cannot be mounted"; broken=$((broken + 1)); continue; }
  files=0
  for f in "$work/check/TAVORN"/* "$work/check/TAVORN"/.[!.]*; do
    [ -e "$f" ] || continue
    name=${f##*/}
    if [[ "$name" == .* ]]; then hidden=$((hidden + 1)); continue; fi
    named=$((named + 1)); files=$((files + 1))
    if cmp -s "$f" "$work/expected/$name"; then complete=$((complete + 1)); else
      broken=$((broken + 1)); echo "copy $i: $name is not a complete conversion"
    fi
  done
  [ "$i" -eq $((taken - 1)) ] && last_files=$files
  unmount_last
  rm -f "$copy"
  checked=$((checked + 1))
done

echo "  copies checked: $checked (the last one taken right after the run ended)"
echo "  files under their final names in all copies: $named; complete: $complete; not complete: $broken"
echo "  hidden files visible: $hidden"
echo "  files in the last copy: $last_files of $expected"
[ "$broken" -eq 0 ] && [ "$hidden" -eq 0 ] && [ "$last_files" -eq "$expected" ]
