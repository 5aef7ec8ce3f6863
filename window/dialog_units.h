// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Dialog units in pixels for a font, and the font that makes a window of a
// given size in dialog units fit a screen.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

#include "layout.h"

class QFontMetrics;
class QWidget;

namespace k2n::window {

class DialogUnits {
 public:
  explicit DialogUnits(const QFontMetrics& metrics);
  int X(int dluX) const;
  int Y(int dluY) const;
  QRect Rect(const layout::DluRect& rect) const;
  QSize Size(const layout::DluSize& size) const;

 private:
  int charWidth_;
  int charHeight_;
};

// `font`, or a smaller one where a window of `size` would not fit into
// `available` (a screen's free area) together with its frame and title bar.
QFont FontToFit(const QFont& font, const layout::DluSize& size, const QSize& available);

// Places `widget` at `rect` of its parent.
void Place(QWidget& widget, const DialogUnits& units, const layout::DluRect& rect);

}  // namespace k2n::window
