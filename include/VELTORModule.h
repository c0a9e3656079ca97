#pragma once
#include "VELTORExport.h"

/// Module marker: lets a host check that the library is loaded and linked. Takes nothing and
/// always returns 1.
extern "C" VELTOR_EXPORT int VELTORModuleMarker();
