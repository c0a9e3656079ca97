// Example host: loads the library through its exported API only.
#include <cstdio>

#include "VELTORModule.h"

int main() {
  std::printf("VELTORModuleMarker() = %d\n", VELTORModuleMarker());
  return 0;
}
