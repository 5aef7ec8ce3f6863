/*
 * Fills a dialog from template tables and closes it as accepted when its button is clicked.
 */
#include "about_dlg.h"

#include <QPushButton>

#include "dialog_template.h"

namespace k2n::window {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  BuildDialog(*this, res::kAboutDialog, res::kAboutControls);
  // Looked up by object name, so the controls must be built first.
  auto* ok = findChild<QPushButton*>(QStringLiteral("IDOK"));
  connect(ok, &QPushButton::clicked, this, &CAboutDlg::accept);
}

}  // namespace k2n::window
