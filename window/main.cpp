#include "destination.h"
#include "k2n_app.h"

int main(int argc, char** argv) {
  // A run ended by a signal leaves no hidden file behind.
  const k2n::SignalCleanup cleanup;
  k2n::window::CK2NXApp app(argc, argv);
  return app.InitInstance();
}
