// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "shown_name.h"

#include <string>

#include "run/shown_names.h"

namespace k2n::window {

QString ShownName(std::string_view bytes) {
  const std::string shown = DisplayName(bytes);
  return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

QString ShownName(const std::filesystem::path& path) {
  return ShownName(std::string_view(path.native()));
}

QString ShownName(const QString& name) {
  const QByteArray bytes = name.toUtf8();
  return ShownName(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString ShownEntry(const ListingEntry& entry) {
  // The brackets are part of what is quoted, as they always were.
  if (entry.IsFile()) return ShownName(std::string_view(entry.name));
  return ShownName(std::string_view("[" + entry.name + "]"));
}

}  // namespace k2n::window
