#pragma once
/// Where the stock writes the files its save switches ask for: the fixed folder "e:/tmp/" on
/// Windows, the system's temporary directory elsewhere (where "e:" means nothing).
#include <filesystem>
#include <string>
#include <system_error>

namespace vel::stock {

inline std::string SavePath(const char* iFileName) {
#if defined(_WIN32)
  return std::string("e:") + "/tmp/" + iFileName;
#else
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) folder = "/tmp";
  return (folder / iFileName).string();
#endif
}

}  // namespace vel::stock
