#include "VELTORWireSupportCommonDebug.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "VELTORDumpOutput.h"
#include "VELTORLoadSwitches.h"
#include "VELTORProcessStatics.h"
#include "json/VELMathJSON.h"
#include "stream/VELLogLines.h"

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

// Takes this call's dump number in one atomic step and formats it with at least two digits.
std::string TakeDumpNumber() {
  const std::int32_t number = VELTORProcessStatics::GetWireSupportDumpCounter().fetch_add(1);
  char text[16];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(number));
  return text;
}

void WriteJSONFile(const HOVSysJSONValue& iValue, const std::string& iPath) {
  if (VELMathJSON::writeToFile(iValue, VELUnicodeString(iPath)) != S_OK)
    VEL_LOG_ERROR("Cannot write the dump file " << iPath);
}

}  // namespace

std::string GetDumpDirectory() {
  const std::optional<std::string> out = VELTORDumpOutput::ReadVariable("WIX_PVN_OUT");
  const std::optional<std::string> slash = VELTORDumpOutput::ReadVariable("WIX_PVN_SLASH");
  if (out && slash) return *out + *slash;
  return DefaultDumpDirectory();
}

std::string DUMPJSON(const HOVSysJSONValue& iValue, const std::string& iName) {
  if (!VELTORLoadSwitches::IsDumpFacesSupportSet()) return std::string();
  std::lock_guard<std::mutex> lock(VELTORProcessStatics::GetWireSupportDumpMutex());
  static const std::string folder = GetDumpDirectory();
  const std::string path = folder + TakeDumpNumber() + "_" + iName;
  WriteJSONFile(iValue, path);
  VELTORDumpOutput::Announce("[DUMPJSON] ", path);
  return path;
}

void DUMPCURVES(std::vector<std::vector<VELMathPoint>> iCurves, const std::string& iName) {
  if (!VELTORLoadSwitches::IsDumpFacesSupportSet()) return;
  static const std::string folder = GetDumpDirectory();
  const std::string path = folder + TakeDumpNumber() + "_" + iName;
  HOVSysJSONArray curves;
  for (const std::vector<VELMathPoint>& curve : iCurves) {
    HOVSysJSONArray points;
    for (const VELMathPoint& point : curve) points.Append(VELMathJSON::json(point, VELMathJSON::Options(true)));
    curves.Append(std::move(points));
  }
  HOVSysJSONObject content;
  content.Add("curves", std::move(curves));
  WriteJSONFile(content, path);
  VELTORDumpOutput::Announce("[DUMPPOLY] ", path);
}

}  // namespace VELTORWireSupportCommonDebug
