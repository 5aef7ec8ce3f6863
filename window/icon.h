// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The application icon: drawn in resources/icons/k2n.svg and rendered to
// PNGs of these sizes, which the program carries as Qt resources.
#pragma once

#include <QIcon>
#include <array>

namespace k2n::window {

inline constexpr std::array<int, 8> kIconSizes{16, 22, 24, 32, 48, 64, 128, 256};

QIcon ApplicationIcon();

}  // namespace k2n::window
