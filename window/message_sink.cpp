// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "message_sink.h"

#include <QLabel>
#include <QMessageBox>

namespace k2n::window {

void MessageBoxes::Show(QWidget* parent, const Message& message) {
  const QMessageBox::Icon icon = message.icon == Message::Icon::Critical      ? QMessageBox::Critical
                                 : message.icon == Message::Icon::Information ? QMessageBox::Information
                                                                              : QMessageBox::Warning;
  QMessageBox box(icon, message.caption, message.text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(message.informativeText);
  // Names are shown as they are: a file named like markup is no markup.
  for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace k2n::window
