/*
 * Turns mesh borders into 2D polygons, combines polygons with Boolean operations, and picks faces,
 * points or mesh components out of the results. The component choice chains several tools: border
 * loops become an outline, the overlay rebuilds its faces, and its area is weighed against a
 * reference together with the component's height. Copying faces goes from BuildPolygonFromFaces
 * through FaceAdder to LoopAdder, with a vertex map and a current-face pointer carrying the state
 * between calls. The Boolean tools share one pattern: box, partition and arithmetic first, then
 * the operator that points to them, then output polygon, operands and run.
 */
#include "VELTORSupportZonePolygonTools.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "VELTORMeshComponentSeparator.h"
#include "VELTORProcessStatics.h"
#include "body/VELPolyBodyToPolyMeshConverter.h"
#include "boolean2d/VELPolyBooleanOper2D.h"
#include "mesh/VELPolyMeshImpl.h"
#include "mesh/VELPolySurfaceBorderLoopsExtractor.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "polygon2d/VELPolySpatialPartition2D.h"
#include "stream/VELLogLines.h"

namespace VELTORComputeSupportZoneImplQINTool {

namespace {

constexpr unsigned int kSmallPartitionSize = 100;
constexpr unsigned int kLargePartitionSize = 1000;
constexpr int kLargePolygonSize = 1000;
// Margin added around the operands' box before a partition is laid over it.
constexpr double kPartitionBoxMargin = 1.0;
// A face whose area is at most this has no usable default inner point.
constexpr double kMinDefaultPointFaceArea = 1e-6;
// Components of at most this fraction of the reference area are "small" in the best-area choice.
constexpr double kSmallAreaRatio = 0.75;

VELMathBox2D BoxOf(const VELPolyPolygon2D& iPolygon) {
  VELMathBox2D box;
  Poly::ComputeBoundingBox(iPolygon, box);
  return box;
}

// A border point of a face: its position and its rank among the face's loop vertices.
struct BorderPoint {
  double x;
  double y;
  // Counts on from one loop of the face to the next. It is kept because the points are later
  // sorted by x, which loses their order along the border.
  double m_Ordinal;
};

VELMathPoint2D Midpoint(const BorderPoint& iA, const BorderPoint& iB) {
  return VELMathPoint2D(0.5 * (iA.x + iB.x), 0.5 * (iA.y + iB.y));
}

VELMathPoint2D Centroid(const BorderPoint& iA, const BorderPoint& iB, const BorderPoint& iC) {
  return VELMathPoint2D((iA.x + iB.x + iC.x) / 3.0, (iA.y + iB.y + iC.y) / 3.0);
}

// True when the two border points are not neighbours along the face's border.
bool AreApartOnBorder(const BorderPoint& iA, const BorderPoint& iB, std::size_t iNbPoints) {
  // The upper bound handles the closing edge: with 5 points, ranks 0 and 4 have gap 4, which is
  // not below 4, so they count as neighbours, while ranks 0 and 2 are apart.
  const double gap = std::fabs(iA.m_Ordinal - iB.m_Ordinal);
  return gap > 1.0 && gap < static_cast<double>(iNbPoints) - 1.0;
}

// Tries the points of the front (or back, mirrored) walk over the x-sorted border points.
template <class Iterator>
bool TryExtremeTriple(Iterator iFirst, Iterator iLast, std::size_t iNbPoints, bool iTowardsHigherX,
                      const std::function<bool(const VELMathPoint2D&)>& iTry) {
  if (iFirst == iLast) return false;
  // The comparison is strict, so points sharing an x are stepped over and the three points picked
  // have three different x values. For sorted x values 0, 0, 1, 1, 2 the walk picks 0, the first
  // 1, and 2. With fewer than three distinct values there is no triple and the attempt fails.
  const auto isBeyond = [iTowardsHigherX](const BorderPoint& iFrom, const BorderPoint& iTo) {
    return iTowardsHigherX ? iTo.x > iFrom.x : iTo.x < iFrom.x;
  };
  const Iterator extreme = iFirst;
  Iterator a = std::next(extreme);
  while (a != iLast && !isBeyond(*extreme, *a)) ++a;
  if (a == iLast) return false;
  Iterator b = std::next(a);
  while (b != iLast && !isBeyond(*a, *b)) ++b;
  if (b == iLast) return false;
  // The midpoint of two neighbours lies on the border edge itself and could not be strictly
  // inside, so it is tried only for points that are apart. Otherwise, or when it is rejected, the
  // triangle's centroid decides.
  if (AreApartOnBorder(*a, *b, iNbPoints) && iTry(Midpoint(*a, *b))) return true;
  return iTry(Centroid(*extreme, *a, *b));
}

}  // namespace

unsigned int GetPartitionSize(int iLargestPolygonSize) {
  // The limit itself still counts as small: size 1000 gives 100 and size 1001 gives 1000.
  return iLargestPolygonSize > kLargePolygonSize ? kLargePartitionSize : kSmallPartitionSize;
}

VELKIBErrorTypes ApplyBooleanOperation(int iOperation, const VELPolyPolygon2D& iA, const VELPolyPolygon2D& iB,
                                       VELPolyPolygon2D& oResult, bool iMergeOverlappingFaces,
                                       VELPolyExactArithmetic::Mode iMode) {
  // Refused before any work, since the operator would otherwise write into a polygon it is
  // reading.
  if (&oResult == &iA || &oResult == &iB) {
    VEL_LOG_FAILUREOF("polyBooleanOper2D.Set(&oResult)");
    return eKIBHostFailure;
  }
  // The operator receives pointers to the arithmetic and the partition. Both are declared before
  // it so that they are destroyed after it; keep this order.
  const VELPolyExactArithmetic arithmetic(iMode);
  VELMathBox2D box = BoxOf(iA);
  box.AddInside(BoxOf(iB));
  const VELPolySpatialPartition2D partition(box, kSmallPartitionSize, 0.0);
  VELPolyBooleanOper2D polyBooleanOper2D(&arithmetic, &partition);
  polyBooleanOper2D.SetMergeOverlappingFaces(iMergeOverlappingFaces);
  if (polyBooleanOper2D.Set(&oResult) < 0) {
    VEL_LOG_FAILUREOF("polyBooleanOper2D.Set(&oResult)");
    return eKIBHostFailure;
  }
  if (polyBooleanOper2D.AddOperand(0, iA) < 0) {
    VEL_LOG_FAILUREOF("polyBooleanOper2D.AddOperand(0, iA)");
    return eKIBHostFailure;
  }
  // The test is by address, not by content: a separate copy equal to iA is still fed as the second
  // operand.
  if (&iB != &iA && polyBooleanOper2D.AddOperand(1, iB) < 0) {
    VEL_LOG_FAILUREOF("polyBooleanOper2D.AddOperand(1, iB)");
    return eKIBHostFailure;
  }
  if (polyBooleanOper2D.Run(iOperation) < 0) {
    VEL_LOG_FAILUREOF("polyBooleanOper2D.Run(iOperation)");
    return eKIBHostFailure;
  }
  return eKIBNoError;
}

VELKIBErrorTypes ApplyVELPolyPolygonOverlay2D(VELPolyPolygon2D& ioInput) {
  VELMathBox2D box;
  if (VELPolyGetBoundingBox(ioInput, box) < 0) {
    VEL_LOG_FAILUREOF("VELPolyGetBoundingBox(iInput, Box2D)");
    return eKIBHostFailure;
  }
  box.Inflate(kPartitionBoxMargin);
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  const VELPolySpatialPartition2D partition(box, GetPartitionSize(ioInput.GetSize()), 0.0);
  VELPolyBooleanOper2D overlay2DOpe(&arithmetic, &partition);
  // The overlay is built in a local polygon because the input is its operand and must stay intact
  // while the operator runs.
  VELPolyPolygon2D overlaid;
  // The chain stops at the first call that fails, and the error line names Run whichever of the
  // three it was.
  if (overlay2DOpe.Set(&overlaid) < 0 || overlay2DOpe.AddOperand(0, ioInput) < 0 ||
      overlay2DOpe.Run(VELPolyBooleanOper2DBase::eBooleanNone) < 0) {
    VEL_LOG_FAILUREOF("overlay2DOpe.Run(VELPolyBooleanOper2DBase::eBooleanNone)");
    return eKIBHostFailure;
  }
  // Reached only after a successful run; a failure of the box, the operand or the run has already
  // returned with the input untouched. The copy then fills the same object, so the caller's
  // reference stays valid.
  ioInput.Clear();
  if (VELPolyCopyOper2D().Run(overlaid, ioInput) < 0) {
    VEL_LOG_FAILUREOF("VELPolyCopyOper2D::Run(overlaid, iInput)");
    return eKIBHostFailure;
  }
  return eKIBNoError;
}

VELKIBErrorTypes BuildPolygon2DWithMeshLoops(const VELIPolySurface& iMesh, bool iIncludeClockwiseLoops,
                                             VELPolyPolygon2D& ioPolygon, std::int64_t& oNbLoops, bool iReverse,
                                             bool iMakeFace) {
  VELPolySurfaceBorderLoopsExtractor loopExtract(iMesh);
  if (loopExtract.Run() < 0) {
    VEL_LOG_FAILUREOF("loopExtract.Run()");
    return eKIBHostFailure;
  }
  const rpl::SharedPtr<const VELIPolySurfaceVertexPositionLayer> positions = iMesh.GetVertexPositionConstLayer();
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  // Loops are sorted into two lists before any is added, because the first loop added creates the
  // face and the later ones join it. Adding in the extractor's order could let a clockwise loop
  // create the face although a counter-clockwise one exists.
  std::vector<std::vector<VELMathPoint2D>> counterClockwise;
  std::vector<std::vector<VELMathPoint2D>> others;
  for (const std::vector<int>& loop : loopExtract.GetLoops()) {
    std::vector<VELMathPoint2D> points;
    points.reserve(loop.size());
    for (int vertex : loop) {
      const VELMathPoint position = positions->GetPosition(vertex);
      points.emplace_back(position.x, position.y);
    }
    // Reversal must come before the turn test, as it swaps the two groups: a loop that the
    // extractor gives clockwise is then classed as counter-clockwise.
    if (iReverse) std::reverse(points.begin(), points.end());
    // Only the answer 1 counts as counter-clockwise. Every other answer sends the loop to the
    // second list, where it is dropped unless clockwise loops are asked for.
    if (VELPolyPolygonTools2D::ArePointsTurningCCW(points, arithmetic) == 1) {
      counterClockwise.push_back(std::move(points));
    } else {
      others.push_back(std::move(points));
    }
  }
  // Stays 0 if adding a loop fails later, even though earlier loops remain in the polygon. If the
  // extraction fails, the caller's value is not touched at all.
  oNbLoops = 0;
  // Captured by reference in addLoop, so it carries the face from one loop to the next: null means
  // that the next loop creates it.
  VELPolyFace2D* face = nullptr;
  const auto addLoop = [&](const std::vector<VELMathPoint2D>& iPoints) -> VELKIBErrorTypes {
    std::vector<VELPolyVertex2D*> loopV2D;
    loopV2D.reserve(iPoints.size());
    for (const VELMathPoint2D& point : iPoints) {
      VELPolyVertex2D* vertex = nullptr;
      if (ioPolygon.AddVertex(point, vertex) < 0) {
        VEL_LOG_FAILUREOF("ioPolygon.AddVertex(point, vertex)");
        return eKIBHostFailure;
      }
      loopV2D.push_back(vertex);
    }
    VELPolyLoop2D* NewLoop = nullptr;
    if (VELPolyPolygonTools2D::AddLoop(ioPolygon, loopV2D, NewLoop) < 0) {
      VEL_LOG_FAILUREOF("VELPolyPolygonTools2D::AddLoop(ioPolygon, loopV2D, NewLoop)");
      return eKIBHostFailure;
    }
    // Without a face the loops stand alone in the polygon, and the face pointer stays null
    // throughout.
    if (!iMakeFace) return eKIBNoError;
    if (!face) {
      if (ioPolygon.AddFace(NewLoop, face) < 0) {
        VEL_LOG_FAILUREOF("ioPolygon.AddFace(NewLoop, FACE)");
        return eKIBHostFailure;
      }
      ioPolygon.SetHoleFace(face, false);
    } else if (ioPolygon.FaceAddLoop(face, NewLoop) < 0) {
      VEL_LOG_FAILUREOF("ioPolygon.FaceAddLoop(FACE, NewLoop)");
      return eKIBHostFailure;
    }
    return eKIBNoError;
  };
  for (const auto& points : counterClockwise) {
    if (const VELKIBErrorTypes code = addLoop(points); code != eKIBNoError) return code;
  }
  // If there was no counter-clockwise loop, the first loop of this list creates the face.
  if (iIncludeClockwiseLoops) {
    for (const auto& points : others) {
      if (const VELKIBErrorTypes code = addLoop(points); code != eKIBNoError) return code;
    }
  }
  // One counter-clockwise loop and two others give 3 when the others are included, else 1.
  oNbLoops = static_cast<std::int64_t>(counterClockwise.size() + (iIncludeClockwiseLoops ? others.size() : 0));
  return eKIBNoError;
}

std::unique_ptr<VELPolyPolygon2D> BuildintersectionPolygon(const VELPolyPolygon2D& polyg2DFromMesh,
                                                           const VELPolyPolygon2D& polygFaces,
                                                           bool iMergeOverlappingFaces) {
  VELMathBox2D box = BoxOf(polyg2DFromMesh);
  box.AddInside(BoxOf(polygFaces));
  box.Inflate(kPartitionBoxMargin);
  // The larger of the two operands sets the partition size: sizes 200 and 1500 give 1000.
  const VELPolySpatialPartition2D partition(
      box, GetPartitionSize(std::max(polyg2DFromMesh.GetSize(), polygFaces.GetSize())), 0.0);
  auto result = std::make_unique<VELPolyPolygon2D>();
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  VELPolyBooleanOper2D polyBoolOpe(&arithmetic, &partition);
  polyBoolOpe.SetMergeOverlappingFaces(iMergeOverlappingFaces);
  polyBoolOpe.Set(result.get());
  // A failed operand is only logged (these two lines begin with a newline of their own): the
  // run then works on what was fed.
  if (polyBoolOpe.AddOperand(0, polyg2DFromMesh) < 0) VEL_LOG_ERROR("\n[FAILUREOF:polyBoolOpe.AddOperand(0, polyg2DFromMesh)]");
  // The operand order matters, as the operation is not symmetric: operand 0 supplies the region
  // that is kept and operand 1 the area it must lie in.
  if (polyBoolOpe.AddOperand(1, polygFaces) < 0) VEL_LOG_ERROR("\n[FAILUREOF:polyBoolOpe.AddOperand(1, polygFaces)]");
  if (polyBoolOpe.Run(VELPolyBooleanOper2DBase::eBooleanInside) < 0) {
    VEL_LOG_ERROR("VELPolyBooleanOper2D.Run failed !!!");
    return nullptr;
  }
  return result;
}

VELKIBErrorTypes LoopAdder(const std::vector<VELPolyVertex2D*>& iLoopVertices, VELPolyPolygon2D& ioPolyg,
                           VELPolyFace2D*& ioCurrentFace) {
  VELPolyLoop2D* NewLoop = nullptr;
  if (VELPolyPolygonTools2D::AddLoop(ioPolyg, iLoopVertices, NewLoop) < 0) {
    VEL_LOG_FAILUREOF("VELPolyPolygonTools2D::AddLoop(ioPolyg, iLoopVertices, NewLoop)");
    return eKIBHostFailure;
  }
  // The caller starts with a null pointer and passes the same variable for each loop of one face.
  // Resetting it to null starts a new face.
  if (!ioCurrentFace) {
    if (ioPolyg.AddFace(NewLoop, ioCurrentFace) < 0) {
      VEL_LOG_FAILUREOF("ioPolyg.AddFace(NewLoop, ioCurrentFace)");
      return eKIBHostFailure;
    }
    ioPolyg.SetHoleFace(ioCurrentFace, false);
  } else if (ioPolyg.FaceAddLoop(ioCurrentFace, NewLoop) < 0) {
    VEL_LOG_FAILUREOF("ioPolyg.FaceAddLoop(ioCurrentFace, NewLoop)");
    return eKIBHostFailure;
  }
  return eKIBNoError;
}

void FaceAdder(const VELPolyFace2D& iFace, VELPolyPolygon2D& ioTarget, FaceAdderVertexMap& ioMap) {
  // Null at each call, so the first loop read from the source face creates the target face and the
  // following loops join it. The source's loop order therefore decides which loop comes first in
  // the copy.
  VELPolyFace2D* targetFace = nullptr;
  VELPolyFaceLoopIter2D loops(&iFace);
  for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
    std::vector<VELPolyVertex2D*> counterparts;
    VELPolyLoopVertexIter2D vertices(loop);
    for (VELPolyVertex2D* vertex = vertices.Current(); vertex; vertex = vertices.Next()) {
      // Vertices are matched by their address in the source, not by position: two distinct source
      // vertices at the same place become two target vertices. The map holds pointers into
      // ioTarget, so one map must serve one target polygon only.
      auto found = ioMap.find(vertex);
      if (found == ioMap.end()) {
        VELMathPoint2D position;
        if (VELPolyPolygonTools2D::GetVertexPosition(vertex, position) < 0) {
          VEL_LOG_ERROR("GetVertexPosition failed");
          return;
        }
        VELPolyVertex2D* added = nullptr;
        if (ioTarget.AddVertex(position, added) < 0) {
          VEL_LOG_ERROR("AddVertex failed");
          return;
        }
        found = ioMap.emplace(vertex, added).first;
      }
      counterparts.push_back(found->second);
    }
    // A failure here, as in the two returns above, leaves the loops already copied in the target;
    // the caller gets no return code, only the logged line.
    if (LoopAdder(counterparts, ioTarget, targetFace) != eKIBNoError) return;
  }
}

std::unique_ptr<VELPolyPolygon2D> BuildPolygonFromFaces(const std::vector<VELPolyFace2D*>& iFaces) {
  auto polygon = std::make_unique<VELPolyPolygon2D>();
  // Shared by all the faces of this call: two triangles with a common edge give 4 vertices in the
  // copy, not 6. Null entries in the list are skipped.
  FaceAdderVertexMap vertexMap;
  for (const VELPolyFace2D* face : iFaces) {
    if (face) FaceAdder(*face, *polygon, vertexMap);
  }
  return polygon;
}

std::pair<bool, VELMathPoint2D> InnerPointOfFace(const VELPolyPolygon2D& iPolygon, const VELPolyFace2D& iFace) {
  const VELPolyPointInPolygonOper2D& pointInPolygon = VELTORProcessStatics::GetSupportZonePointInPolygonOper();
  VELMathPoint2D found;
  const std::function<bool(const VELMathPoint2D&)> tryPoint = [&](const VELMathPoint2D& iPoint) {
    // Zero and negative answers both reject the point, and "found" is written only on acceptance,
    // so it holds the accepted point whenever tryPoint returns true.
    if (pointInPolygon.IsInsidePolygon(iPoint, iPolygon, &iFace) <= 0) return false;
    found = iPoint;
    return true;
  };

  std::deque<BorderPoint> points;
  VELPolyFaceLoopIter2D loops(&iFace);
  for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
    VELPolyLoopVertexIter2D vertices(loop);
    for (VELPolyVertex2D* vertex = vertices.Current(); vertex; vertex = vertices.Next()) {
      const VELMathPoint2D& position = Poly::Position(vertex);
      points.push_back({position.x, position.y, static_cast<double>(points.size())});
    }
  }
  const std::size_t n = points.size();
  // A face without vertices has no box and no border point to fall back on, and the later steps
  // read points.front().
  if (n == 0) return {false, VELMathPoint2D()};

  // The count covers all loops together. If the centroid is rejected, as can happen for a flat
  // triangle, the search goes on with the steps below.
  if (n == 3 && tryPoint(Centroid(points[0], points[1], points[2]))) return {true, found};

  double minX = points.front().x, maxX = minX, minY = points.front().y, maxY = minY;
  for (const BorderPoint& point : points) {
    minX = std::min(minX, point.x);
    maxX = std::max(maxX, point.x);
    minY = std::min(minY, point.y);
    maxY = std::max(maxY, point.y);
  }
  // These lie a quarter of the way in from each side of the box: for x from 0 to 8, lowX is 2 and
  // highX is 6. The centre is tried first, then the four combinations.
  const double lowX = (3.0 * minX + maxX) / 4.0, lowY = (3.0 * minY + maxY) / 4.0;
  const double highX = (3.0 * maxX + minX) / 4.0, highY = (3.0 * maxY + minY) / 4.0;
  const VELMathPoint2D boxPoints[] = {VELMathPoint2D(0.5 * (minX + maxX), 0.5 * (minY + maxY)),
                                      VELMathPoint2D(lowX, lowY), VELMathPoint2D(highX, highY),
                                      VELMathPoint2D(lowX, highY), VELMathPoint2D(highX, lowY)};
  for (const VELMathPoint2D& point : boxPoints) {
    if (tryPoint(point)) return {true, found};
  }

  // Ties in x fall back to y and then to the rank, which is unique. The order is therefore total,
  // and the same face gives the same candidates at each run although std::sort is not stable.
  std::sort(points.begin(), points.end(), [](const BorderPoint& iA, const BorderPoint& iB) {
    if (iA.x != iB.x) return iA.x < iB.x;
    if (iA.y != iB.y) return iA.y < iB.y;
    return iA.m_Ordinal < iB.m_Ordinal;
  });
  if (TryExtremeTriple(points.begin(), points.end(), n, true, tryPoint)) return {true, found};
  // The same walk from the other end: reverse iterators start at the largest x, and the flag turns
  // the comparison round so that "beyond" means a smaller x.
  if (TryExtremeTriple(points.rbegin(), points.rend(), n, false, tryPoint)) return {true, found};
  // Last search before the fallback: the midpoint of each pair that is consecutive in the sorted
  // order, which need not be joined by an edge.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (tryPoint(Midpoint(points[i], points[i + 1]))) return {true, found};
  }

  const VELMathPoint2D fallback(points.front().x, points.front().y);
  const double area = Poly::GetArea(iFace);
  // Written as a negation so that a NaN area also ends here. The border point is returned even
  // then, but marked as not found.
  if (!(area > kMinDefaultPointFaceArea)) return {false, fallback};
  VEL_LOG_INFO("Use a Default Border Point For Face" << static_cast<const void*>(&iFace) << " area of face : " << area
                                                     << "\n");
  // The flag is true although this point lies on the border, so a caller cannot conclude from it
  // that the point is strictly inside.
  return {true, fallback};
}

std::deque<VELPolyFace2D*> CellsInBox(const VELMathBox& iBox, const VELPolyPolygon2D& iPolygon) {
  std::deque<VELPolyFace2D*> cells;
  // An empty box selects nothing; the test comes before its corners are read.
  if (iBox.IsEmpty()) return cells;
  const VELMathBox2D box(VELMathPoint2D(iBox.GetLow().x, iBox.GetLow().y),
                         VELMathPoint2D(iBox.GetHigh().x, iBox.GetHigh().y));
  VELPolyFaceIter2D faces(iPolygon, 0);
  for (VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) {
    // Ends both inner loops at the first vertex found inside, so a face is listed once. Only
    // vertices are tested: a face that surrounds the box with no vertex in it is not listed. The
    // pointers returned are the polygon's own faces and last no longer than they do.
    bool isInBox = false;
    VELPolyFaceLoopIter2D loops(face);
    for (VELPolyLoop2D* loop = loops.Current(); loop && !isInBox; loop = loops.Next()) {
      VELPolyLoopVertexIter2D vertices(loop);
      for (VELPolyVertex2D* vertex = vertices.Current(); vertex && !isInBox; vertex = vertices.Next()) {
        isInBox = box.IsInside(Poly::Position(vertex));
      }
    }
    if (isInBox) cells.push_back(face);
  }
  return cells;
}

rpl::SharedPtr<VELIPolyMesh> ChooseBestArea(const rpl::SharedPtr<VELIPolyMesh>& iMesh, double iAref,
                                            const double* iZLimit) {
  if (!iMesh) return iMesh;
  const std::vector<rpl::SharedPtr<VELIPolyMesh>> components = VELTORMeshComponentSeparator::DecomposeMesh(*iMesh);
  if (components.empty()) return iMesh;
  rpl::SharedPtr<VELIPolyMesh> best = ChooseBestAreaOfMeshes(components, iAref, iZLimit);
  if (!best) {
    VEL_LOG_INFO("ChooseBestArea Cannot select surface");
    return iMesh;
  }
  return best;
}

rpl::SharedPtr<VELIPolyMesh> ChooseBestAreaOfMeshes(const std::vector<rpl::SharedPtr<VELIPolyMesh>>& iComponents,
                                                    double iAref, const double* iZLimit) {
  // Opens a block that the closing line after the choice must match, so do not return between the
  // two.
  vel::log::WritePlain(vel::log::Format([&](std::ostream& oStream) {
    oStream << "<div style='border:dotted 1px black'>Choosing from " << iComponents.size() << "area\n";
  }));
  rpl::SharedPtr<VELIPolyMesh> result;
  if (iComponents.size() == 1) {
    // A lone component is taken as it is, without a test of its area or of the z limit, and is
    // null if the entry is null.
    result = iComponents.front();
  } else if (iComponents.size() > 1) {
    struct Candidate {
      rpl::SharedPtr<VELIPolyMesh> m_Mesh;
      double m_Low;
      double m_High;
    };
    std::vector<Candidate> candidates;
    // Becomes the lowest z of all the components, but never more than -1. One less than it is the
    // starting height below, so the first candidate passes the height test: a lowest z of 3 gives
    // -2 and a lowest z of -10 gives -11.
    double floor = -1.0;
    for (const rpl::SharedPtr<VELIPolyMesh>& component : iComponents) {
      if (!component) continue;
      const auto [low, high] = GetZRange(*component);
      candidates.push_back({component, low, high});
      floor = std::min(floor, low);
    }
    // Highest first; equal heights keep their component order, so the choice is reproducible.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& iA, const Candidate& iB) { return iA.m_High > iB.m_High; });
    double previous = floor - 1.0;
    // True while the current choice is a first pick of too small an area, which a lower component
    // may still replace.
    bool small = false;
    for (const Candidate& candidate : candidates) {
      VELPolyPolygon2D outline;
      std::int64_t nbLoops = 0;
      // All border loops, clockwise ones included, go into one face; the overlay then rebuilds the
      // faces before the area is measured.
      BuildPolygon2DWithMeshLoops(*candidate.m_Mesh, true, outline, nbLoops, false, true);
      ApplyVELPolyPolygonOverlay2D(outline);
      const double area = Poly::GetArea(outline);
      VEL_LOG_INFO("Choosing from several mesh Aref " << iAref << " vs  " << area << " zmax " << candidate.m_High
                                                      << "zmin" << candidate.m_Low);
      // Tested before the area and height rules, so a rejected component changes neither the
      // current choice nor the "small" mark.
      if (iZLimit && candidate.m_Low > *iZLimit) {
        VEL_LOG_INFO("Cannot be select Bottom is on Top of Top ");
        continue;
      }
      // Take iAref 100, so the bound is 75, and candidates of height 10, 8 and 6 with areas 40, 90
      // and 95. The first is taken for want of another and marked small; the second is lower but
      // replaces it because of the mark, which is then cleared; the third is skipped, as it is not
      // higher than 8.
      if (area < kSmallAreaRatio * iAref && result) continue;
      if (candidate.m_High <= previous && !small) continue;
      // Must be computed before result is assigned, as it asks whether this is the first pick. An
      // area of exactly 75 in the example would be marked small as first pick, yet accepted as a
      // replacement.
      small = !result && area <= kSmallAreaRatio * iAref;
      VEL_LOG_INFO("Selecting bottom with z " << candidate.m_High << " vs  " << previous);
      previous = candidate.m_High;
      result = candidate.m_Mesh;
    }
  }
  vel::log::WritePlain("</div> \n");
  return result;
}

bool IsZonePairTooSmall(const VELPolyPolygon2D& iPolygon, double iThreshold) {
  const double area = Poly::GetArea(iPolygon);
  // Written as a negation so that a NaN area keeps the pair; an area equal to the threshold counts
  // as too small.
  if (!(area <= iThreshold)) return false;
  VEL_LOG_INFO("Removing a zone pair too small, Area = " << area);
  return true;
}

std::pair<double, double> GetZRange(const VELIPolySurface& iMesh) {
  VELMathBox box;
  iMesh.GetBoundingBox(box);
  // An empty component thus enters the choice above with height 0 instead of being left out.
  if (box.IsEmpty()) return {0.0, 0.0};
  return {box.GetLow().z, box.GetHigh().z};
}

rpl::SharedPtr<VELPolyBody> MakeBodyFromMesh(VELIPolyMesh& iMesh) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  // The mesh parameter is not const because the face refers to this very mesh, not to a copy:
  // later edits of the mesh show in the body. The result is null when no body could be created.
  if (body) body->MakeFace(iMesh);
  return body;
}

rpl::SharedPtr<VELIPolyMesh> MakeMeshFromBody(const VELPolyBody& iBody) {
  rpl::SharedPtr<VELIPolyMesh> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
  // The null test must stay first, since the converter call dereferences the mesh.
  if (!mesh || VELPolyBodyToPolyMeshConverter::Run(iBody, *mesh) < 0) return nullptr;
  return mesh;
}

std::string AddressText(const void* iPointer) {
  std::ostringstream text;
  // A new stream starts with the global locale; the classic one keeps the text independent of the
  // host's settings.
  text.imbue(std::locale::classic());
  text << iPointer;
  return text.str();
}

}  // namespace VELTORComputeSupportZoneImplQINTool
