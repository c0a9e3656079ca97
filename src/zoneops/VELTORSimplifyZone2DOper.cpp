/*
 * Cleans the outlines of a 2D polygon and returns the result as a new polygon. Each face is copied
 * into plain point loops, which lose short edges and nearly straight points, then have their
 * spikes flattened, and are built into an intermediate polygon. Wires are cut out of that polygon
 * by subtracting thin strips laid over them, and an optional last pass smooths sharp zigzags.
 * Moves of single points go through one shared checker, which refuses those that would make loops
 * cross. The Boolean and overlay wrappers turn failures and exceptions into a logged message and a
 * return value.
 */
#include "VELTORSimplifyZone2DOper.h"

#include <cmath>
#include <memory>
#include <vector>

#include "boolean2d/VELPolyBooleanOper2D.h"
#include "boolean2d/VELPolyPolygonOverlay2D.h"
#include "exact/VELPolyExactArithmetic.h"
#include "exact/VELPolySegmentIntersector2D.h"
#include "math/VELMathBox2D.h"
#include "math/VELMathConstants.h"
#include "math/VELMathVector2D.h"
#include "polygon2d/VELPolyPointInPolygonOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "polygon2d/VELPolySpatialPartition2D.h"
#include "stream/VELLogLines.h"

namespace {

using Loop = std::vector<VELMathPoint2D>;
using FaceLoops = std::vector<Loop>;

// A loop never loses a point below this count in the point-removal stages.
constexpr std::size_t kMinLoopPoints = 3;
// A wire is a loop turning back on itself within this angle.
constexpr double kWireAngle = VELDegreeToRadian;
// Half-width of the strip that cuts a wire out of the polygon (polygon unit).
constexpr double kWireStripHalfWidth = 0.1;
// Smoothing takes turns sharper than this.
constexpr double kSmoothAngle = 60.0 * VELDegreeToRadian;
// Cells of the spatial partition of the Boolean and overlay steps.
constexpr unsigned int kPartitionCells = 100;
constexpr unsigned int kPartitionCellsLarge = 1000;
constexpr int kLargePolygonSize = 1000;
// Margin of the overlay's box (polygon unit).
constexpr double kOverlayBoxMargin = 1.0;

// Wraps in both directions, so -1 is the last point. The loop must not be empty, as the index is
// taken modulo its size, and the reference dies with the next erase.
const VELMathPoint2D& At(const Loop& iLoop, long iIndex) {
  const long n = static_cast<long>(iLoop.size());
  return iLoop[static_cast<std::size_t>(((iIndex % n) + n) % n)];
}

VELMathPoint2D Midpoint(const VELMathPoint2D& iA, const VELMathPoint2D& iB) {
  return {(iA.x + iB.x) / 2.0, (iA.y + iB.y) / 2.0};
}

std::string DumpPoint(const VELMathPoint2D& iPoint) {
  return vel::log::Format([&](std::ostream& s) {
    s.precision(17);
    s << "(" << iPoint.x << ", " << iPoint.y << ")";
  });
}

// Keeps the order of the loops, on which AddFaceLoops and the first-loop-only option of Run
// depend. The points are copies, so editing them leaves the source polygon alone.
FaceLoops ReadFaceLoops(const VELPolyFace2D* iFace) {
  FaceLoops loops;
  for (VELPolyFaceLoopIter2D loopIt(iFace); const VELPolyLoop2D* loop = loopIt.Current(); loopIt.Next()) {
    Loop& points = loops.emplace_back();
    for (VELPolyLoopVertexIter2D vertexIt(loop); const VELPolyVertex2D* v = vertexIt.Current(); vertexIt.Next())
      points.push_back(Poly::Position(v));
  }
  return loops;
}

// The first loop becomes a new face (no hole) of ioPolygon, the later loops are added to it.
void AddFaceLoops(VELPolyPolygon2D& ioPolygon, const FaceLoops& iLoops) {
  VELPolyFace2D* face = nullptr;
  for (std::size_t l = 0; l < iLoops.size(); ++l) {
    std::vector<VELPolyVertex2D*> vertices(iLoops[l].size(), nullptr);
    for (std::size_t k = 0; k < iLoops[l].size(); ++k) ioPolygon.AddVertex(iLoops[l][k], vertices[k]);
    VELPolyLoop2D* loop = nullptr;
    if (FAILED(VELPolyPolygonTools2D::AddLoop(ioPolygon, vertices, loop)) || !loop) continue;
    if (!face) {
      if (SUCCEEDED(ioPolygon.AddFace(loop, face)) && face) ioPolygon.SetHoleFace(face, false);
    } else {
      ioPolygon.FaceAddLoop(face, loop);
    }
  }
}

// Measures the edge that ends at each point and drops its end point, so at index 0 the closing
// edge is tested and the first point goes. Passes repeat because a removal creates a new edge that
// may be short too.
void RemoveShortEdges(Loop& ioLoop, double iLength) {
  if (ioLoop.size() <= kMinLoopPoints) return;
  bool removed = true;
  while (removed && ioLoop.size() > kMinLoopPoints) {
    removed = false;
    for (std::size_t i = 0; i < ioLoop.size() && ioLoop.size() > kMinLoopPoints;) {
      if (At(ioLoop, static_cast<long>(i) - 1).DistanceTo(ioLoop[i]) < iLength) {
        ioLoop.erase(ioLoop.begin() + static_cast<long>(i));
        removed = true;
        // After an erase at 2, the old points 3 and 4 sit at 2 and 3 and the scan resumes at 4.
        // Both skipped points are tested in the next pass, which removed guarantees while more
        // than three points remain.
        i += 2;  // the point that moved into place i waits for the next pass
      } else {
        ++i;
      }
    }
  }
}

// Removes points whose turn c lies in [-min(t, 1 degree), t].
void RemoveCollinearPoints(Loop& ioLoop, double iTolerance) {
  if (ioLoop.size() < kMinLoopPoints + 1) return;
  // The range is lopsided above 1 degree: a tolerance of 2 degrees removes turns from -1 to 2
  // degrees.
  const double negative = std::min(iTolerance, VELDegreeToRadian);
  bool removed = true;
  while (removed) {
    removed = false;
    for (std::size_t i = 0; i < ioLoop.size() && ioLoop.size() > kMinLoopPoints;) {
      const long k = static_cast<long>(i);
      const VELMathPoint2D& prev = At(ioLoop, k - 1);
      const VELMathPoint2D& cur = ioLoop[i];
      const VELMathPoint2D& next = At(ioLoop, k + 1);
      const double c = (cur - prev).GetAngleTo(next - cur);
      if (-negative <= c && c <= iTolerance) {
        // The index stays put, so the point that moves in is tested at once against its new
        // neighbour. The point before it also has a new turn, which only the next pass sees.
        ioLoop.erase(ioLoop.begin() + k);
        removed = true;
      } else {
        ++i;
      }
    }
  }
}

// Decides whether one point of a loop may move without the face's loops running into each other.
// m_Arithmetic must stay declared before m_Intersector, which is constructed from it, because
// members are initialised in declaration order.
class MoveChecker {
public:
  MoveChecker() : m_Arithmetic(VELPolyExactArithmetic::eGrid), m_Intersector(m_Arithmetic) {}

  // True when an edge of the loop whose ends both differ from A and B meets AB.
  bool SegmentCrossesLoop(const Loop& iLoop, const VELMathPoint2D& iA, const VELMathPoint2D& iB) const {
    for (std::size_t i = 0; i < iLoop.size(); ++i) {
      const VELMathPoint2D& s = At(iLoop, static_cast<long>(i) - 1);
      const VELMathPoint2D& e = iLoop[i];
      // Edges that start or end exactly at A or B touch AB by construction and would always count
      // as a hit. The match is on coordinates, not on indices.
      if (s.SquareDistanceTo(iA) == 0.0 || s.SquareDistanceTo(iB) == 0.0 || e.SquareDistanceTo(iA) == 0.0 ||
          e.SquareDistanceTo(iB) == 0.0)
        continue;
      if (m_Intersector.Intersect(iA, iB, s, e) != VELPolySegmentIntersector2D::eNoIntersection) return true;
    }
    return false;
  }

  bool LoopHasPointInTriangle(const Loop& iLoop, const VELMathPoint2D& iT1, const VELMathPoint2D& iT2,
                              const VELMathPoint2D& iT3) const {
    const VELMathPoint2D triangle[3] = {iT1, iT2, iT3};
    for (const VELMathPoint2D& p : iLoop)
      if (VELPolyIsInsidePolygon(triangle, 3, p, m_Arithmetic) != -1) return true;
    return false;
  }

  // True when moving point iIndex of loop iLoop of the face to iCandidate is allowed.
  bool CheckMove(const FaceLoops& iLoops, std::size_t iLoop, const VELMathPoint2D& iPrev, const VELMathPoint2D& iCur,
                 const VELMathPoint2D& iNext, const VELMathPoint2D& iCandidate) const {
    const Loop& loop = iLoops[iLoop];
    if (SegmentCrossesLoop(loop, iPrev, iCandidate) || SegmentCrossesLoop(loop, iCandidate, iNext)) {
      vel::log::WritePlain("Self intersect\n");
      return false;
    }
    // With the candidate midway between the neighbours, the move sweeps the triangle of the three
    // old points, and a point of another loop inside it would change sides. Testing points is
    // enough for loops that did not cross before: an edge passing right through the triangle must
    // cut one of the two old edges.
    for (std::size_t other = 0; other < iLoops.size(); ++other)
      if (other != iLoop && LoopHasPointInTriangle(iLoops[other], iPrev, iCur, iNext)) return false;
    return true;
  }

private:
  VELPolyExactArithmetic m_Arithmetic;
  VELPolySegmentIntersector2D m_Intersector;
};

// Moves the tip of a spike to the midpoint of its neighbours, leaving the point count unchanged.
// Later points are judged against tips already moved.
void FlattenSpikes(FaceLoops& ioLoops, std::size_t iLoop, double iTolerance, const MoveChecker& iChecker) {
  Loop& loop = ioLoops[iLoop];
  for (std::size_t i = 0; i < loop.size() && loop.size() > kMinLoopPoints; ++i) {
    const long k = static_cast<long>(i);
    const VELMathPoint2D prev = At(loop, k - 1);
    const VELMathPoint2D cur = loop[i];
    const VELMathPoint2D next = At(loop, k + 1);
    const double a = (cur - prev).GetAngleTo(cur - next);
    // The angle is near 0 when the loop doubles back, and only one sign qualifies: with 2 degrees,
    // a = -1.5 degrees is a spike and +1.5 is not. The negated test also skips a NaN angle.
    if (!(-a >= 0.0 && -a < iTolerance)) continue;
    vel::log::WritePlain(vel::log::Format(
        [&](std::ostream& s) { s << "Spike angle=" << -a * VELRadianToDegree << "deg " << -a << "rad\n"; }));
    const VELMathPoint2D candidate = Midpoint(prev, next);
    if (!iChecker.CheckMove(ioLoops, iLoop, prev, cur, next, candidate)) continue;
    loop[i] = candidate;
    vel::log::WritePlain("New point " + DumpPoint(candidate) + "\n");
  }
}

// Picks the points on the unchanged loop first and moves them afterwards, so one move cannot alter
// which others are picked. The midpoints do use neighbours that have already moved.
void SmoothLoop(FaceLoops& ioLoops, std::size_t iLoop, const MoveChecker& iChecker) {
  Loop& loop = ioLoops[iLoop];
  std::vector<std::size_t> toSmooth;
  for (std::size_t i = 0; i < loop.size() && loop.size() > kMinLoopPoints; ++i) {
    const long k = static_cast<long>(i);
    const VELMathVector2D u1 = At(loop, k - 1) - At(loop, k - 2);
    const VELMathVector2D u2 = At(loop, k) - At(loop, k - 1);
    const VELMathVector2D u3 = At(loop, k + 1) - At(loop, k);
    const VELMathVector2D u4 = At(loop, k + 2) - At(loop, k + 1);
    const double b1 = (-1.0 * u1).GetAngleTo(u2);
    const double b2 = (-1.0 * u2).GetAngleTo(u3);
    const double b3 = (-1.0 * u3).GetAngleTo(u4);
    // For a negative b2, this passes over a point where b1 is 0 and b3 is not positive.
    if (b3 * b2 >= 0.0 && b2 * b1 == 0.0) continue;
    // b1, b2 and b3 are the angles between the two edges at the previous, current and next point.
    // A lone sharp corner stays: b2 = -40 degrees is taken with b1 = 50, but not when b1 and b3
    // are both 120.
    if (std::abs(b2) < kSmoothAngle && (std::abs(b1) < kSmoothAngle || std::abs(b3) < kSmoothAngle) && b2 < 0.0)
      toSmooth.push_back(i);
  }
  for (std::size_t i : toSmooth) {
    const long k = static_cast<long>(i);
    const VELMathPoint2D prev = At(loop, k - 1);
    const VELMathPoint2D cur = loop[i];
    const VELMathPoint2D next = At(loop, k + 1);
    const VELMathPoint2D candidate = Midpoint(prev, next);
    if (iChecker.CheckMove(ioLoops, iLoop, prev, cur, next, candidate)) loop[i] = candidate;
  }
}

std::unique_ptr<VELPolyPolygon2D> RemoveWires(const VELPolyPolygon2D& iPolygon) {
  struct Segment {
    VELMathPoint2D m_A, m_B;
  };
  std::vector<Segment> wires;
  for (VELPolyFaceIter2D faces(iPolygon, 1); const VELPolyFace2D* face = faces.Current(); faces.Next()) {
    for (const Loop& loop : ReadFaceLoops(face)) {
      if (loop.size() < kMinLoopPoints) continue;
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const long k = static_cast<long>(i);
        const VELMathPoint2D& prev = At(loop, k - 1);
        const VELMathPoint2D& cur = loop[i];
        const VELMathPoint2D& next = At(loop, k + 1);
        const double w = (prev - cur).GetAngleTo(next - cur);
        if (std::abs(w) >= kWireAngle) continue;
        // The strip covers the shorter of the two edges, as the loop doubles back only along that
        // length; on a tie it is the outgoing edge.
        const Segment s = (next - cur).Norm() > (prev - cur).Norm() ? Segment{prev, cur} : Segment{cur, next};
        // A zero-length edge has no direction (its turn reads as 0): a strip built on it would
        // have NaN corners, so it is no wire.
        if (s.m_A == s.m_B) continue;
        vel::log::WritePlain("Wire detected\n" + DumpPoint(prev) + "\n" + DumpPoint(cur) + "\n" + DumpPoint(next) + "\n");
        wires.push_back(s);
      }
    }
  }
  VELPolyPolygon2D strips;
  strips.SetOrientation(1);
  for (const Segment& s : wires) {
    VELMathVector2D d = s.m_B - s.m_A;
    if (!d.Normalize()) continue;
    const VELMathVector2D n(d.y, -d.x);
    const double h = kWireStripHalfWidth;
    // A hexagon with a pointed cap beyond each end. For A = (0, 0) and B = (5, 0) it runs (-0.1,
    // 0), (0, -0.1), (5, -0.1), (5.1, 0), (5, 0.1), (0, 0.1), and this turning sense goes with the
    // orientation set on strips.
    AddFaceLoops(strips, {{s.m_A - h * d, s.m_A + h * n, s.m_B + h * n, s.m_B + h * d, s.m_B - h * n, s.m_A - h * n}});
  }
  // Strips of neighbouring wires can overlap, so they are overlaid with each other before serving
  // as one operand.
  if (!strips.IsEmpty()) VELTORSimplifyZone2DOperTool::ApplyVELPolyPolygonOverlay2D(strips);
  auto result = std::make_unique<VELPolyPolygon2D>();
  VELTORSimplifyZone2DOperTool::ApplyBooleanOperation(VELPolyBooleanOper2DBase::eBooleanSubstraction, iPolygon,
                                                      strips, *result, false, VELPolyExactArithmetic::eDouble);
  return result;
}

}  // namespace

VELTORSimplifyZone2DOper::VELTORSimplifyZone2DOper()
    : m_AngleLineTolerance(VELDegreeToRadian), m_AngleSpikeOutTolerance(2.0 * VELDegreeToRadian) {}

// The caller owns the returned polygon. iFirstLoopOnly limits only the removal of short edges and
// straight points; spikes and smoothing still cover every loop of a face.
VELPolyPolygon2D* VELTORSimplifyZone2DOper::Run(const VELPolyPolygon2D& iPolygon, bool iFirstLoopOnly) const {
  const MoveChecker checker;
  auto r1 = std::make_unique<VELPolyPolygon2D>();
  r1->SetOrientation(iPolygon.GetOrientation());
  for (VELPolyFaceIter2D faces(iPolygon, 1); const VELPolyFace2D* face = faces.Current(); faces.Next()) {
    FaceLoops loops = ReadFaceLoops(face);
    const std::size_t cleaned = iFirstLoopOnly ? std::min<std::size_t>(1, loops.size()) : loops.size();
    for (std::size_t l = 0; l < cleaned; ++l) {
      RemoveShortEdges(loops[l], m_LengthTolerance);
      RemoveCollinearPoints(loops[l], m_AngleLineTolerance);
    }
    for (std::size_t l = 0; l < loops.size(); ++l) FlattenSpikes(loops, l, m_AngleSpikeOutTolerance, checker);
    AddFaceLoops(*r1, loops);
  }
  std::unique_ptr<VELPolyPolygon2D> r2 = RemoveWires(*r1);
  r1.reset();
  if (!m_SmoothBorder) return r2.release();

  auto r3 = std::make_unique<VELPolyPolygon2D>();
  r3->SetOrientation(r2->GetOrientation());
  for (VELPolyFaceIter2D faces(*r2, 1); const VELPolyFace2D* face = faces.Current(); faces.Next()) {
    FaceLoops loops = ReadFaceLoops(face);
    for (std::size_t l = 0; l < loops.size(); ++l) SmoothLoop(loops, l, checker);
    // A smoothed point lies midway between its neighbours, so its turn is 0 unless one of them
    // moved later, and this pass removes it while more than three points remain.
    for (Loop& loop : loops) RemoveCollinearPoints(loop, m_AngleLineTolerance);
    AddFaceLoops(*r3, loops);
  }
  return r3.release();
}

// Returns 1 on success and 0 on failure, and lets no exception out.
int VELTORSimplifyZone2DOperTool::ApplyBooleanOperation(int iOperation, const VELPolyPolygon2D& iA,
                                                        const VELPolyPolygon2D& iB, VELPolyPolygon2D& oResult,
                                                        bool iFlag, int iArithmeticMode) {
  try {
    const VELPolyExactArithmetic arithmetic(static_cast<VELPolyExactArithmetic::Mode>(iArithmeticMode));
    VELMathBox2D box;
    VELMathBox2D boxB;
    Poly::ComputeBoundingBox(iA, box);
    Poly::ComputeBoundingBox(iB, boxB);
    // The partition has to span both operands, so its box is the union of theirs.
    box.AddInside(boxB);
    const VELPolySpatialPartition2D partition(box, kPartitionCells, 0.0);
    // The options receive the addresses of arithmetic and partition, so both are declared ahead of
    // the Boolean and outlive it.
    VELPolyPolygonOverlayOptions2D options(&arithmetic, &partition, nullptr);
    options.SetBentleyOttmann(false, 0.0);
    VELPolyBooleanOper2D boolean(options);
    boolean.KeepWires(iFlag);
    boolean.Set(&oResult, 0, nullptr);
    if (FAILED(boolean.AddOperand(0, iA))) {
      VEL_LOG_ERROR("[Faillure of:" << "polyBooleanOper2D.AddOperand(0, iA)" << "]");
      return 0;
    }
    // When both arguments are the same object it is added once, as operand 0 only.
    if (&iB != &iA && FAILED(boolean.AddOperand(1, iB))) {
      VEL_LOG_ERROR("[Faillure of:" << "polyBooleanOper2D.AddOperand(1, iB)" << "]");
      return 0;
    }
    if (FAILED(boolean.Run(iOperation))) {
      VEL_LOG_ERROR("[Faillure of:" << "polyBooleanOper2D.Run(iOperation)" << "]");
      return 0;
    }
    return 1;
  } catch (...) {
    VEL_LOG_ERROR("[Faillure of:" << "polyBooleanOper2D.Run(iOperation)" << "]");
    return 0;
  }
}

// Works in place on ioPolygon; false means that the box or the overlay failed, or that something
// threw.
bool VELTORSimplifyZone2DOperTool::ApplyVELPolyPolygonOverlay2D(VELPolyPolygon2D& ioPolygon) {
  try {
    VELMathBox2D box;
    if (FAILED(VELPolyGetBoundingBox(ioPolygon, box))) {
      VEL_LOG_ERROR("[Faillure of:" << "VELPolyGetBoundingBox(polyg2DFromMesh, Box2D)" << "]");
      return false;
    }
    box.Inflate(kOverlayBoxMargin);
    const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
    // A size of exactly 1000 still gets 100 cells, and 1001 gets 1000.
    const unsigned int cells = ioPolygon.GetSize() <= kLargePolygonSize ? kPartitionCells : kPartitionCellsLarge;
    const VELPolySpatialPartition2D partition(box, cells, 0.0);
    VELPolyPolygonOverlay2D overlay(&arithmetic, &partition);
    if (FAILED(overlay.Run(ioPolygon))) {
      VEL_LOG_ERROR("[Faillure of:" << "overlay2DOpe.Run(polyg2DFromMesh)" << "]");
      return false;
    }
    return true;
  } catch (...) {
    VEL_LOG_ERROR("[Faillure of:" << "overlay2DOpe.Run(polyg2DFromMesh)" << "]");
    return false;
  }
}
