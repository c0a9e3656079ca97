#pragma once
/// Environment access and directory creation.
///
/// `VELGetEnv` returns an owned copy of the variable's value, or no value (std::nullopt, the
/// host's null) when the variable is not set or iName is null or empty. A variable counts as set
/// whatever its value, the empty string included. The copy stays valid whatever later happens to
/// the environment, so callers keep what they need; the read itself is serialised with every
/// other VELGetEnv call (the C library's environment is not safe to read during a setenv).
///
/// `VELCreateDirectory` creates the directory iPath and any missing parent directories (no
/// command interpreter is involved: the path is only ever a path). Returns 0 when the directory
/// exists afterwards (also when it existed before), non-zero when it could not be created (a
/// file is in the way, no permission, empty path).
#include <optional>
#include <string>

#include "system/VELUnicodeString.h"

std::optional<std::string> VELGetEnv(const char* iName);

int VELCreateDirectory(const VELUnicodeString& iPath);
