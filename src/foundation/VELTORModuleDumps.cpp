/*
 * Writes polylines, text and mesh bodies to dump files and returns the path of each. A folder
 * comes from the caller or from two named variables, the file name is appended to it as it stands,
 * and VELTORDumpOutput does the writing and announces the path. The MatchBorder variants take no
 * folder argument and put a process-wide counter before the name.
 */
#include "VELTORModuleDumps.h"

#include <locale>
#include <sstream>

#include "VELTORDumpOutput.h"
#include "VELTORProcessStatics.h"

namespace VELTORModuleDumps {

// Without WIX_PVN_OUT the result is empty, so a dump path is just the file name. With "/tmp" and
// the log name "run" it is "/tmp/run/", and that folder is created; without a log name it is
// "/tmp/".
std::string GetDumpFolder() {
  const std::optional<std::string> out = VELTORDumpOutput::ReadVariable("WIX_PVN_OUT");
  if (!out) return std::string();
  const std::optional<std::string> logName = VELTORDumpOutput::ReadVariable("PVN_LOG_NAME");
  if (!logName) return *out + "/";
  const std::string folder = *out + "/" + *logName + "/";
  VELTORDumpOutput::CreateFolder(folder);
  return folder;
}

// A given folder is used verbatim and no separator is added, so it must end with its own.
std::string GetDumpFolder(const char* iFolder) {
  if (iFolder) return std::string(iFolder);
  return GetDumpFolder();
}

std::string DUMPTORPOLYLINE(const std::vector<VELMathPoint>& iPolyline, const std::string& iName,
                            const char* iFolder) {
  // Initialised on the first call and then kept, so iFolder counts only in that call.
  static const std::string folder = GetDumpFolder(iFolder);
  const std::string path = folder + iName;
  std::ostringstream text;
  // The classic locale keeps '.' as decimal point and adds no digit grouping, whatever the global
  // locale is.
  text.imbue(std::locale::classic());
  for (const VELMathPoint& point : iPolyline) text << point.x << ' ' << point.y << ' ' << point.z << '\n';
  VELTORDumpOutput::WriteTextFile(path, text.str());
  VELTORDumpOutput::Announce("[DUMPTORPOLYLINE] ", path);
  return path;
}

std::string DumpFile(const std::string& iText, const std::string& iName, const char* iFolder) {
  static const std::string folder = GetDumpFolder(iFolder);
  const std::string path = folder + iName;
  VELTORDumpOutput::WriteTextFile(path, iText);
  VELTORDumpOutput::Announce("[DumpFile] ", path);
  return path;
}

std::string DUMPPOLYBODY(const VELPolyBody& iBody, const std::string& iName, const char* iFolder) {
  static const std::string folder = GetDumpFolder(iFolder);
  const std::string path = folder + iName;
  VELTORDumpOutput::WriteBodyFile(path, iBody);
  VELTORDumpOutput::Announce("[DUMPPOLYBODY] ", path);
  return path;
}

std::string DUMPPOLYBODY(VELIPolyMesh& iMesh, const std::string& iName, const char* iFolder) {
  const rpl::SharedPtr<VELPolyBody> body = VELTORDumpOutput::BuildOneFaceBody(iMesh);
  return DUMPPOLYBODY(*body, iName, iFolder);
}

namespace MatchBorder {

namespace {
// The counter is only read here: with folder "/tmp/", counter 3 and name "_a.txt" the path is
// "/tmp/3_a.txt".
std::string NumberedPath(const std::string& iFolder, const std::string& iName) {
  return iFolder + std::to_string(VELTORProcessStatics::GetMatchBorderDumpCounter()) + iName;
}
}  // namespace

std::string DUMPPOLY(const VELPolyBody& iBody, const std::string& iName) {
  static const std::string folder = GetDumpFolder();
  const std::string path = NumberedPath(folder, iName);
  VELTORDumpOutput::WriteBodyFile(path, iBody);
  VELTORDumpOutput::Announce("[DUMPPOLY] ", path);
  return path;
}

std::string DumpFile(const std::string& iText, const std::string& iName) {
  static const std::string folder = GetDumpFolder();
  const std::string path = NumberedPath(folder, iName);
  VELTORDumpOutput::WriteTextFile(path, iText);
  VELTORDumpOutput::Announce("[DumpFile] ", path);
  return path;
}

}  // namespace MatchBorder

}  // namespace VELTORModuleDumps
