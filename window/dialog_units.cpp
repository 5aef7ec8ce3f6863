// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "dialog_units.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

namespace k2n::window {
namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kLetterCount = 52;
constexpr int kRoomForALine = 10000;  // pixels, for measuring a line unwrapped

// What a window's frame and title bar take beyond its client area, in
// device-independent pixels; generous, as the desktop's decoration is not
// known before the window is shown.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;
// Shrinking by the ratio of the sizes gets close; font metrics do not scale
// exactly, so a few more steps of a tenth of a point settle it.
constexpr int kMaxFitSteps = 40;
constexpr double kFitStep = 0.1;
constexpr double kSmallestPointSize = 4.0;

// a * b / c, rounded to the nearest integer.
int ScaleRounded(int a, int b, int c) {
  return (a * b + c / 2) / c;
}

bool Fits(const QFont& font, const layout::DluSize& size, const QSize& room) {
  const QSize pixels = DialogUnits(QFontMetrics(font)).Size(size);
  return pixels.width() <= room.width() && pixels.height() <= room.height();
}

}  // namespace

// The character width is the average width of the Latin letters, rounded;
// the font's own average width runs narrow for the wide sans fonts of Linux
// desktops, and the texts laid out for it would be cut off. The height is
// that of a line as text is laid out, which at some sizes is a pixel more
// than the font's rounded height; a label of a line's height cuts off no
// descender.
DialogUnits::DialogUnits(const QFontMetrics& metrics)
    : charWidth_((metrics.horizontalAdvance(QString::fromLatin1(kLetters)) / (kLetterCount / 2) + 1) / 2),
      charHeight_(std::max(metrics.height(),
                           metrics
                               .boundingRect(QRect(0, 0, kRoomForALine, kRoomForALine),
                                             Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(kLetters))
                               .height())) {}

int DialogUnits::X(int dluX) const {
  return ScaleRounded(dluX, charWidth_, layout::kDluPerCharWidth);
}
int DialogUnits::Y(int dluY) const {
  return ScaleRounded(dluY, charHeight_, layout::kDluPerCharHeight);
}
QRect DialogUnits::Rect(const layout::DluRect& rect) const {
  return {X(rect.x), Y(rect.y), X(rect.w), Y(rect.h)};
}
QSize DialogUnits::Size(const layout::DluSize& size) const {
  return {X(size.w), Y(size.h)};
}

QFont FontToFit(const QFont& font, const layout::DluSize& size, const QSize& available) {
  const QSize room(available.width() - kFrameWidth, available.height() - kFrameHeight);
  if (room.isEmpty() || Fits(font, size, room)) return font;
  const QSize pixels = DialogUnits(QFontMetrics(font)).Size(size);
  const double ratio = std::min(static_cast<double>(room.width()) / pixels.width(),
                                static_cast<double>(room.height()) / pixels.height());
  QFont fitted = font;
  double points = font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
  points *= ratio;
  for (int step = 0; step < kMaxFitSteps && points > kSmallestPointSize; ++step) {
    fitted.setPointSizeF(points);
    if (Fits(fitted, size, room)) break;
    points -= kFitStep;
  }
  return fitted;
}

void Place(QWidget& widget, const DialogUnits& units, const layout::DluRect& rect) {
  widget.setGeometry(units.Rect(rect));
}

}  // namespace k2n::window
