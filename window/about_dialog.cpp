// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "about_dialog.h"

#include <QScreen>
#include <algorithm>

#include "dialog_units.h"
#include "icon.h"
#include "layout.h"
#include "texts.h"

namespace k2n::window {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  // With CustomizeWindowHint the title bar gets only the parts named here: title, system menu and
  // close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(Texts::AboutCaption());
  // The font is settled first because the units are taken from its metrics, and the box's size and
  // its controls' places from the units; without a screen the font stays as it is.
  if (const QScreen* screen = this->screen()) {
    setFont(FontToFit(font(), layout::kAboutBox, screen->availableGeometry().size()));
  }
  const DialogUnits units(fontMetrics());
  setFixedSize(units.Size(layout::kAboutBox));

  Place(icon_, units, layout::kAboutIcon);
  const QRect iconRect = units.Rect(layout::kAboutIcon);
  // The shorter side bounds the square icon so that it fits the rectangle: 40 by 32 asks for 32.
  icon_.setPixmap(ApplicationIcon().pixmap(std::min(iconRect.width(), iconRect.height())));
  icon_.setAlignment(Qt::AlignCenter);

  Place(version_, units, layout::kAboutVersion);
  version_.setTextFormat(Qt::PlainText);  // shown as written, "&" too
  version_.setText(Texts::AboutVersion());
  version_.setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Place(description_, units, layout::kAboutDescription);
  description_.setTextFormat(Qt::PlainText);
  description_.setText(Texts::Description());
  description_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The box cannot grow, so a long text has to break into lines.
  description_.setWordWrap(true);

  Place(ok_, units, layout::kAboutOk);
  ok_.setText(Texts::Ok());
  ok_.setDefault(true);
  ok_.setFocus();
  connect(&ok_, &QPushButton::clicked, this, &AboutDialog::accept);
}

}  // namespace k2n::window
