// Example host: loads the library through its exported API only, checks the module marker and
// shows the load-time switches as the library read them.
#include <cstdio>
#include <string>

#include "VELTORModule.h"
#include "VELTORSwitchReport.h"

int main() {
  const int marker = VELTORModuleMarker();
  std::printf("VELTORModuleMarker() = %d\n", marker);
  const std::string switches = VELTORDescribeLoadSwitches();
  std::printf("Load-time switches:\n%s", switches.c_str());
  return marker == 1 ? 0 : 1;
}
