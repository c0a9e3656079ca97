// The checks of a cut pair of zone meshes: manifold vertices, readiness of each mesh as a body,
// and the matching of the two borders with the volume built between the meshes.
#include <string>
#include <vector>

#include "VELTORComputeSupportZoneImplQIN.h"
#include "VELTORMatchBorderIn2DOper.h"
#include "VELTORSupportZoneChecks.h"
#include "VELTORSupportZoneCutter.h"
#include "VELTORSupportZoneDumps.h"
#include "VELTORSupportZonePolygonTools.h"
#include "VELTORVolumeSupport.h"
#include "body/VELPolyBodyFlipTrianglesOper.h"
#include "stream/VELLogLines.h"

namespace {

using VELTORComputeSupportZoneImplQINTool::DUMPPOLY;

void WriteCheckLine(bool iOk, const char* iCheck) {
  vel::log::WritePlain(std::string(iOk ? ":) OK |" : ":( KO |") + iCheck + "\n");
}

void DumpPair(const VELIPolyMesh& iTop, const VELIPolyMesh& iBottom, const std::string& iPrefix) {
  DUMPPOLY(iTop, iPrefix + ".top.poly");
  DUMPPOLY(iBottom, iPrefix + ".bot.poly");
}

// Flips the triangles of both meshes in place and flips them back, top then bottom, when the
// scope ends, on every path.
class ScopedPairFlip {
public:
  ScopedPairFlip(VELIPolyMesh& ioTop, VELIPolyMesh& ioBottom) : m_Top(ioTop), m_Bottom(ioBottom) { Flip(); }
  ~ScopedPairFlip() { Flip(); }
  ScopedPairFlip(const ScopedPairFlip&) = delete;
  ScopedPairFlip& operator=(const ScopedPairFlip&) = delete;

private:
  void Flip() {
    m_Flipper.Run(m_Top, 0);
    m_Flipper.Run(m_Bottom, 0);
  }
  VELPolyBodyFlipTrianglesOper m_Flipper;
  VELIPolyMesh& m_Top;
  VELIPolyMesh& m_Bottom;
};

}  // namespace

bool VELTORComputeSupportZoneImplQIN::CheckManifold(const VELIPolyMesh& iTop, const VELIPolyMesh& iBottom,
                                                    const std::string& iName, BodyCheckReport_t& ioTopReport,
                                                    BodyCheckReport_t& ioBottomReport) {
  ioTopReport.m_NonManifoldPoints = VELTORComputeSupportZoneImplQINTool::NonManifoldVertexPositions(iTop);
  WriteCheckLine(ioTopReport.m_NonManifoldPoints.empty(), "Top Manifold check");
  ioBottomReport.m_NonManifoldPoints = VELTORComputeSupportZoneImplQINTool::NonManifoldVertexPositions(iBottom);
  WriteCheckLine(ioBottomReport.m_NonManifoldPoints.empty(), "Bot Manifold check");
  if (ioTopReport.m_NonManifoldPoints.empty() && ioBottomReport.m_NonManifoldPoints.empty()) return true;
  DumpPair(iTop, iBottom, "CheckManifold" + iName);
  return false;
}

bool VELTORComputeSupportZoneImplQIN::CheckIsVelBodyReady(VELIPolyMesh& iTop, VELIPolyMesh& iBottom,
                                                          const std::string& iName, BodyCheckReport_t& ioTopReport,
                                                          BodyCheckReport_t& ioBottomReport,
                                                          const VELTolerance& iTolerance) {
  const rpl::SharedPtr<VELPolyBody> topBody = VELTORComputeSupportZoneImplQINTool::MakeBodyFromMesh(iTop);
  const rpl::SharedPtr<VELPolyBody> bottomBody = VELTORComputeSupportZoneImplQINTool::MakeBodyFromMesh(iBottom);
  const bool topOk =
      topBody && VELTORComputeSupportZoneImplQINTool::CheckBodyWithGeoChecker(*topBody, ioTopReport, iTolerance);
  const bool bottomOk = bottomBody && VELTORComputeSupportZoneImplQINTool::CheckBodyWithGeoChecker(
                                          *bottomBody, ioBottomReport, iTolerance);
  WriteCheckLine(topOk, "CutTop Surface IsVelBodyReady check");
  WriteCheckLine(bottomOk, "CutBot Surface IsVelBodyReady check");
  if (topOk && bottomOk) return true;
  DumpPair(iTop, iBottom, "CheckIsVelBodyReady" + iName);
  return false;
}

bool VELTORComputeSupportZoneImplQIN::CheckIsMatchBorderAndVolume(VELIPolyMesh& ioTop, VELIPolyMesh& ioBottom,
                                                                  const std::string& iName,
                                                                  BodyCheckReport_t& ioReport, double iVolumeTolerance,
                                                                  unsigned char iMergeFace,
                                                                  const VELTolerance& iTolerance) {
  // The matching and the volume want the pair facing each other the other way round; the
  // meshes get their orientation back whatever the outcome.
  const ScopedPairFlip flip(ioTop, ioBottom);
  VELTORMatchBorderIn2DOper matcher;
  matcher.SetTolerance(iVolumeTolerance);
  std::vector<VELTORMatchBorderIn2DOper::MatchedLoop_t> matchedLoops;
  if (!matcher.Run(ioTop, ioBottom, matchedLoops)) {
    WriteCheckLine(false, "BorderMatchOper check");
    DumpPair(ioTop, ioBottom, "CheckIsMatchBorderAndVolume" + iName);
    return false;
  }
  WriteCheckLine(true, "BorderMatchOper check");
  VELTORVolumeSupport volume;
  volume.SetStitchingOptions(iVolumeTolerance, iMergeFace);
  for (const VELTORMatchBorderIn2DOper::MatchedLoop_t& loop : matchedLoops) {
    std::vector<VELMathPoint> top, bottom;
    for (const auto& point : loop.TopLoop) top.emplace_back(point.x, point.y, point.z);
    for (const auto& point : loop.BotLoop) bottom.emplace_back(point.x, point.y, point.z);
    volume.AddWallBorder(top, bottom);
  }
  volume.SetTopBottomMesh(&ioTop, &ioBottom);
  // The volume support hands over its one reference, or null when it could not stitch a body:
  // no body is a failed check, not a crash.
  const rpl::SharedPtr<VELPolyBody> body = rpl::SharedPtr<VELPolyBody>::Attach(volume.RunOperator());
  const bool ok = body && VELTORComputeSupportZoneImplQINTool::CheckBodyWithGeoChecker(*body, ioReport, iTolerance);
  WriteCheckLine(ok, "Volume IsVelBodyReady check");
  if (!ok && body) DUMPPOLY(*body, "CheckIsMatchBorderAndVolume" + iName + ".volume.poly");
  return ok;
}
