/*
 * Exports a single unmangled C function that returns the constant 1.
 */
#include "VELTORModule.h"

extern "C" int VELTORModuleMarker() { return 1; }
