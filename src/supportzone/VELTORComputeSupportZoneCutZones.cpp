// Cutting of the zone pairs of one task: the cells of the task's overlay are grouped by the bottom
// zone under them, each group's polygon is cleaned and divided into cutters, and each cutter cuts
// the top and the bottom mesh; a pair of pieces that passes the checks becomes a pair of new
// zones, one that fails makes its cutter shrink and try again.
//
// Lock order: m_Mutex, then the support-zone dump mutex (the dumps of a shrinking are written
// with m_Mutex held); no path takes them the other way round.
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VELKIBTimeMeasure.h"
#include "VELTORComputeSupportZoneImplQIN.h"
#include "VELTORCopyPolyMesh.h"
#include "body/VELPolyBody.h"
#include "body/VELPolyBodyFlipTrianglesOper.h"
#include "math/VELTolerance.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "VELTORSupportZoneChecks.h"
#include "VELTORSupportZoneCutter.h"
#include "VELTORSupportZoneDumps.h"
#include "VELTORSupportZonePolygonTools.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"

namespace {

constexpr const char* kSource = "VELTORComputeSupportZoneImplQIN";
constexpr const char* kFunction = "VELTORComputeSupportZoneImplQIN::CutZones";

}  // namespace

// The shrink state of a group entry: the distance and the sag of the next inward offset.
struct VELTORComputeSupportZoneImplQIN::CutterShrinkState {
  static constexpr double kStartOffset = 0.002, kStartSag = 0.001;
  static constexpr double kResetOffset = 0.001, kResetSag = 0.0005;
  static constexpr double kStep = 0.01, kMaxSag = 0.1;
  double m_Offset = kStartOffset;
  double m_Sag = kStartSag;
  void Reset() {
    m_Offset = kResetOffset;
    m_Sag = kResetSag;
  }
  void Grow() {
    m_Offset += kStep;
    m_Sag = std::min(m_Offset / 2.0, kMaxSag);
  }
};

// The pieces of one cutter, their copies for the checks and the checks' reports.
struct VELTORComputeSupportZoneImplQIN::CutPairCheck {
  rpl::SharedPtr<VELIPolyMesh> m_TopCopy, m_BottomCopy;
  BodyCheckReport_t m_TopReport, m_BottomReport, m_VolumeReport;
};

namespace {

// At most this many cutters are processed for one group entry: each failed cutter may requeue
// several shrunken ones, and a shape whose pieces keep failing must not keep the task (and
// m_Mutex, held during every shrinking) forever.
constexpr int kMaxCuttersPerEntry = 10000;

using PolygonPtr = std::shared_ptr<VELPolyPolygon2D>;

// Category of the process-wide tolerance the checks fall back on without a model tolerance.
constexpr int kFallbackToleranceCategory = 3;

}  // namespace

namespace {

using namespace VELTORComputeSupportZoneImplQINTool;

// The faces of a polygon that are not holes, in the iterator's order.
std::vector<VELPolyFace2D*> FacesOf(const VELPolyPolygon2D& iPolygon) {
  std::vector<VELPolyFace2D*> faces;
  VELPolyFaceIter2D iterator(iPolygon, 1);
  for (VELPolyFace2D* face = iterator.Current(); face; face = iterator.Next()) faces.push_back(face);
  return faces;
}

// A new polygon of the given faces, labelled with the orientation of the bottoms overlay.
PolygonPtr PolygonOfFaces(const std::vector<VELPolyFace2D*>& iFaces, int iOrientation) {
  PolygonPtr polygon(BuildPolygonFromFaces(iFaces).release());
  polygon->SetOrientation(iOrientation);
  return polygon;
}

// A new polygon holding a copy of the cutter, with its orientation.
std::unique_ptr<VELPolyPolygon2D> CopyOfCutter(const VELPolyPolygon2D& iCutter) {
  auto copy = std::make_unique<VELPolyPolygon2D>();
  copy->SetOrientation(iCutter.GetOrientation());
  VELPolyCopyOper2D().Run(iCutter, *copy);
  return copy;
}

// Half the diagonal of the polygon's box: an inward offset beyond it leaves nothing of the polygon.
double HalfDiagonal(const VELPolyPolygon2D& iPolygon) {
  VELMathBox2D box;
  if (Poly::ComputeBoundingBox(iPolygon, box) != S_OK || box.IsEmpty()) return 0.0;
  return 0.5 * std::hypot(box.GetSize().x, box.GetSize().y);
}

void WriteRemoveTime(const char* iStep, const VELKIBTimeMeasure& iStopwatch, const char* iStatement) {
  vel::log::WritePerfoStepTime(iStep, iStopwatch.GetWallTime(), iStatement);
}

}  // namespace

const VELTolerance& VELTORComputeSupportZoneImplQIN::GetCheckTolerance() const {
  return m_CheckTolerance ? *m_CheckTolerance : *GetIsolatedScaledVELTolerance(kFallbackToleranceCategory);
}

void VELTORComputeSupportZoneImplQIN::AddCheckPointsToPolygon(const BodyCheckReport_t& iReport,
                                                              VELPolyPolygon2D& ioPolygon, const VELIPolyMesh* iMesh) {
  (void)iMesh;
  auto addPoint = [&ioPolygon](double iX, double iY) {
    VELPolyVertex2D* vertex = nullptr;
    if (ioPolygon.AddVertex(VELMathPoint2D(iX, iY), vertex) == S_OK) ioPolygon.SetVertexPosition(vertex, {iX, iY});
  };
  for (const VELMathPoint2D& point : iReport.m_DefectPoints2D) addPoint(point.x, point.y);
  for (const VELMathPoint& point : iReport.m_NonManifoldPoints) addPoint(point.x, point.y);
  for (const std::vector<VELMathPoint>& list : iReport.m_DefectPointLists)
    for (const VELMathPoint& point : list) addPoint(point.x, point.y);
}

VELKIBErrorTypes VELTORComputeSupportZoneImplQIN::CutZones(VELPolyPolygon2D* iOverlayPolygon,
                                                           const PairingResult_t& iPairingResult,
                                                           AllPts2dFromFace_t& iAllPts2dFromFace) {
  (void)iAllPts2dFromFace;
  if (!iOverlayPolygon) {
    VEL_LOG_ERROR_AT(kFunction, kSource, __LINE__, "Error Null Pointer : (iOverlayPolygon)");
    return eKIBNullObject;
  }
  if (!m_BottomsOverlaidPolygon2D) {
    VEL_LOG_ERROR_AT(kFunction, kSource, __LINE__, "Error Null Pointer : (m_BottomsOverlaidPolygon2D)");
    return eKIBNullObject;
  }
  DEBUGDUMPOVERLAY(*iOverlayPolygon,
                   "iOverlayPolygon" +
                       std::to_string(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(iOverlayPolygon))) +
                       ".txt");
  ExtendedZoneIdPairAndCells_t groups;
  GroupCellsByZonePair(iPairingResult, groups);
  VEL_LOG_INFO("ExtendedZoneIdPairAndCells " << groups.size());
  const int orientation = m_BottomsOverlaidPolygon2D->GetOrientation();

  std::vector<VELTORSupportZonePair> newPairs;
  int runningNumber = 0;
  bool firstEntry = true;
  for (const auto& [zonePair, cells] : groups) {
    const ExtendedZoneId_t& topHit = zonePair.first;
    const ExtendedZoneId_t& bottomHit = zonePair.second;
    if (!firstEntry) ++runningNumber;
    firstEntry = false;
    vel::log::WritePlain(vel::log::Format([&](std::ostream& oStream) {
      oStream << static_cast<std::uint32_t>(topHit.m_ZoneId.m_UniqueId) << "." << bottomHit.m_HitIndex << " "
              << static_cast<std::uint32_t>(bottomHit.m_ZoneId.m_UniqueId) << "\n";
    }));

    // The group polygon, cleaned of thin faces, too small ones skipped, united, offset.
    PolygonPtr polygFaces = PolygonOfFaces(cells, orientation);
    VELKIBTimeMeasure stopwatch;
    stopwatch.Start();
    if (const VELKIBErrorTypes code = RemoveFacesWithSmallWidthFace(*polygFaces, m_ThinnessTol, true);
        code != eKIBNoError) {
      VEL_LOG_ERROR_AT(kFunction, kSource, __LINE__, "[FAILUREOF:RemoveFacesWithSmallWidthFace(*polygFaces, m_ThinnessTol)]");
      return code;
    }
    stopwatch.Stop();
    WriteRemoveTime("Remove", stopwatch, "KIBReturnOnError(RemoveFacesWithSmallWidthFace(*polygFaces, m_ThinnessTol))");
    if (IsZonePairTooSmall(*polygFaces, m_AreaTol)) continue;
    if (polygFaces->GetNbFaces(1) > 1) {
      stopwatch.Start();
      PolygonPtr fusion = std::make_shared<VELPolyPolygon2D>();
      ApplyBooleanOperation(3, *polygFaces, *polygFaces, *fusion, true, VELPolyExactArithmetic::eDouble);
      polygFaces = fusion;
      stopwatch.Stop();
      WriteRemoveTime("Fusion", stopwatch,
                      "ApplyBooleanOperation(VELPolyBooleanOper2DBase::eBooleanUnion, *polygFaces, *polygFaces, "
                      "*Fusion, TRUE, VELPolyExactArithmetic::eDouble)");
    }
    if (m_CutterOffset > 0.0) {
      ApplyOffset2D(*polygFaces, -m_CutterOffset, 0.1);
      stopwatch.Start();
      if (const VELKIBErrorTypes code = RemoveFacesWithSmallWidthFace(*polygFaces, m_ThinnessTol, true);
          code != eKIBNoError) {
        VEL_LOG_ERROR_AT(kFunction, kSource, __LINE__,
                         "[FAILUREOF:RemoveFacesWithSmallWidthFace(*polygFaces, m_ThinnessTol)]");
        return code;
      }
      stopwatch.Stop();
      WriteRemoveTime("Remove", stopwatch,
                      "KIBReturnOnError(RemoveFacesWithSmallWidthFace(*polygFaces, m_ThinnessTol))");
    }

    std::deque<PolygonPtr> cutters;
    for (VELPolyFace2D* face : FacesOf(*polygFaces)) {
      vel::log::WritePlain("Face " + AddressText(face) + "\n");
      PolygonPtr cutter = PolygonOfFaces({face}, orientation);
      stopwatch.Start();
      if (const VELKIBErrorTypes code = RemoveFacesWithSmallWidthFace(*cutter, m_ThinnessTol, true);
          code != eKIBNoError) {
        VEL_LOG_ERROR_AT(kFunction, kSource, __LINE__, "[FAILUREOF:RemoveFacesWithSmallWidthFace(*poly, m_ThinnessTol)]");
        return code;
      }
      stopwatch.Stop();
      WriteRemoveTime("Remove2", stopwatch, "KIBReturnOnError(RemoveFacesWithSmallWidthFace(*poly, m_ThinnessTol))");
      if (!IsZonePairTooSmall(*cutter, m_AreaTol)) cutters.push_back(cutter);
    }

    // The pairing found both zones in m_ZonesById; find never inserts.
    const auto topEntry = m_ZonesById.find(topHit.m_ZoneId.m_UniqueId);
    const auto bottomEntry = m_ZonesById.find(bottomHit.m_ZoneId.m_UniqueId);
    if (topEntry == m_ZonesById.end() || bottomEntry == m_ZonesById.end() || !topEntry->second.GetPolyMesh() ||
        !bottomEntry->second.GetPolyMesh())
      continue;
    const VELIPolyMesh& topMesh = *topEntry->second.GetPolyMesh();
    const VELIPolyMesh& bottomMesh = *bottomEntry->second.GetPolyMesh();
    VEL_LOG_INFO("< hr > cutting mesh from zone :" << static_cast<std::uint32_t>(topHit.m_ZoneId.m_UniqueId) << " "
                                                   << static_cast<std::uint32_t>(bottomHit.m_ZoneId.m_UniqueId));

    CutterShrinkState shrink;
    std::size_t mark = cutters.size();
    bool header = true;
    int nbCutters = 0;
    while (!cutters.empty()) {
      if (++nbCutters > kMaxCuttersPerEntry) {
        VEL_LOG_WARNING_AT(kFunction, kSource, __LINE__,
                           "Too many cutters for zone " << topHit.m_ZoneId.m_UniqueId << " over zone "
                                                        << bottomHit.m_ZoneId.m_UniqueId << ": " << cutters.size()
                                                        << " cutters left uncut after " << kMaxCuttersPerEntry);
        break;
      }
      PolygonPtr cutter = cutters.front();
      cutters.pop_front();
      if (header) vel::log::WritePlain("<div style='border:solid grey 4px'>process face" + AddressText(cutter.get()) + "\n");
      rpl::SharedPtr<VELIPolyMesh> topCut, bottomCut;
      if (cutter->GetNbVertices() == 0 || !CutWith2DCutter(topMesh, bottomMesh, *cutter, topCut, bottomCut)) {
        VEL_LOG_WARNING_AT(kFunction, kSource, __LINE__, "Cannot make cutted zone");
      } else {
        const std::string baseName = std::to_string(runningNumber) + "_" + AddressText(cutter.get());
        ++runningNumber;
        CutPairCheck check;
        if (CheckCutPair(topCut, bottomCut, baseName, check)) {
          MakeZonePair(topCut, bottomCut, topHit, bottomHit, cutter, newPairs);
          shrink.Reset();
        } else {
          // The shrinkings of all tasks are serialised: they hold m_Mutex throughout.
          std::lock_guard<std::mutex> lock(m_Mutex);
          ShrinkInvalidCutter(*cutter, topMesh, bottomMesh, *topCut, *bottomCut, check, baseName, orientation,
                              shrink, cutters);
        }
      }
      if (cutters.size() < mark) {
        mark = cutters.size();
        vel::log::WritePlain("</div>\n");
        header = true;
      } else {
        header = false;
      }
    }
  }

  // The new pairs by the bottom zone they were cut from, each group in creation order.
  std::map<std::int32_t, std::vector<VELTORSupportZonePair*>> groupOfZone;
  for (VELTORSupportZonePair& pair : newPairs) groupOfZone[pair[1].GetParentZoneId().m_UniqueId].push_back(&pair);
  vel::log::WritePlain("GroupOfZone.size()" + std::to_string(groupOfZone.size()) + "\n");
  const VELPolyBodyFlipTrianglesOper flipper;
  for (const auto& [bottomId, pairs] : groupOfZone) {
    for (VELTORSupportZonePair* pair : pairs) {
      std::lock_guard<std::mutex> lock(m_Mutex);
      if (m_ResultOrientationConvention == eFlipBottomMeshes) {
        const rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
        body->MakeFace((*pair)[1].GetPolyMesh());
        flipper.Run(*body, 1);
      }
      m_ResultPairs.push_back(std::move(*pair));
    }
  }
  return eKIBNoError;
}

bool VELTORComputeSupportZoneImplQIN::CheckCutPair(const rpl::SharedPtr<VELIPolyMesh>& iTopCut,
                                                   const rpl::SharedPtr<VELIPolyMesh>& iBottomCut,
                                                   const std::string& iBaseName, CutPairCheck& oCheck) const {
  oCheck.m_TopCopy = CopyPolyMesh(*iTopCut);
  oCheck.m_BottomCopy = CopyPolyMesh(*iBottomCut);
  if (!oCheck.m_TopCopy || !oCheck.m_BottomCopy) return false;
  if (!CheckManifold(*oCheck.m_TopCopy, *oCheck.m_BottomCopy, iBaseName, oCheck.m_TopReport, oCheck.m_BottomReport))
    return false;
  if (m_LimitedCheck) return true;
  if (!CheckIsVelBodyReady(*oCheck.m_TopCopy, *oCheck.m_BottomCopy, iBaseName, oCheck.m_TopReport,
                           oCheck.m_BottomReport, GetCheckTolerance()))
    return false;
  return CheckIsMatchBorderAndVolume(*iTopCut, *iBottomCut, iBaseName, oCheck.m_VolumeReport, m_SupportVolumeTol,
                                     m_SupportVolumeMergeFace, GetCheckTolerance());
}

void VELTORComputeSupportZoneImplQIN::MakeZonePair(const rpl::SharedPtr<VELIPolyMesh>& iTopCut,
                                                   const rpl::SharedPtr<VELIPolyMesh>& iBottomCut,
                                                   const ExtendedZoneId_t& iTopHit, const ExtendedZoneId_t& iBottomHit,
                                                   std::shared_ptr<VELPolyPolygon2D> iCutter,
                                                   std::vector<VELTORSupportZonePair>& ioNewPairs) const {
  VELTORSupportZone top(iTopCut.Get(), VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Top, iTopHit.m_ZoneId.m_PartId));
  top.SetParentZoneId(iTopHit.m_ZoneId);
  VELTORSupportZone bottom(iBottomCut.Get(),
                           VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Bottom, iBottomHit.m_ZoneId.m_PartId));
  bottom.SetParentZoneId(iBottomHit.m_ZoneId);
  top.SetPolygonGenerator(iCutter);
  bottom.SetPolygonGenerator(iCutter);
  VEL_LOG_INFO("Make new zone :" << static_cast<std::uint32_t>(top.GetZoneId().m_UniqueId));
  VEL_LOG_INFO("Make new zone :" << static_cast<std::uint32_t>(bottom.GetZoneId().m_UniqueId));
  ioNewPairs.push_back({std::move(top), std::move(bottom)});
}

bool VELTORComputeSupportZoneImplQIN::ReduceIntersection(VELPolyPolygon2D& ioIntersection, double& ioOffset,
                                                         double& ioSag) {
  // Beyond half the diagonal of the polygon's box nothing of it can remain, so the loop stops
  // there and the cutter counts as vanished (an offset refused for every distance hung the task
  // here, with m_Mutex held).
  const double largestOffset = HalfDiagonal(ioIntersection);
  VELKIBTimeMeasure stopwatch;
  stopwatch.Start();
  bool accepted = false;
  while (!(accepted = ApplyOffset2D(ioIntersection, -ioOffset, ioSag))) {
    VEL_LOG_WARNING_AT(kFunction, kSource, __LINE__, "Offset " << ioOffset << "is refused");
    ioOffset += CutterShrinkState::kStep;
    ioSag = std::min(ioOffset / 2.0, CutterShrinkState::kMaxSag);
    if (ioOffset > largestOffset) break;
  }
  if (accepted) VEL_LOG_WARNING_AT(kFunction, kSource, __LINE__, "Offset " << ioOffset << "is accepted");
  stopwatch.Stop();
  vel::log::WritePerfoStepTime(
      "Reducing", stopwatch.GetWallTime(),
      "while (ApplyOffset2D(*intersection, -offset, sag) == false) { VELKIBWarningMSGMacro(\"Offset \" << offset << "
      "\"is refused\"); offset += 0.01; sag = std::min(offset / 2, 0.1); } VELKIBWarningMSGMacro(\"Offset \" << "
      "offset << \"is accepted\");");
  return accepted;
}

void VELTORComputeSupportZoneImplQIN::ShrinkInvalidCutter(const VELPolyPolygon2D& iCutter, const VELIPolyMesh& iTopMesh,
                                                          const VELIPolyMesh& iBottomMesh, const VELIPolyMesh& iTopCut,
                                                          const VELIPolyMesh& iBottomCut, const CutPairCheck& iCheck,
                                                          const std::string& iBaseName, int iOrientation,
                                                          CutterShrinkState& ioShrink,
                                                          std::deque<std::shared_ptr<VELPolyPolygon2D>>& ioCutters) const {
  VEL_LOG_WARNING_AT(kFunction, kSource, __LINE__, "Invalid zone !");
  VELPolyPolygon2D checkPoints;
  AddCheckPointsToPolygon(iCheck.m_TopReport, checkPoints, &iTopCut);
  AddCheckPointsToPolygon(iCheck.m_BottomReport, checkPoints, &iBottomCut);
  AddCheckPointsToPolygon(iCheck.m_VolumeReport, checkPoints, &iTopCut);
  DEBUGDUMPOVERLAY(iCutter, "Cutter" + iBaseName + ".txt");
  DEBUGDUMPOVERLAY(checkPoints, "CutterIssue" + iBaseName + ".txt");
  DUMPPOLY(iTopMesh, "TopMesh" + iBaseName + ".poly");
  DUMPPOLY(iTopCut, "TopCut" + iBaseName + ".poly");
  DUMPPOLY(iBottomMesh, "BotMesh" + iBaseName + ".poly");
  DUMPPOLY(iBottomCut, "BotCut" + iBaseName + ".poly");
  VELRPLOutput::GetOut().Flush();

  // The region both pieces cover seen from above, or the cutter itself when it cannot be made.
  VELPolyPolygon2D faceFromTop, faceFromBottom;
  faceFromTop.SetOrientation(iCutter.GetOrientation());
  faceFromBottom.SetOrientation(iCutter.GetOrientation());
  std::int64_t nbLoops = 0;
  BuildPolygon2DWithMeshLoops(*iCheck.m_TopCopy, true, faceFromTop, nbLoops, true, true);
  std::unique_ptr<VELPolyPolygon2D> intersection;
  if (BuildPolygon2DWithMeshLoops(*iCheck.m_BottomCopy, true, faceFromBottom, nbLoops, false, true) == eKIBNoError) {
    ApplyVELPolyPolygonOverlay2D(faceFromTop);
    ApplyVELPolyPolygonOverlay2D(faceFromBottom);
    DEBUGDUMPOVERLAY(faceFromTop, "FaceFromTop" + iBaseName + ".txt");
    DEBUGDUMPOVERLAY(faceFromBottom, "FaceFromBot" + iBaseName + ".txt");
    intersection = BuildintersectionPolygon(faceFromTop, faceFromBottom, true);
  }
  if (!intersection) intersection = CopyOfCutter(iCutter);
  DEBUGDUMPOVERLAY(*intersection, "CutterOffsetInter" + iBaseName + ".txt");
  VEL_LOG_WARNING_AT(kFunction, kSource, __LINE__, "Try to reduce the zone !");

  const bool accepted = ReduceIntersection(*intersection, ioShrink.m_Offset, ioShrink.m_Sag);
  int nbRequeued = 0;
  if (accepted) {
    ioShrink.Grow();
    // Each face goes to the front: the last face of the intersection is cut next.
    for (VELPolyFace2D* face : FacesOf(*intersection)) {
      PolygonPtr polygon = PolygonOfFaces({face}, iOrientation);
      if (IsZonePairTooSmall(*polygon, m_AreaTol)) continue;
      ioCutters.push_front(polygon);
      ++nbRequeued;
    }
  }
  if (nbRequeued == 0) {
    VEL_LOG_WARNING_AT(kFunction, kSource, __LINE__, "Zone disappear after offset !");
    ioShrink.Reset();
  } else {
    vel::log::WritePlain("<hr  style=\"width:80%\">\n");
  }
}
