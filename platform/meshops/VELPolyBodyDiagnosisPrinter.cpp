/*
 * Formats a body's summary and its defects as text lines for an output stream. Print counts
 * triangles and vertices on the same kind of triangle soup that the checker builds, while
 * PrintAllErrors runs a checker of its own and reads the defects back from it. Both compose a line
 * in a local string stream and send it on only when it is complete.
 */
#include "meshops/VELPolyBodyDiagnosisPrinter.h"

#include <sstream>

#include "meshops/VELPolyBodyGeoChecker.h"
#include "meshops/VELPolyBodyTriangleSoup.h"

namespace {

std::ostringstream LineStream() {
  std::ostringstream line;
  line.imbue(std::locale::classic());
  line.precision(17);
  return line;
}

void WritePoint(std::ostringstream& ioLine, const VELMathPoint& iPoint) {
  ioLine << '(' << iPoint.x << ' ' << iPoint.y << ' ' << iPoint.z << ')';
}

/// The one writer of "[BodyDefect]" lines.
void WriteDefectLine(VELRPLOutput& oStream, const std::string& iText) { oStream << "[BodyDefect] " << iText << "\n"; }

}  // namespace

void VELPolyBodyDiagnosisPrinter::Print(const VELPolyBody& iBody, VELRPLOutput& oStream) {
  vel::meshops::TriangleSoup soup;
  // A failed build does not stop the summary; it only adds the note at the end of the line.
  const bool readable = SUCCEEDED(vel::meshops::BuildTriangleSoup(iBody, soup));
  VELMathBox box;
  iBody.GetBoundingBox(box);
  std::ostringstream line = LineStream();
  line << "[BodyDiagnosis] faces=" << iBody.GetNbFaces() << " triangles=" << soup.m_Triangles.size()
       << " vertices=" << soup.m_Positions.size() << " edges=" << iBody.GetNbEdges()
       << " volumes=" << iBody.GetNbVolumes() << " type=" << (Poly::IsSolid(iBody) ? "solid" : "skin") << " box=";
  if (box.IsEmpty()) {
    line << "empty";
  } else {
    WritePoint(line, box.GetLow());
    line << '-';
    WritePoint(line, box.GetHigh());
  }
  if (!readable) line << " (a coordinate is not finite)";
  oStream << line.str() << "\n";
}

HRESULT VELPolyBodyDiagnosisPrinter::PrintAllErrors(const VELPolyBody& iBody, VELRPLOutput& oStream) {
  VELPolyBodyGeoChecker checker;
  // No observer is registered: the defects are read from the checker afterwards, so the lines
  // follow its report order.
  const HRESULT result = checker.FullCheck(iBody);
  for (const VELPolyBodyGeoChecker::Defect& defect : checker.GetDefects()) {
    std::ostringstream line = LineStream();
    line << VELPolyBodyGeoChecker::GetDefectName(defect.m_Code)
         << " face=" << (defect.m_Face ? defect.m_Face->GetIndex() : -1) << " points=";
    for (std::size_t k = 0; k < defect.m_Points.size(); ++k) {
      if (k) line << ' ';
      WritePoint(line, defect.m_Points[k]);
    }
    WriteDefectLine(oStream, line.str());
  }
  // With eDefectsFound the defect lines already tell the result; other codes, such as E_INVALIDARG
  // or eGeometryFailure, leave no defects to print and get a line of their own.
  if (result == S_OK) WriteDefectLine(oStream, "none");
  else if (result != VELPolyBodyGeoChecker::eDefectsFound) WriteDefectLine(oStream, "check failed");
  return result;
}
