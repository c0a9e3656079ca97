// The layer union: sweeps of a Z interval, their recursive union, and the merge with the
// interval's stored polygon.
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <string>

#include "VELTORSPowderBedLayerUnion.h"
#include "VELTORSPowderBedReportLines.h"
#include "VELTORSPowderBedStockSweepRegion.h"
#include "VELTORSPowderBedTrajectorySweeper.h"
#include "boolean2d/VELPolyRegionUnion2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"

namespace {

constexpr const char* kSweepTaskName = "VELTORSPowderBedStock::ComputeSweepsAndUnionInLayer::<lambda_1>::operator ()";
constexpr const char* kUnionName = "VELTORSPowderBedStock::ComputeSweepsAndUnionInLayer::<lambda_2>::operator ()";
/// Depth at which the recursive union stops splitting and folds what is left. A box halves at
/// every level, so 256 levels reach below any double's resolution: the limit is a guard only.
constexpr int kMaxUnionDepth = 256;
/// Fewest regions for which the two halves of a reduction level run at the same time: below it
/// a half is a few unions of small regions (tens of microseconds), less than a task costs to
/// hand over. On the layer benchmark (bench_stock, 10^3 and 10^4 segments) 16, 64 and 256 gave
/// times within its noise.
constexpr std::size_t kParallelReductionGrain = 64;

using Region2D = VELTORSPowderBedLayerUnion::Region2D;

using vel::stock::AppendLoop;

// Reverses every loop (outer loops clockwise, holes counter-clockwise).
void ReverseLoops(VELPolyPolygon2D& ioPolygon) {
  for (VELPolyLoopIter2D loops(ioPolygon); VELPolyLoop2D* loop = loops.Current(); loops.Next()) ioPolygon.ReverseLoop(loop);
}

// The region with every point rounded to the nearest multiple of iGrid (a power of two, so the
// rounded coordinates are exact doubles).
Region2D SnappedRegion(const Region2D& iRegion, double iGrid) {
  Region2D snapped = iRegion;
  for (VELMathPoint2D& p : snapped.m_Points) {
    p.x = std::nearbyint(p.x / iGrid) * iGrid;
    p.y = std::nearbyint(p.y / iGrid) * iGrid;
  }
  return snapped;
}

VELMathBox2D ComputeRegionBox(const Region2D& iRegion) {
  VELMathBox2D box;
  for (const VELMathPoint2D& p : iRegion.m_Points) box.AddInside(p);
  return box;
}

/// Relative margin of the inside test of FillHolesCoveredBySweeps: the squared distance of a few
/// double operations is within a relative 1e-15 of its exact value, far below it.
constexpr double kInsideMargin = 1e-9;

/// True when iPoint certainly lies inside the sweep of iSegment (see FillHolesCoveredBySweeps).
bool IsCertainlyInsideSweep(const VELTORSPowderBedLayerUnion::SweptSegment& iSegment, const VELMathPoint2D& iPoint) {
  const double dx = iSegment.m_B.x - iSegment.m_A.x, dy = iSegment.m_B.y - iSegment.m_A.y;
  const double length2 = dx * dx + dy * dy;
  double u = length2 > 0.0 ? ((iPoint.x - iSegment.m_A.x) * dx + (iPoint.y - iSegment.m_A.y) * dy) / length2 : 0.0;
  u = std::clamp(u, 0.0, 1.0);
  // Any u in [0, 1] gives a point of the segment, so a wrongly rounded u only overestimates the
  // distance: the answer stays on the safe side.
  const double ex = iSegment.m_A.x + u * dx - iPoint.x, ey = iSegment.m_A.y + u * dy - iPoint.y;
  return ex * ex + ey * ey < iSegment.m_Radius * iSegment.m_Radius * (1.0 - kInsideMargin);
}

/// True when the loop's mean width (twice its area over its perimeter) is below iWidth. A
/// measure against a tolerance, not a predicate: a loop near the limit may go either way, and
/// either way the region stays valid (a hole without a face inside is filled or kept).
bool IsThinnerThan(const Region2D& iRegion, const std::vector<int>& iLoop, double iWidth) {
  if (iLoop.empty()) return false;
  // Coordinates taken from the loop's first point, so that the area of a slit far from the
  // origin is not lost to cancellation.
  const VELMathPoint2D& origin = iRegion.m_Points[static_cast<std::size_t>(iLoop.front())];
  double twiceArea = 0.0, perimeter = 0.0;
  for (std::size_t k = 0; k < iLoop.size(); ++k) {
    const VELMathPoint2D& a = iRegion.m_Points[static_cast<std::size_t>(iLoop[k])];
    const VELMathPoint2D& b = iRegion.m_Points[static_cast<std::size_t>(iLoop[(k + 1) % iLoop.size()])];
    twiceArea += (a.x - origin.x) * (b.y - origin.y) - (a.y - origin.y) * (b.x - origin.x);
    perimeter += std::hypot(b.x - a.x, b.y - a.y);
  }
  return std::abs(twiceArea) < iWidth * perimeter;
}

}  // namespace

int VELTORSPowderBedLayerUnion::FillHolesCoveredBySweeps(Region2D& ioRegion, const std::vector<SweptSegment>& iSegments) {
  std::vector<VELMathBox2D> sweepBoxes;
  sweepBoxes.reserve(iSegments.size());
  for (const SweptSegment& segment : iSegments) {
    VELMathBox2D box;
    box.AddInside(segment.m_A);
    box.AddInside(segment.m_B);
    box.Inflate(segment.m_Radius);
    sweepBoxes.push_back(box);
  }
  std::vector<VELMathBox2D> outerBoxes;
  outerBoxes.reserve(ioRegion.m_Faces.size());
  for (const std::vector<std::vector<int>>& face : ioRegion.m_Faces) {
    VELMathBox2D box;
    if (!face.empty())
      for (int index : face.front()) box.AddInside(ioRegion.m_Points[static_cast<std::size_t>(index)]);
    outerBoxes.push_back(box);
  }
  auto loopBox = [&](const std::vector<int>& iLoop) {
    VELMathBox2D box;
    for (int index : iLoop) box.AddInside(ioRegion.m_Points[static_cast<std::size_t>(index)]);
    return box;
  };
  auto contains = [](const VELMathBox2D& iOuter, const VELMathBox2D& iInner) {
    return iOuter.IsInside(iInner.GetLow()) && iOuter.IsInside(iInner.GetHigh());
  };
  int filled = 0;
  for (std::size_t f = 0; f < ioRegion.m_Faces.size(); ++f) {
    std::vector<std::vector<int>>& face = ioRegion.m_Faces[f];
    for (std::size_t l = face.size(); l-- > 1;) {
      const std::vector<int>& hole = face[l];
      const VELMathBox2D box = loopBox(hole);
      bool holdsFace = false;
      for (std::size_t g = 0; g < outerBoxes.size() && !holdsFace; ++g) holdsFace = g != f && contains(box, outerBoxes[g]);
      if (holdsFace) continue;
      bool covered = IsThinnerThan(ioRegion, hole, kThinHoleWidth);
      for (std::size_t s = 0; s < iSegments.size() && !covered; ++s) {
        if (!contains(sweepBoxes[s], box)) continue;
        covered = std::all_of(hole.begin(), hole.end(), [&](int index) {
          return IsCertainlyInsideSweep(iSegments[s], ioRegion.m_Points[static_cast<std::size_t>(index)]);
        });
      }
      if (!covered) continue;
      face.erase(face.begin() + static_cast<std::ptrdiff_t>(l));
      ++filled;
    }
  }
  return filled;
}

VELTORSPowderBedLayerUnion::Region2D VELTORSPowderBedLayerUnion::BuildRegion(const VELPolyPolygon2D& iPolygon) {
  Region2D region;
  for (VELPolyFaceIter2D faces(iPolygon, 0); VELPolyFace2D* face = faces.Current(); faces.Next()) {
    std::vector<std::vector<int>> loops;
    for (VELPolyLoop2D* loop = face->GetFirstLoop(); loop; loop = loop->GetNextLoopOfFace())
      AppendLoop(VELPolyPolygonTools2D::GetLoopPoints(loop), loops, region);
    if (!loops.empty()) region.m_Faces.push_back(std::move(loops));
  }
  return region;
}

VELTORSPowderBedLayerUnion::PolygonOwner VELTORSPowderBedLayerUnion::BuildPolygon(const Region2D& iRegion) {
  auto polygon = std::make_unique<VELPolyPolygon2D>();
  const int nbPoints = static_cast<int>(iRegion.m_Points.size());
  polygon->Reserve(nbPoints, nbPoints);
  std::vector<VELPolyVertex2D*> vertices(iRegion.m_Points.size(), nullptr);
  for (std::size_t v = 0; v < vertices.size(); ++v)
    if (FAILED(polygon->AddVertex(iRegion.m_Points[v], vertices[v]))) return nullptr;
  std::vector<VELPolyVertex2D*> loopVertices;
  for (const auto& face : iRegion.m_Faces) {
    VELPolyFace2D* polygonFace = nullptr;
    for (const std::vector<int>& loop : face) {
      loopVertices.clear();
      for (int v : loop) loopVertices.push_back(vertices[static_cast<std::size_t>(v)]);
      VELPolyLoop2D* polygonLoop = nullptr;
      if (FAILED(polygon->AddLoop(loopVertices, polygonLoop))) return nullptr;
      const HRESULT added =
          polygonFace ? polygon->FaceAddLoop(polygonFace, polygonLoop) : polygon->AddFace(polygonLoop, polygonFace);
      if (FAILED(added)) return nullptr;
    }
  }
  polygon->SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  return polygon;
}

VELKIBErrorTypes VELTORSPowderBedLayerUnion::UniteRegions(RegionOwner& ioA, RegionOwner& ioB,
                                                         std::atomic<int>& ioCounter) {
  if (!ioA) {
    ioA = std::move(ioB);
    return eKIBNoError;
  }
  if (!ioB) return eKIBNoError;
  // The 2D Boolean's region-level integer union: no observer listens to these unions and no
  // vertex map is asked, so the exact arrangement is not needed. Sweeps of neighbouring hatches
  // touch along nearly collinear arcs whose crossings the Boolean may fail to round; the union
  // is then tried again with both operands on ever coarser grids, all far below any laser sag.
  auto united = std::make_unique<Region2D>();
  vel::boolean2d::RegionCode code = vel::boolean2d::UniteRegions2D(*ioA, *ioB, *united);
  for (std::size_t g = 0; code == vel::boolean2d::eRegionFailed && g < std::size(kUnionRetryGrids); ++g) {
    const Region2D a = SnappedRegion(*ioA, kUnionRetryGrids[g]), b = SnappedRegion(*ioB, kUnionRetryGrids[g]);
    code = vel::boolean2d::UniteRegions2D(a, b, *united);
  }
  if (code != vel::boolean2d::eRegionOk) {
    VEL_LOG_ERROR_AT(kUnionName, __FILE__, __LINE__,
                     "vel::boolean2d::UniteRegions2D" << " (code " << static_cast<int>(code) << ", "
                                                      << ioA->m_Points.size() + ioB->m_Points.size() << " points)");
    return eKIBGeometryFailed;
  }
  ioA = std::move(united);
  ioB.reset();
  ioCounter.fetch_add(1, std::memory_order_relaxed);
  return eKIBNoError;
}

VELKIBErrorTypes VELTORSPowderBedLayerUnion::UnitePolygons(PolygonOwner& ioA, PolygonOwner& ioB,
                                                          std::atomic<int>& ioCounter) {
  if (!ioA) {
    ioA = std::move(ioB);
    return eKIBNoError;
  }
  if (!ioB) return eKIBNoError;
  RegionOwner a = std::make_unique<Region2D>(BuildRegion(*ioA));
  RegionOwner b = std::make_unique<Region2D>(BuildRegion(*ioB));
  std::atomic<int> counter{0};
  if (const VELKIBErrorTypes code = UniteRegions(a, b, counter); code != eKIBNoError) return code;
  PolygonOwner united = BuildPolygon(*a);
  if (!united) {
    VEL_LOG_ERROR_AT(kUnionName, __FILE__, __LINE__, "VELPolyBooleanOper2D::Run" << " (result polygon not built)");
    return eKIBGeometryFailed;
  }
  if (ioA->GetOrientation() == VELPolyPolygon2D::eClockwise) {
    ReverseLoops(*united);
    united->SetOrientation(VELPolyPolygon2D::eClockwise);
  }
  ioA = std::move(united);
  ioB.reset();
  ioCounter.fetch_add(1, std::memory_order_relaxed);
  return eKIBNoError;
}

int VELTORSPowderBedLayerUnion::fUnionReduction(double iXMin, double iXMax, double iYMin, double iYMax,
                                                std::vector<RegionOwner>& ioPolygons, std::vector<VELMathBox2D>& ioBoxes,
                                                RegionOwner& oResult, int iDepth, bool iFlag, const UnionFunction& iUnion) {
  oResult.reset();
  const std::size_t n = ioPolygons.size();
  if (n == 0) return 1;
  if (n == 1) {
    oResult = std::move(ioPolygons[0]);
    return oResult ? 0 : 1;
  }
  auto fold = [&](std::vector<RegionOwner>& ioList, RegionOwner& oFolded) -> int {
    oFolded.reset();
    for (RegionOwner& polygon : ioList)
      if (const int code = iUnion(oFolded, polygon); code != eKIBNoError) return code;
    return oFolded ? 0 : 1;
  };
  if (iDepth >= kMaxUnionDepth) {
    vel::stock::WritePlainLine("Max Level of Recursion still ", n, " to  union !");
    return fold(ioPolygons, oResult);
  }

  const double cx = 0.5 * (iXMin + iXMax), cy = 0.5 * (iYMin + iYMax);
  enum Side { eLow = 0, eHigh = 1, eCross = 2 };
  std::vector<std::uint8_t> sideX(n), sideY(n);
  std::size_t crossX = 0, crossY = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const VELMathPoint2D& low = ioBoxes[i].GetLow();
    const VELMathPoint2D& high = ioBoxes[i].GetHigh();
    sideX[i] = low.x > cx ? eHigh : (cx > high.x ? eLow : eCross);
    sideY[i] = low.y > cy ? eHigh : (cy > high.y ? eLow : eCross);
    crossX += sideX[i] == eCross;
    crossY += sideY[i] == eCross;
  }
  // Split along the axis that fewer boxes cross (along X on a tie).
  const bool alongY = crossX > crossY;
  const std::vector<std::uint8_t>& side = alongY ? sideY : sideX;
  std::vector<RegionOwner> lists[3];
  std::vector<VELMathBox2D> boxes[3];
  for (std::size_t i = 0; i < n; ++i) {
    lists[side[i]].push_back(std::move(ioPolygons[i]));
    boxes[side[i]].push_back(ioBoxes[i]);
  }
  ioPolygons.clear();

  RegionOwner halves[2];
  int codes[2] = {0, 0};
  auto reduceHalf = [&](int iHalf) {
    if (lists[iHalf].empty()) return;
    const double xMin = alongY ? iXMin : (iHalf == eLow ? iXMin : cx);
    const double xMax = alongY ? iXMax : (iHalf == eLow ? cx : iXMax);
    const double yMin = alongY ? (iHalf == eLow ? iYMin : cy) : iYMin;
    const double yMax = alongY ? (iHalf == eLow ? cy : iYMax) : iYMax;
    codes[iHalf] = fUnionReduction(xMin, xMax, yMin, yMax, lists[iHalf], boxes[iHalf], halves[iHalf], iDepth + 1,
                                   iFlag, iUnion);
  };
  if (iFlag && !lists[eLow].empty() && !lists[eHigh].empty() && n >= kParallelReductionGrain) {
    // Each half reads and writes only its own list, boxes, result and code slot; the union
    // function is safe on distinct operands. An exception of a half becomes its code.
    auto guardedHalf = [&](int iHalf) {
      try {
        reduceHalf(iHalf);
      } catch (...) {
        codes[iHalf] = eKIBGeometryFailed;
      }
    };
    tbb::parallel_invoke([&] { guardedHalf(eLow); }, [&] { guardedHalf(eHigh); });
    if (codes[eLow] != 0) return codes[eLow];
    if (codes[eHigh] != 0) return codes[eHigh];
  } else {
    for (int half = 0; half < 2; ++half) {
      reduceHalf(half);
      if (codes[half] != 0) return codes[half];
    }
  }
  RegionOwner rest;
  if (!lists[eCross].empty())
    if (const int code = fold(lists[eCross], rest); code != 0) return code;
  if (const int code = iUnion(halves[0], halves[1]); code != eKIBNoError) return code;
  if (const int code = iUnion(halves[0], rest); code != eKIBNoError) return code;
  oResult = std::move(halves[0]);
  return oResult ? 0 : 1;
}

VELKIBErrorTypes VELTORSPowderBedLayerUnion::SweepAndUniteLayer(const VELKIBMoveToolSettings& iSettings,
                                                                VELTORSPowderBedLayerStore& ioStore, int iZ,
                                                                const VELTORSPowderBedComputationList& iComputations) const {
  if (iZ < 0 || static_cast<std::size_t>(iZ) >= ioStore.size()) {
    VEL_LOG_ERROR("Z interval " << iZ << " is not one of the stock's " << ioStore.size() << " Z intervals");
    return eKIBNullObject;
  }
  VELTORSPowderBedLayerRecord& record = ioStore[static_cast<std::size_t>(iZ)];

  // 1. The computation list; each trajectory held by one reference for the call.
  struct Sweep {
    const VELTORPBLaserTool* m_Tool;
    rpl::SharedPtr<VELTORPowderBedTrajectory> m_Trajectory;
  };
  std::vector<Sweep> sweeps;
  try {
    sweeps.reserve(iComputations.size());
    for (const VELTORSPowderBedComputation& computation : iComputations) {
      VELTORPowderBedTrajectory* trajectory = computation.m_Trajectory;
      if (!computation.m_Tool || !trajectory) continue;
      if (trajectory->GetType() == VELTORPowderBedTrajectory::eContour) {
        sweeps.push_back({computation.m_Tool, rpl::SharedPtr<VELTORPowderBedTrajectory>(trajectory)});
      } else if (trajectory->GetType() == VELTORPowderBedTrajectory::eHatch) {
        const std::vector<VELMathPoint2D>& points = trajectory->GetPoints();
        if (points.size() % 2 != 0)
          VEL_LOG_WARNING("hatch trajectory of layer " << trajectory->GetLayerID() << " has " << points.size()
                                                       << " points; its unpaired last point is ignored");
        for (std::size_t k = 0; k + 1 < points.size(); k += 2)
          sweeps.push_back({computation.m_Tool, rpl::MakeShared<VELTORPowderBedTrajectory>(
                                                    trajectory->GetPlane(), VELTORPowderBedTrajectory::eContour,
                                                    std::vector<VELMathPoint2D>{points[k], points[k + 1]},
                                                    trajectory->GetLayerID())});
      }
    }
  } catch (const std::exception& exception) {
    VEL_LOG_ERROR("exception while listing the sweeps of Z interval " << iZ << " : " << exception.what());
    VEL_LOG_ERROR("fComputeSweep");
    return eKIBGeometryFailed;
  }

  // 2. The sweeps, each into its own slot.
  const std::size_t n = sweeps.size();
  std::vector<RegionOwner> regions(n);
  std::vector<int> codes(n, eKIBNoError);
  std::vector<std::string> exceptions(n);
  std::atomic<int> error{eKIBNoError};
  const VELTORSPowderBedTrajectorySweeper sweeper(iSettings);
  auto sweepOne = [&](std::size_t i) {
    if (error.load(std::memory_order_relaxed) != eKIBNoError) return;
    int code = eKIBNoError;
    try {
      auto region = std::make_unique<Region2D>();
      code = sweeper.SweepToRegion(*sweeps[i].m_Trajectory, sweeps[i].m_Tool, *region);
      if (code == eKIBNoError) regions[i] = std::move(region);
    } catch (const std::exception& exception) {
      exceptions[i] = exception.what();
      code = eKIBGeometryFailed;
    } catch (...) {
      exceptions[i] = "unknown exception";
      code = eKIBGeometryFailed;
    }
    if (code != eKIBNoError) {
      regions[i].reset();
      codes[i] = code;
      int expected = eKIBNoError;
      error.compare_exchange_strong(expected, code, std::memory_order_relaxed);
    }
  };
  if (m_Parameters.m_ParallelSweeps && n > 0) {
    tbb::task_group_context context;
    // Reads the sweeper (const), iSettings and sweeps[i]; writes only regions[i], codes[i] and
    // exceptions[i] for i in r, and the atomic error.
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n),
        [&](const tbb::blocked_range<std::size_t>& r) {
          for (std::size_t i = r.begin(); i != r.end(); ++i) sweepOne(i);
        },
        tbb::auto_partitioner(), context);
  } else {
    for (std::size_t i = 0; i < n; ++i) sweepOne(i);
  }
  // 3. The pieces of the trajectories as the laser truly sweeps them, for the holes their
  //    chords leave; then the split hatch pieces go, and the references taken above are dropped.
  std::vector<SweptSegment> segments;
  for (const Sweep& sweep : sweeps) {
    const std::vector<VELMathPoint2D>& points = sweep.m_Trajectory->GetPoints();
    const VELMathPoint& origin = sweep.m_Trajectory->GetPlaneOrigin();
    const double radius = sweep.m_Tool->GetRadius();
    if (!(radius > 0.0) || !std::isfinite(radius)) continue;
    for (std::size_t k = 0; k < points.size(); ++k) {
      const VELMathPoint2D a(origin.x + points[k].x, origin.y + points[k].y);
      const VELMathPoint2D b = k + 1 < points.size() ? VELMathPoint2D(origin.x + points[k + 1].x, origin.y + points[k + 1].y) : a;
      if (k + 1 < points.size() || points.size() == 1) segments.push_back({a, b, radius});
    }
  }
  sweeps.clear();

  // 4. A failed sweep: reported in index order, the record unchanged.
  for (std::size_t i = 0; i < n; ++i) {
    if (codes[i] == eKIBNoError) continue;
    if (!exceptions[i].empty())
      VEL_LOG_ERROR_AT(kSweepTaskName, __FILE__, __LINE__, "exception in sweep " << i << " : " << exceptions[i]);
    VEL_LOG_ERROR_AT(kSweepTaskName, __FILE__, __LINE__, kSweepTaskName << " (sweep " << i << " code " << codes[i] << ")");
    VEL_LOG_ERROR("fComputeSweep");
    return static_cast<VELKIBErrorTypes>(codes[i]);
  }

  // 5 to 9. Boxes, recursive union of the new sweeps, merge with the stored polygon. The
  // stored polygon is only read until the new union replaces it, so any failure leaves it.
  std::atomic<int> nbUnions{0};
  const UnionFunction unite = [&nbUnions](RegionOwner& ioA, RegionOwner& ioB) {
    return UniteRegions(ioA, ioB, nbUnions);
  };
  int code = eKIBNoError;
  std::string exceptionText;
  try {
    std::vector<VELMathBox2D> boxes(n);
    auto boxOne = [&](std::size_t i) { boxes[i] = ComputeRegionBox(*regions[i]); };
    if (m_Parameters.m_ParallelBoxes && n > 0) {
      // Reads regions[i] (const); writes only boxes[i] for i in r.
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) boxOne(i);
      });
    } else {
      for (std::size_t i = 0; i < n; ++i) boxOne(i);
    }
    // Sweeps without a loop add nothing and have no box: left out, the others keep their order.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (boxes[i].IsEmpty()) continue;
      regions[kept] = std::move(regions[i]);
      boxes[kept] = boxes[i];
      ++kept;
    }
    regions.resize(kept);
    boxes.resize(kept);
    double xMin = std::numeric_limits<double>::max(), yMin = std::numeric_limits<double>::max();
    double xMax = -std::numeric_limits<double>::max(), yMax = -std::numeric_limits<double>::max();
    for (const VELMathBox2D& box : boxes) {
      xMin = std::min(xMin, box.GetLow().x);
      yMin = std::min(yMin, box.GetLow().y);
      xMax = std::max(xMax, box.GetHigh().x);
      yMax = std::max(yMax, box.GetHigh().y);
    }
    RegionOwner united;
    const int reduction = fUnionReduction(xMin, xMax, yMin, yMax, regions, boxes, united, 0,
                                          m_Parameters.m_ParallelBoxes != 0, unite);
    if (reduction > 1) code = reduction;  // 1: no new region, nothing to merge
    if (code == eKIBNoError && united) {
      if (record.m_UnionPolygon) {
        RegionOwner stored = std::make_unique<Region2D>(BuildRegion(*record.m_UnionPolygon));
        code = unite(united, stored);
      }
      if (code == eKIBNoError) {
        FillHolesCoveredBySweeps(*united, segments);
        PolygonOwner polygon = BuildPolygon(*united);
        if (!polygon) {
          VEL_LOG_ERROR_AT(kUnionName, __FILE__, __LINE__, "VELPolyBooleanOper2D::Run" << " (result polygon not built)");
          code = eKIBGeometryFailed;
        } else {
          record.m_UnionPolygon = std::move(polygon);
          record.m_Box.SetEmpty();
          Poly::ComputeBoundingBox(*record.m_UnionPolygon, record.m_Box);
        }
      }
    }
  } catch (const std::exception& exception) {
    exceptionText = exception.what();
    code = eKIBGeometryFailed;
  } catch (...) {
    exceptionText = "unknown exception";
    code = eKIBGeometryFailed;
  }

  vel::stock::WritePlainLine("ZLayer #", static_cast<unsigned int>(iZ), " : Nb boolean union already done : ", nbUnions.load());
  if (code != eKIBNoError) {
    if (!exceptionText.empty()) VEL_LOG_ERROR("exception in the union of Z interval " << iZ << " : " << exceptionText);
    VEL_LOG_ERROR("fUnionReduction");
    return static_cast<VELKIBErrorTypes>(code);
  }
  return eKIBNoError;
}

VELKIBErrorTypes VELTORSPowderBedLayerUnion::SweepAndUniteIntervals(const VELKIBMoveToolSettings& iSettings,
                                                                    VELTORSPowderBedLayerStore& ioStore,
                                                                    const VELTORSPowderBedWorkMap& iWork) const {
  std::vector<const VELTORSPowderBedWorkMap::value_type*> entries;
  entries.reserve(iWork.size());
  for (const auto& entry : iWork) entries.push_back(&entry);
  std::vector<int> codes(entries.size(), eKIBNoError);
  std::atomic<int> error{eKIBNoError};
  auto runOne = [&](std::size_t i) {
    if (error.load(std::memory_order_relaxed) != eKIBNoError) return;
    try {
      codes[i] = SweepAndUniteLayer(iSettings, ioStore, entries[i]->first, entries[i]->second);
    } catch (...) {
      codes[i] = eKIBGeometryFailed;  // nothing leaves a task; the layer step catches all it can
    }
    int expected = eKIBNoError;
    if (codes[i] != eKIBNoError) error.compare_exchange_strong(expected, codes[i], std::memory_order_relaxed);
  };
  if (m_Parameters.m_ParallelZIntervals && !entries.empty()) {
    tbb::task_group_context context;
    // Each entry names a distinct Z interval: task i writes only record entries[i]->first (inside
    // SweepAndUniteLayer) and codes[i], and the atomic error.
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, entries.size(), 1),
        [&](const tbb::blocked_range<std::size_t>& r) {
          for (std::size_t i = r.begin(); i != r.end(); ++i) runOne(i);
        },
        tbb::auto_partitioner(), context);
  } else {
    for (std::size_t i = 0; i < entries.size(); ++i) runOne(i);
  }
  for (int code : codes)
    if (code != eKIBNoError) return static_cast<VELKIBErrorTypes>(code);
  return eKIBNoError;
}
