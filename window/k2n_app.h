// The application: starts, runs the main window modally and ends when it
// closes. No command line of its own, no settings.
#pragma once

#include <QApplication>

namespace k2n::window {

class CK2NXApp : public QApplication {
  Q_OBJECT

 public:
  CK2NXApp(int& argc, char** argv);
  // Runs the main window until it closes; answers the program's exit code.
  int InitInstance();
};

}  // namespace k2n::window
