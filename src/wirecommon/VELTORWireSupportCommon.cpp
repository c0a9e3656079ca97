// Face polygons of the wire supports: the band of a face, wires cut at abscissas, the
// triangulation with its anchor-driven flips, polygon list copies, and the partition sizes.
#include "VELTORWireSupportCommon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "stream/VELLogLines.h"
#include "triangulate2d/VELPolyTriangulateOper2D.h"

namespace VELTORWireSupportCommon {

namespace {

constexpr char kSourceName[] = "VELTORWireSupportCommon";
/// CutPolylineAtAbscissas moves the ends of the wire outward by this, so that abscissas at the
/// wire's ends fall inside it.
constexpr double kEndStretch = 10.0;

void LogError(std::string_view iMessage, std::string_view iFunction, int iLine) {
  vel::log::WriteErrorAt(iMessage, iFunction, kSourceName, iLine);
}

}  // namespace

// Joins the two wires into one closed loop: the second wire in its own order, then the first one
// backwards, so the loop goes out along one and returns along the other. The offsets move y only.
// Both wires need at least two points; otherwise the polygon is left untouched. The optional lists
// receive the new vertices in each wire's own order, extension vertices included.
VELKIBErrorTypes AddFaceToPolygon(VELPolyPolygon2D& PolygonContainer, const std::vector<VELMathPoint2D>& iFirstWire,
                                  const std::vector<VELMathPoint2D>& iSecondWire,
                                  std::vector<VELPolyVertex2D*>* oFirstVertices,
                                  std::vector<VELPolyVertex2D*>* oSecondVertices, double iOffsetFirst,
                                  double iOffsetSecond, double iExtension) {
  constexpr char kFunction[] = "VELTORWireSupportCommon::AddFaceToPolygon";
  if (iFirstWire.size() < 2 || iSecondWire.size() < 2) {
    LogError("Error in AddFaceToPolygon", kFunction, __LINE__);
    return eKIBTooFewPoints;
  }
  std::vector<VELMathPoint2D> A, B;
  for (const VELMathPoint2D& p : iSecondWire) A.emplace_back(p.x, p.y + iOffsetSecond);
  for (auto it = iFirstWire.rbegin(); it != iFirstWire.rend(); ++it) B.emplace_back(it->x, it->y + iOffsetFirst);
  // The extension assumes wires running towards greater x. B is already reversed, so its front is
  // the high-x end and gets the plus sign. With an extension of 2, a second wire from x = 0 to x =
  // 10 gains points at -2 and 12.
  if (iExtension > 0.0) {
    A.insert(A.begin(), VELMathPoint2D(A.front().x - iExtension, A.front().y));
    A.emplace_back(A.back().x + iExtension, A.back().y);
    B.insert(B.begin(), VELMathPoint2D(B.front().x + iExtension, B.front().y));
    B.emplace_back(B.back().x - iExtension, B.back().y);
  }
  std::vector<VELPolyVertex2D*> AllVertices;
  const auto addVertices = [&](const std::vector<VELMathPoint2D>& iPoints, std::vector<VELPolyVertex2D*>* oList) {
    for (const VELMathPoint2D& p : iPoints) {
      VELPolyVertex2D* AVertex = nullptr;
      if (FAILED(PolygonContainer.AddVertex(p, AVertex)) || !AVertex) {
        LogError("[FAILUREOF:PolygonContainer.AddVertex(p, AVertex)]",
                 "VELTORWireSupportCommon::AddFaceToPolygon::AddVertex", __LINE__);
        continue;
      }
      AllVertices.push_back(AVertex);
      if (oList) oList->push_back(AVertex);
    }
  };
  addVertices(A, oSecondVertices);
  addVertices(B, oFirstVertices);
  // The vertices were added along the reversed wire, so the list is turned back. This reverses the
  // whole list, so it has to come in empty.
  if (oFirstVertices) std::reverse(oFirstVertices->begin(), oFirstVertices->end());

  VELPolyFace2D* NewFace = nullptr;
  if (FAILED(PolygonContainer.AddFace(AllVertices, NewFace)) || !NewFace) {
    LogError("[FAILUREOF:PolygonContainer.AddFace(AllVertices, NewFace)]", kFunction, __LINE__);
    return eKIBHostFailure;
  }
  // With y upwards, the loop is counterclockwise by itself only when the second wire lies below
  // the first.
  PolygonContainer.SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  return eKIBNoError;
}

// Returns the stretched wire with a point interpolated at each abscissa that falls inside a
// segment. The x of the wire must not decrease. A wire (0,0), (10,0) cut at 4 becomes (-10,0),
// (4,0), (20,0), as the returned ends keep the stretch. A wire of fewer than two points comes back
// unchanged.
std::vector<VELMathPoint2D> CutPolylineAtAbscissas(const std::vector<VELMathPoint2D>& iWire,
                                                   std::vector<double> iAbscissas) {
  if (iWire.size() < 2) return iWire;
  std::vector<VELMathPoint2D> P = iWire;
  const size_t last = P.size() - 1;
  // The walk below only moves forward along the wire, so the abscissas must ascend.
  std::sort(iAbscissas.begin(), iAbscissas.end());
  P.front().x -= kEndStretch;
  P.back().x += kEndStretch;

  std::vector<VELMathPoint2D> result{P[0]};
  size_t k = 0;
  for (const double x : iAbscissas) {
    // Passes every wire point up to x and copies it to the result. Because of the >=, an abscissa
    // equal to a wire point makes that point S, and the strict test below then adds no second
    // copy.
    while (x >= P[k + 1].x) {
      ++k;
      result.push_back(P[k]);
      // Must come before the loop test reads P[k + 1], which does not exist once k is the last
      // index. All points are in the result by then.
      if (k == last) return result;
    }
    const VELMathPoint2D& S = P[k];
    const VELMathPoint2D& E = P[k + 1];
    const double dx = E.x - S.x;
    if (x > S.x && dx != 0.0) {
      const double t = (x - S.x) / dx;
      result.emplace_back(S.x + (E.x - S.x) * t, S.y + (E.y - S.y) * t);
    }
  }
  // Points up to P[k] are already in the result; only the rest of the wire is missing.
  result.insert(result.end(), P.begin() + static_cast<std::ptrdiff_t>(k + 1), P.end());
  return result;
}

// Hands the value stored for iSource over to iCopy, replacing any value iCopy had. A source
// without an entry changes nothing.
void WireTriangulationTool::MyLocalUpdater::Map(VELPolyVertex2D* iSource, VELPolyVertex2D* iCopy) {
  if (!_Map) return;
  const auto found = _Map->find(iSource);
  if (found == _Map->end()) return;
  // Read before the erase, which invalidates the iterator.
  const double value = found->second;
  _Map->erase(found);
  (*_Map)[iCopy] = value;
}

// Judges the bar V1-V2 between triangles V1 V2 V3 and V1 V2 V4. The cases below use 1 for flipping
// the bar, 0 for keeping it and -1 for no opinion, which is also the answer to a null argument.
int WireTriangulationTool::ExternalFlipBar(void* iContext, const VELPolyVertex2D* V1, const VELPolyVertex2D* V2,
                                           const VELPolyVertex2D* V3, const VELPolyVertex2D* V4) {
  const auto* context = static_cast<const FlipBarContext*>(iContext);
  if (!context || !V1 || !V2 || !V3 || !V4) return -1;
  const auto count = [](const AnchorHeightMap* iMap, const VELPolyVertex2D* a, const VELPolyVertex2D* b,
                        const VELPolyVertex2D* c) {
    // A null map counts as having no anchors, so no triangle can reach 3 in it.
    if (!iMap) return 0;
    return static_cast<int>(iMap->count(a) + iMap->count(b) + iMap->count(c));
  };
  const int t3 = count(context->_TopZs, V1, V2, V3), t4 = count(context->_TopZs, V1, V2, V4);
  const int b3 = count(context->_BotZs, V1, V2, V3), b4 = count(context->_BotZs, V1, V2, V4);
  const auto colinear = [&](const VELPolyVertex2D* a, const VELPolyVertex2D* b, const VELPolyVertex2D* c) {
    const auto lift = [](const VELPolyVertex2D* v) {
      return VELMathPoint(v->GetPosition().x, v->GetPosition().y, 0.0);
    };
    return context->_Arithmetic.AreColinear(lift(a), lift(b), lift(c));
  };
  // A flip would replace the two triangles by V1 V4 V3 and V2 V4 V3, so it is refused when either
  // would be flat.
  const auto crossDecision = [&] {
    if (colinear(V1, V4, V3)) return 0;
    return colinear(V2, V4, V3) ? 0 : 1;
  };
  // A triangle belongs to a map when all three corners have an entry; the heights are not read.
  // For example, b3 = 3 with b4 = 2 is a mixed pair, which goes to crossDecision unless both
  // triangles are in the top map.
  const bool bottom3 = b3 == 3, bottom4 = b4 == 3, top3 = t3 == 3, top4 = t4 == 3;
  if (bottom3 && bottom4) return -1;
  if (!bottom3 && !bottom4) {
    if (top3 && top4) return -1;
    // Without anchored triangles, the bar is flipped only to get rid of a flat triangle.
    if (!top3 && !top4) return (colinear(V1, V2, V3) || colinear(V1, V2, V4)) ? 1 : 0;
    return crossDecision();
  }
  if (top3 && top4) return -1;
  return crossDecision();
}

// Triangulates the polygon in place, with ExternalFlipBar consulted on bar flips. Either map may
// be null.
VELKIBErrorTypes WireTriangulationTool::CallTriangulation(VELPolyPolygon2D* PolygonToTriangulate,
                                                          const VELPolyExactArithmetic& iArithmetic,
                                                          const AnchorHeightMap* iTopZs,
                                                          const AnchorHeightMap* iBotZs) {
  constexpr char kFunction[] = "VELTORWireSupportCommon::WireTriangulationTool::CallTriangulation";
  if (!PolygonToTriangulate) {
    LogError("Error Null Pointer : (PolygonToTriangulate)", kFunction, __LINE__);
    return eKIBNullObject;
  }
  VELPolyTriangulateOper2D Triangulator(iArithmetic, nullptr);
  VELPolyRegularizeOper2D regularizer(iArithmetic);
  regularizer.SetDelaunayOnNoOpinion(true);
  Triangulator.SetRegularizeOperator(&regularizer);
  // The regularizer gets only the address of this local, so it must outlive Run. ExternalFlipBar
  // casts the pointer back to this exact type.
  FlipBarContext context{iTopZs, iBotZs, iArithmetic};
  regularizer.SetExternalFlipBarFunction(&ExternalFlipBar, &context);
  if (Triangulator.Run(*PolygonToTriangulate, nullptr) < 0) {
    LogError("[FAILUREOF:Triangulator.Run(*PolygonToTriangulate)]", kFunction, __LINE__);
    return eKIBIndexOutOfRange;
  }
  // A run that reports no error still counts as failed if it leaves no faces, vertices or bars.
  if (PolygonToTriangulate->GetNbFaces() == 0 || PolygonToTriangulate->GetNbVertices() == 0 ||
      PolygonToTriangulate->GetNbBars() == 0) {
    LogError(VEL_LOG_MESSAGE("Triangulator Failed :-( Error Code=" << Triangulator.GetError()), kFunction, __LINE__);
    return eKIBIndexOutOfRange;
  }
  return eKIBNoError;
}

// Appends one copy per source polygon, all sharing ioMap. The caller owns the copies, including
// those already appended when an allocation fails.
VELKIBErrorTypes CloneVecOfPolygons(const std::vector<VELPolyPolygon2D*>& iSource,
                                    std::vector<VELPolyPolygon2D*>& ioTarget, MappingVertexNewToOld* ioMap) {
  ioTarget.reserve(ioTarget.size() + iSource.size());
  const VELPolyCopyOper2D copier;
  for (VELPolyPolygon2D* source : iSource) {
    if (!source) {
      // Keeps the copies at the same relative positions as their sources.
      ioTarget.push_back(nullptr);
      continue;
    }
    auto* pInt = new (std::nothrow) VELPolyPolygon2D();
    if (!pInt) {
      LogError("Error Null Pointer : (pInt)", "VELTORWireSupportCommon::CloneVecOfPolygons", __LINE__);
      return eKIBNullObject;
    }
    VELPolyPolygon2DMapper mapper(ioMap);
    copier.Run(*source, *pInt, ioMap ? &mapper : nullptr);
    ioTarget.push_back(pInt);
  }
  return eKIBNoError;
}

// Null entries are harmless, but a polygon must not be listed twice, since each entry is deleted.
void DeleteVecOfPolygons(std::vector<VELPolyPolygon2D*>& ioPolygons) {
  for (VELPolyPolygon2D* polygon : ioPolygons) delete polygon;
  ioPolygons.clear();
}

// Divides the area's sides by half the reference's sides and takes the larger ratio. An area of
// 300 x 100 with a reference of 2 x 1 gives ratios 300 and 200, hence 301.
unsigned ComputeSpatialPartitionSize(const VELMathBox2D& iArea, const VELMathBox2D& iReference) {
  constexpr unsigned kMinCells = 100, kMaxCells = 5000;
  const VELMathVector2D h = (iReference.GetHigh() - iReference.GetLow()) * 0.5;
  const VELMathVector2D s = iArea.GetHigh() - iArea.GetLow();
  const double ratio = std::max(s.y / h.y, s.x / h.x);
  // A degenerate reference box gives an infinite or undefined ratio: take the smallest grid.
  if (!std::isfinite(ratio) || ratio < 0.0) return kMinCells;
  const double n = std::floor(ratio) + 1.0;
  // Both limits are tested on the double, because converting a value too large for unsigned is
  // undefined.
  if (n < kMinCells) return kMinCells;
  return n > kMaxCells ? kMaxCells : static_cast<unsigned>(n);
}

// Sizes the voxel so that the shortest side among all boxes spans 2.1 cells: boxes of 4.2 x 10 and
// 6.3 x 8.4 give 2.
double ComputeWrappingVoxelSize(const std::vector<VELMathBox2D>& iBoxes) {
  // Without this, an empty list would return infinity.
  if (iBoxes.empty()) return 0.0;
  constexpr double kCellsPerSmallestSide = 2.1;
  double smallest = std::numeric_limits<double>::infinity();
  for (const VELMathBox2D& box : iBoxes) {
    const VELMathVector2D size = box.GetSize();
    smallest = std::min(smallest, std::min(size.x, size.y));
  }
  return smallest / kCellsPerSmallestSide;
}

}  // namespace VELTORWireSupportCommon
