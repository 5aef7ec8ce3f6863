#include "k2n_app.h"

#include "dialog_template.h"
#include "drive_provider.h"
#include "k2n_dlg.h"
#include "k2n_resources.h"
#include "message_sink.h"

namespace k2n::window {

CK2NXApp::CK2NXApp(int& argc, char** argv) : QApplication(argc, argv) {
  // The application name stays the executable's: it captions the message boxes.
  setApplicationVersion(QString::fromUtf8(res::version::kProductVersion));
  setDesktopFileName(QString::fromUtf8(res::version::kDesktopFileName));
  setWindowIcon(ApplicationIcon());
}

int CK2NXApp::InitInstance() {
  const MountedDrives drives;
  MessageBoxes boxes;
  CK2NXDlg dialog(drives, boxes);
  dialog.exec();
  return 0;
}

}  // namespace k2n::window
