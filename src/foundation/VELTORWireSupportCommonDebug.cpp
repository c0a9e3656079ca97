/*
 * Writes numbered dump files of polygons, JSON values, curves and bodies for wire supports. The
 * dump functions do nothing unless the load-time switch for face dumps is set; otherwise a number
 * from a shared atomic counter goes into a path whose folder is fixed on first use, the file is
 * written and the path is announced. StreamShrinkAttribute is separate from this path and turns
 * recorded vertex heights into label text.
 */
#include "VELTORWireSupportCommonDebug.h"

#include <cstdio>
#include <locale>
#include <mutex>
#include <sstream>

#include "VELTORDumpOutput.h"
#include "VELTORLoadSwitches.h"
#include "VELTORProcessStatics.h"
#include "json/VELMathJSON.h"
#include "stream/VELLogLines.h"

namespace VELTORWireSupportCommonDebug {

namespace {

// Takes this call's dump number in one atomic step and formats it with at least two digits.
std::string TakeDumpNumber() {
  const std::int32_t number = VELTORProcessStatics::GetWireSupportDumpCounter().fetch_add(1);
  // A 32-bit number needs at most 11 characters plus the terminator. The value 0 gives "00", 7
  // gives "07" and 123 gives "123".
  char text[16];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(number));
  return text;
}

// The number of wire supports constructed so far, as text.
std::string WireSupportNumber() { return std::to_string(VELTORProcessStatics::GetWireSupportCounter().load()); }

void WritePolygonFile(const VELPolyPolygon2D& iPolygon, VELPolyPolygonIO2D::UserStreamer* iStreamer,
                      const std::string& iPath) {
  VELPolyPolygonIO2D writer;
  writer.SetUserStreamer(iStreamer);
  // A failed write is logged and not returned, so callers carry on to their next step.
  if (writer.Write(iPolygon, iPath) != S_OK) VEL_LOG_ERROR("Cannot write the dump file " << iPath);
}

void WriteJSONFile(const HOVSysJSONValue& iValue, const std::string& iPath) {
  if (VELMathJSON::writeToFile(iValue, VELUnicodeString(iPath)) != S_OK)
    VEL_LOG_ERROR("Cannot write the dump file " << iPath);
}

}  // namespace

// The top heights win: the bottom map is searched only when the top one is absent or lacks the
// vertex. The label doubles as the found mark, so a recorded height of 0 still gives text. A top
// height of 1.5 gives "Z from Top:1.5", and a vertex in neither map gives an empty string.
std::string StreamShrinkAttribute::GetVertexText(VELPolyVertex2D* iVertex) {
  const char* label = nullptr;
  double height = 0.0;
  if (m_TopHeights) {
    if (auto found = m_TopHeights->find(iVertex); found != m_TopHeights->end()) {
      label = "Z from Top:";
      height = found->second;
    }
  }
  if (!label && m_BottomHeights) {
    if (auto found = m_BottomHeights->find(iVertex); found != m_BottomHeights->end()) {
      label = "Z from Bot:";
      height = found->second;
    }
  }
  if (!label) return std::string();
  std::ostringstream text;  // default notation and precision: "%g"
  text.imbue(std::locale::classic());
  text << label << height;
  return text.str();
}

// Both variables are needed, since the second supplies the separator: "/tmp" and "/" give "/tmp/".
// If either is missing the default directory is used.
std::string GetDumpDirectory() {
  const std::optional<std::string> out = VELTORDumpOutput::ReadVariable("WIX_PVN_OUT");
  const std::optional<std::string> slash = VELTORDumpOutput::ReadVariable("WIX_PVN_SLASH");
  if (out && slash) return *out + *slash;
  return VELTORDumpOutput::DefaultDumpDirectory();
}

void DEBUGDUMPFACE(const VELPolyPolygon2D& iPolygon, std::string iName, VELPolyPolygonIO2D::UserStreamer* iStreamer) {
  if (!VELTORLoadSwitches::IsDumpFacesSupportSet()) return;
  static const std::string folder = GetDumpDirectory();
  // With dump number 4, name "cut" and two wire supports constructed, the file is "04_cut-2.txt".
  // The support count is only read, while the dump number advances.
  const std::string path = folder + TakeDumpNumber() + "_" + iName + "-" + WireSupportNumber() + ".txt";
  WritePolygonFile(iPolygon, iStreamer, path);
  VELTORDumpOutput::Announce("[DumpPoly]", path);
}

// The whole list shares one dump number and the files differ by list index. Null entries are
// skipped without renumbering, so a list with a null in the middle gives "-Face-0.txt" and
// "-Face-2.txt".
void DEBUGDUMPFACES(const std::vector<VELPolyPolygon2D*>& iPolygons, std::string iName,
                    VELPolyPolygonIO2D::UserStreamer* iStreamer) {
  if (!VELTORLoadSwitches::IsDumpFacesSupportSet()) return;
  static const std::string folder = GetDumpDirectory();
  const std::string stem = folder + TakeDumpNumber() + "_" + iName + "-" + WireSupportNumber() + "-Face-";
  for (std::size_t i = 0; i < iPolygons.size(); ++i) {
    if (!iPolygons[i]) continue;
    const std::string path = stem + std::to_string(i) + ".txt";
    WritePolygonFile(*iPolygons[i], iStreamer, path);
    VELTORDumpOutput::Announce("[DumpPoly]", path);
  }
}

std::string DUMPJSON(const HOVSysJSONValue& iValue, const std::string& iName) {
  if (!VELTORLoadSwitches::IsDumpFacesSupportSet()) return std::string();
  // Held from taking the number to announcing the file, so dumps under this mutex are written in
  // the order of their numbers. The polygon and curve dumps do not take it; the atomic counter
  // still gives them distinct numbers.
  std::lock_guard<std::mutex> lock(VELTORProcessStatics::GetWireSupportDumpMutex());
  static const std::string folder = GetDumpDirectory();
  const std::string path = folder + TakeDumpNumber() + "_" + iName;
  WriteJSONFile(iValue, path);
  VELTORDumpOutput::Announce("[DUMPJSON] ", path);
  return path;
}

// The file holds one object whose "curves" member is an array of point arrays. An empty curve
// stays as an empty array, so positions match the input. The name must bring its own extension.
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

std::string DUMPPOLY(VELPolyBody& iBody, const std::string& iName) {
  if (!VELTORLoadSwitches::IsDumpFacesSupportSet()) return std::string();
  std::lock_guard<std::mutex> lock(VELTORProcessStatics::GetWireSupportDumpMutex());
  static const std::string folder = GetDumpDirectory();
  const std::string path = folder + TakeDumpNumber() + "_" + iName;
  VELTORDumpOutput::WriteBodyFile(path, iBody);
  VELTORDumpOutput::Announce("[DUMPPOLY] ", path);
  return path;
}

// The switch is tested here too, so that no body is built when dumps are off. The mutex is left to
// the overload called below: std::mutex is not recursive, and locking it here as well would block.
std::string DUMPPOLY(VELIPolyMesh& iMesh, const std::string& iName) {
  if (!VELTORLoadSwitches::IsDumpFacesSupportSet()) return std::string();
  const rpl::SharedPtr<VELPolyBody> body = VELTORDumpOutput::BuildOneFaceBody(iMesh);
  return DUMPPOLY(*body, iName);
}

}  // namespace VELTORWireSupportCommonDebug
