#include "k2n_app.h"

int main(int argc, char** argv) {
  k2n::window::CK2NXApp app(argc, argv);
  return app.InitInstance();
}
