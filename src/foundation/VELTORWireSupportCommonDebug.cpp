#include "VELTORWireSupportCommonDebug.h"

#include <filesystem>
#include <system_error>

#include "VELTORDumpOutput.h"

namespace VELTORWireSupportCommonDebug {

namespace {

std::string DefaultDumpDirectory() {
#if defined(_WIN32)
  return "E:/tmp/";
#else
  std::error_code error;
  std::string folder = std::filesystem::temp_directory_path(error).generic_string();
  if (error || folder.empty()) folder = "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
#endif
}

}  // namespace

std::string GetDumpDirectory() {
  const std::optional<std::string> out = VELTORDumpOutput::ReadVariable("WIX_PVN_OUT");
  const std::optional<std::string> slash = VELTORDumpOutput::ReadVariable("WIX_PVN_SLASH");
  if (out && slash) return *out + *slash;
  return DefaultDumpDirectory();
}

}  // namespace VELTORWireSupportCommonDebug
