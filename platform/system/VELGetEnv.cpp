/*
 * Reads environment variables under one process-wide mutex and creates directory trees.
 */
#include "system/VELGetEnv.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace {
std::mutex& EnvironmentMutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

std::optional<std::string> VELGetEnv(const char* iName) {
  if (!iName || !*iName) return std::nullopt;
  std::lock_guard<std::mutex> lock(EnvironmentMutex());
  const char* value = std::getenv(iName);
  if (!value) return std::nullopt;
  // The copy is made while the lock is still held, since getenv returns a pointer into the
  // environment.
  return std::string(value);
}

int VELCreateDirectory(const VELUnicodeString& iPath) {
  if (iPath.IsEmpty()) return 1;
  std::error_code error;
  const std::filesystem::path path = iPath.ToPath();
  std::filesystem::create_directories(path, error);
  // This check alone decides the result and overwrites the earlier error, so a directory that
  // already existed counts as success.
  if (std::filesystem::is_directory(path, error)) return 0;
  return 1;
}
