// Builds a dialog from its template: dialog units scaled by the dialog's
// font, one widget per control, created in tab order.
#pragma once

#include <QIcon>
#include <QRect>
#include <span>

#include "k2n_resources.h"

class QDialog;
class QFontMetrics;
class QWidget;

namespace k2n::window {

class DialogUnits {
 public:
  explicit DialogUnits(const QFontMetrics& metrics);
  int X(int dluX) const;
  int Y(int dluY) const;
  QRect Rect(const res::DluRect& rect) const;

 private:
  int charWidth_;
  int charHeight_;
};

// Sizes `dialog` to its template (no sizing border), sets its caption and
// creates its controls as children named after the template.
void BuildDialog(QDialog& dialog, const res::DialogTemplate& dialogTemplate,
                 std::span<const res::ControlTemplate> controls);

// The application icon, IDR_MAINFRAME.
QIcon ApplicationIcon();

}  // namespace k2n::window
