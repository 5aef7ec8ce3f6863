// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Names of files, folders and media as the window shows them: as they are
// where that is unambiguous, else quoted with visible escapes, as
// k2n-convert prints them, so that a newline, a control character or a byte
// that is not UTF-8 never turns one name into two rows or into boxes.
#pragma once

#include <QString>
#include <filesystem>
#include <string_view>

#include "run/listing.h"

namespace k2n::window {

QString ShownName(std::string_view bytes);
QString ShownName(const std::filesystem::path& path);
QString ShownName(const QString& name);
// An entry of a folder view: a file by its name, a folder as "[name]", the
// parent folder as "[..]".
QString ShownEntry(const ListingEntry& entry);

}  // namespace k2n::window
