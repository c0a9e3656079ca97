/*
 * Provides the separate steps of a dump: finding the directory, creating a folder, writing text or
 * a body, and announcing the path. The functions share no state; both writers log a failure and
 * return false.
 */
#include "VELTORDumpOutput.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "body/VELPolyStreamPolyBody.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"
#include "system/VELGetEnv.h"

namespace VELTORDumpOutput {

std::optional<std::string> ReadVariable(const char* iName) { return VELGetEnv(iName); }

std::string DefaultDumpDirectory() {
#if defined(_WIN32)
  return "E:/tmp/";
#else
  // With an error code the lookup fails without throwing, which lets the fallback below take over.
  std::error_code error;
  std::string folder = std::filesystem::temp_directory_path(error).generic_string();
  if (error || folder.empty()) folder = "/tmp";
  // Ends the folder with one separator, so "/tmp" becomes "/tmp/"; back() needs the non-empty
  // folder ensured above.
  if (folder.back() != '/') folder += '/';
  return folder;
#endif
}

bool CreateFolder(const std::string& iFolder) { return VELCreateDirectory(VELUnicodeString(iFolder)) == 0; }

bool WriteTextFile(const std::string& iPath, std::string_view iText) {
  std::ofstream file(iPath, std::ios::out | std::ios::trunc | std::ios::binary);
  if (file) file.write(iText.data(), static_cast<std::streamsize>(iText.size()));
  // Closing flushes buffered text, so an error that appears only then, such as a full disk, still
  // reaches the test below.
  if (file) file.close();
  if (!file) {
    VEL_LOG_ERROR("Cannot write the dump file " << iPath);
    return false;
  }
  return true;
}

bool WriteBodyFile(const std::string& iPath, const VELPolyBody& iBody) {
  constexpr unsigned int kWriteEverything = 805306367u;  // 0x2FFFFFFF: every part of the body
  if (VELPolyStreamPolyBody(VELUnicodeString(iPath), &iBody, 0, kWriteEverything, nullptr) != S_OK) {
    VEL_LOG_ERROR("Cannot write the dump file " << iPath);
    return false;
  }
  return true;
}

rpl::SharedPtr<VELPolyBody> BuildOneFaceBody(VELIPolyMesh& iMesh) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  body->MakeFace(iMesh);
  return body;
}

void Announce(std::string_view iTag, const std::string& iPath) {
  // Builds the whole line first, so that it reaches the stream in one insertion.
  std::string line;
  line.reserve(iTag.size() + iPath.size() + 1);
  line.append(iTag).append(iPath).append("\n");
  VELRPLOutput::GetOut() << line;
}

}  // namespace VELTORDumpOutput
