/*
 * Turns a dialog template into a fixed-size window filled with Qt widgets. BuildDialog measures
 * the dialog's font once and passes the resulting DialogUnits to CreateControl for each control,
 * so the window and its contents share one scale. The dialog's font has to be set before that
 * call, because nothing here rescales when it changes later.
 */
#include "dialog_template.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

namespace k2n::window {
namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kLetterCount = 52;

// Rounded as the dialog manager rounds: a * b / c to the nearest integer.
int MulDiv(int a, int b, int c) {
  // Adding half the divisor turns truncation into rounding for products of zero or more: 7 * 9 / 4
  // is 15.75, and (63 + 2) / 4 gives 16.
  return (a * b + c / 2) / c;
}

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Qt::Alignment AlignmentOf(res::Align align) {
  switch (align) {
    case res::Align::Center:
      return Qt::AlignHCenter | Qt::AlignTop;
    case res::Align::Right:
      return Qt::AlignRight | Qt::AlignTop;
    case res::Align::Left:
      break;
  }
  return Qt::AlignLeft | Qt::AlignTop;
}

// The dialog is each widget's parent, so it deletes them, and a caller may ignore the returned
// pointer.
QWidget* CreateControl(const res::ControlTemplate& control, QDialog& dialog, const DialogUnits& units) {
  QWidget* widget = nullptr;
  switch (control.kind) {
    case res::ControlKind::ListBox: {
      auto* list = new QListWidget(&dialog);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setSortingEnabled(false);  // entries come in listing order
      list->setUniformItemSizes(true);
      list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      list->setHorizontalScrollBarPolicy(control.horizontalScroll ? Qt::ScrollBarAsNeeded
                                                                  : Qt::ScrollBarAlwaysOff);
      widget = list;
      break;
    }
    case res::ControlKind::Text: {
      auto* label = new QLabel(&dialog);
      // Without this, QLabel guesses the format, and text that looks like markup would be rendered
      // instead of shown as written.
      label->setTextFormat(Qt::PlainText);
      label->setText(Text(control.text));
      label->setAlignment(AlignmentOf(control.align));
      label->setWordWrap(control.wordWrap);
      label->setTextInteractionFlags(Qt::NoTextInteraction);
      widget = label;
      break;
    }
    case res::ControlKind::PushButton: {
      auto* button = new QPushButton(Text(control.text), &dialog);
      // Enter clicks only the template's default button, never another.
      button->setAutoDefault(control.defaultButton);
      button->setDefault(control.defaultButton);
      widget = button;
      break;
    }
    case res::ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(&dialog);
      bar->setTextVisible(false);
      widget = bar;
      break;
    }
    case res::ControlKind::Icon: {
      auto* label = new QLabel(&dialog);
      const QRect rect = units.Rect(control.rect);
      // The shorter side sets the size, so a square icon fits a control that is not square.
      label->setPixmap(ApplicationIcon().pixmap(std::min(rect.width(), rect.height())));
      label->setAlignment(Qt::AlignCenter);
      widget = label;
      break;
    }
  }
  // The window finds its controls again by this name, so it must match the template's exactly.
  widget->setObjectName(Text(control.name));
  widget->setGeometry(units.Rect(control.rect));
  // An explicit hide keeps the control hidden when the dialog is shown; it then appears only once
  // code shows it.
  widget->setVisible(!control.hidden);
  return widget;
}

}  // namespace

// The character width of dialog units is the average width of the Latin
// letters, rounded (the dialog manager's measure). The font's own average
// width runs narrow for the wide sans fonts of Linux desktops, and the
// template's texts would be cut off.
DialogUnits::DialogUnits(const QFontMetrics& metrics)
    : charWidth_((metrics.horizontalAdvance(QString::fromLatin1(kLetters)) / (kLetterCount / 2) + 1) / 2),
      charHeight_(metrics.height()) {}

int DialogUnits::X(int dluX) const {
  return MulDiv(dluX, charWidth_, res::kDluPerCharWidth);
}
int DialogUnits::Y(int dluY) const {
  return MulDiv(dluY, charHeight_, res::kDluPerCharHeight);
}
// Position and size are rounded separately, so a right edge can be a pixel off the scaled sum.
// With a character width of 7 and a divisor of 4, units 1 and 2 give 2 + 4 = 6 pixels, while 3
// units give 5.
QRect DialogUnits::Rect(const res::DluRect& rect) const {
  return {X(rect.x), Y(rect.y), X(rect.w), Y(rect.h)};
}

void BuildDialog(QDialog& dialog, const res::DialogTemplate& dialogTemplate,
                 std::span<const res::ControlTemplate> controls) {
  dialog.setWindowTitle(Text(dialogTemplate.caption));
  const DialogUnits units(dialog.fontMetrics());
  dialog.setFixedSize(units.X(dialogTemplate.width), units.Y(dialogTemplate.height));
  // Qt's focus chain follows creation order, so reordering the span changes the tab order.
  for (const res::ControlTemplate& control : controls) CreateControl(control, dialog, units);
}

QIcon ApplicationIcon() {
  QIcon icon;
  for (const int size : res::kIconSizes)
    icon.addFile(Text(res::kIconPngResource).arg(size), QSize(size, size));
  return icon;
}

}  // namespace k2n::window
