#pragma once
/// What the library read from its load-time environment switches, for a host to show.
#include <string>

#include "VELTORExport.h"

/// One line per load-time switch, in the order the library reads them, each ended by "\n":
///   a flag:  "<variable> : set" or "<variable> : not set";
///   a pair read as one flag: "<first> or <second> : set" (or ": not set");
///   a text:  "<variable> : \"<value>\"" or "<variable> : not set".
/// The answer reflects the environment at load, not the current one. Thread-safe.
VELTOR_EXPORT std::string VELTORDescribeLoadSwitches();
