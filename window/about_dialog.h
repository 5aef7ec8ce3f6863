// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The About box: icon, version, description and "OK".
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace k2n::window {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);

 private:
  QLabel icon_{this};
  QLabel version_{this};
  QLabel description_{this};
  QPushButton ok_{this};
};

}  // namespace k2n::window
