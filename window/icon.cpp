// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "icon.h"

#include <QString>

namespace k2n::window {

QIcon ApplicationIcon() {
  QIcon icon;
  for (const int size : kIconSizes) {
    icon.addFile(QStringLiteral(":/k2n/icons/%1x%1/k2n.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace k2n::window
