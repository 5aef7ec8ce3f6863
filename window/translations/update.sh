#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Brings the translation files up to date with the window's texts; fill in
# new or changed texts with Qt Linguist (or by hand) and commit the files.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
for language in de fr it es nl; do
  "$lupdate" -silent -no-obsolete -locations none ./*.cpp ./*.h -target-language "$language" \
    -ts "translations/k2n_$language.ts"
done
