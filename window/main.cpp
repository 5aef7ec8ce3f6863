#include "application.h"

int main(int argc, char** argv) {
  return k2n::window::RunApplication(argc, argv);
}
