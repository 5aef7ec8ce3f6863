// The About box, IDD_ABOUTBOX: icon, version, description and "OK".
#pragma once

#include <QDialog>

namespace k2n::window {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace k2n::window
