/*
 * Overlays two operand polygons in one result polygon, records which operand each face comes from,
 * and tells what became of each operand boundary bar. Run calls RunImpl once per snap grid until
 * the outcome is final; RunImpl feeds both operands to the Boolean operator, runs it, marks the
 * holes, then builds one boundary-edge observer per operand. The bar-following observer must be
 * registered on the result before the run, because the final bar sets and vertex map come from its
 * callbacks. With a single operand the polygon is simply copied, and the copy callbacks fill the
 * same kinds of maps.
 */
#include "VELKIBPolySymmetricDiffOperator.h"
#include "VELTORSPowderBedReportLines.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "VELKIBPolySymmetricDiffObserver.h"
#include "boolean2d/VELPolyBooleanOper2D.h"
#include "exact/VELPolyExactArithmetic.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "polygon2d/VELPolySpatialPartition2D.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"

namespace {

/// Margin around the operands' box for the spatial partition of the overlay.
constexpr double kBoxInflation = 0.01;
/// Cells of that partition (an acceleration hint; results do not depend on it).
constexpr unsigned int kPartitionCells = 256;
/// Grids (mm, powers of two so that snapped coordinates are exact doubles) tried in turn when
/// the exact overlay cannot round its crossings; 0 is the operands' own positions. The coarsest
/// step, 1.5e-5 mm, stays far below the stock's chordal tolerances (of the order of 1e-3 mm).
constexpr double kSnapGrids[] = {0.0, 0x1p-24, 0x1p-20, 0x1p-16};
/// RunImpl's code for a failed Boolean run, which the next grid may mend (internal only).
constexpr VELKIBErrorTypes kBooleanRunFailed = static_cast<VELKIBErrorTypes>(-1);

// Rounds each coordinate to the nearest multiple of the grid; the zero grid returns early, which
// also avoids a division by zero. With a grid of 2^-16 (about 1.526e-5), x = 2e-5 gives 2e-5 /
// 1.526e-5 = 1.31, rounded to 1, hence about 1.526e-5.
VELMathPoint2D Snapped(const VELMathPoint2D& iPoint, double iGrid) {
  if (iGrid == 0.0) return iPoint;
  return {std::nearbyint(iPoint.x / iGrid) * iGrid, std::nearbyint(iPoint.y / iGrid) * iGrid};
}

/// Tells, for every result face of the overlay, whether it lies in exactly one operand (its
/// origin) or in both (a hole of the symmetric difference, marked once the run is over).
class CClassificationObserver : public VELPolyBooleanOper2D::Observer {
public:
  explicit CClassificationObserver(VELKIBPolySymmetricDiffOperator::FaceOriginMap& ioOrigins) : m_Origins(ioOrigins) {}
  // Equal flags, both true or both false, send the face to the holes; different flags record 1 for
  // the first operand or 2 for the second.
  HRESULT ClassifyFace(VELPolyFace2D* iFace, bool iInside0, bool iInside1) override {
    if (!iFace) return S_OK;
    if (iInside0 != iInside1)
      m_Origins[iFace] = iInside0 ? 1 : 2;
    else
      m_Holes.push_back(iFace);
    return S_OK;
  }
  const std::vector<VELPolyFace2D*>& GetHoles() const { return m_Holes; }

private:
  // Refers to the operator's own map, so the origins outlive this observer, which is local to
  // RunImpl.
  VELKIBPolySymmetricDiffOperator::FaceOriginMap& m_Origins;
  std::vector<VELPolyFace2D*> m_Holes;
};

/// Records, while one operand is copied into the result, each boundary bar with its copy.
class CCloneObserver : public VELPolyCopyOper2D::Observer {
public:
  CCloneObserver(VELKIBPolyBoundaryEdgeObserver::BarMap& ioBars, VELKIBPolyBoundaryEdgeObserver::VertexMap& ioVertices,
                 VELKIBPolySymmetricDiffOperator::InputToCopyVertexMap* ioInputToCopy)
      : m_Bars(ioBars), m_Vertices(ioVertices), m_InputToCopy(ioInputToCopy) {}
  using VELPolyCopyOper2D::Observer::Map;
  // A copy does not split bars, so each boundary bar gets a set of exactly one bar. Neighbouring
  // bars share vertices; emplace ignores the second arrival.
  void Map(VELPolyBar2D* iSource, VELPolyBar2D* iCopy) override {
    if (!VELPolyIsBoundaryBar(iSource)) return;
    m_Bars[iSource] = {iCopy};
    m_Vertices.emplace(iCopy->GetStartVertex(), 0);
    m_Vertices.emplace(iCopy->GetEndVertex(), 0);
  }
  void Map(VELPolyVertex2D* iSource, VELPolyVertex2D* iCopy) override {
    if (m_InputToCopy) (*m_InputToCopy)[iSource] = iCopy;
  }

private:
  VELKIBPolyBoundaryEdgeObserver::BarMap& m_Bars;
  VELKIBPolyBoundaryEdgeObserver::VertexMap& m_Vertices;
  VELKIBPolySymmetricDiffOperator::InputToCopyVertexMap* m_InputToCopy;
};

// The line number comes from the caller's __LINE__, so it tells which check of ChainBars refused
// the bars.
void WriteChainError(int iLine) {
  vel::stock::WritePlainLine("@@@@ Error when chaining sub-bars in ", "VELKIBPolyBoundaryEdgeObserver::ChainBars", " at line ", iLine);
}

}  // namespace

// ---- VELKIBPolyBoundaryEdgeObserver --------------------------------------------------------

VELKIBPolyBoundaryEdgeObserver::VELKIBPolyBoundaryEdgeObserver(std::shared_ptr<VELPolyPolygon2D> iPolygon,
                                                               BarMap&& ioBarMap, VertexMap&& ioVertexMap,
                                                               CollapsedBarMap&& ioCollapsedBars)
    : m_Polygon(std::move(iPolygon)),
      m_BarMap(std::move(ioBarMap)),
      m_VertexMap(std::move(ioVertexMap)),
      m_CollapsedBars(std::move(ioCollapsedBars)) {}

VELKIBPolyBoundaryEdgeObserver::~VELKIBPolyBoundaryEdgeObserver() = default;

// Gives back one reference, such as the one handed out by GetBoundaryEdgeObservers; a null pointer
// is ignored.
void VELKIBPolyBoundaryEdgeObserver::ReleaseObject(VELKIBPolyBoundaryEdgeObserver* iObserver) {
  if (iObserver) iObserver->Release();
}

// Turns an unordered set of n connected bars into the n + 1 vertices of the path they form. Every
// failure returns eKIBTooFewPoints with oChain empty, so a caller never sees a partial path. A
// closed ring of several bars has no end vertex and is refused.
VELKIBErrorTypes VELKIBPolyBoundaryEdgeObserver::ChainBars(const BarSet& iBars, std::vector<VELPolyVertex2D*>& oChain) {
  oChain.clear();
  oChain.reserve(iBars.size() + 1);
  if (iBars.empty()) {
    vel::stock::WritePlainLine("@@@@@ non sub-bars : invalid size");
    return eKIBTooFewPoints;
  }
  // Must come before the counting below, which dereferences every bar.
  if (std::find(iBars.begin(), iBars.end(), nullptr) != iBars.end()) {
    WriteChainError(__LINE__);
    return eKIBTooFewPoints;
  }
  // A lone bar needs no walk. Without this case, a bar starting and ending at the same vertex
  // would count that vertex twice and be refused for want of ends.
  if (iBars.size() == 1) {
    VELPolyVertex2D* start = nullptr;
    VELPolyVertex2D* end = nullptr;
    VELPolyPolygonTools2D::GetVertices(*iBars.begin(), start, end);
    oChain = {start, end};
    return eKIBNoError;
  }
  // Ends: vertices met once among the bars' ends, found in set order (first then second vertex).
  std::unordered_map<const VELPolyVertex2D*, int> uses;
  std::unordered_map<const VELPolyVertex2D*, std::vector<VELPolyBar2D*>> barsAt;  // in set order
  uses.reserve(2 * iBars.size());
  barsAt.reserve(2 * iBars.size());
  for (VELPolyBar2D* bar : iBars) {
    for (int side = 0; side < 2; ++side) {
      // For the bars (p,q) and (q,r) the counts are p = 1, q = 2, r = 1, so p and r are the ends.
      ++uses[bar->GetVertex(side)];
      barsAt[bar->GetVertex(side)].push_back(bar);
    }
  }
  VELPolyVertex2D* ends[2] = {nullptr, nullptr};
  int nbEnds = 0;
  for (VELPolyBar2D* bar : iBars) {
    for (int side = 0; side < 2; ++side) {
      VELPolyVertex2D* vertex = bar->GetVertex(side);
      if (uses[vertex] != 1) continue;
      // A third end means a branch or separate pieces, which no single path can cover: two bars
      // with no common vertex already give four ends.
      if (nbEnds == 2) {
        WriteChainError(__LINE__);
        oChain.clear();
        return eKIBTooFewPoints;
      }
      ends[nbEnds++] = vertex;
    }
  }
  // Reached with fewer than two ends, as for a ring, where each vertex is used twice.
  if (nbEnds != 2) {
    WriteChainError(__LINE__);
    return eKIBTooFewPoints;
  }
  // Walk from the first end: each step takes the first bar (set order) at the current vertex
  // other than the bar just used.
  VELPolyVertex2D* current = ends[0];
  // Null matches no bar, so the first step accepts the only bar at the starting end.
  const VELPolyBar2D* last = nullptr;
  oChain.push_back(current);
  for (std::size_t step = 0; step < iBars.size(); ++step) {
    const std::vector<VELPolyBar2D*>& candidates = barsAt[current];
    const auto next = std::find_if(candidates.begin(), candidates.end(), [&](VELPolyBar2D* b) { return b != last; });
    // The end count alone does not prove the bars connected. One bar (p,q) beside a separate
    // triangle has just the ends p and q; the first step reaches q, where only the bar just used
    // remains, and the walk stops here.
    if (next == candidates.end()) {
      WriteChainError(__LINE__);
      oChain.clear();
      return eKIBTooFewPoints;
    }
    last = *next;
    current = (*next)->GetOtherVertex(current);
    oChain.push_back(current);
  }
  return eKIBNoError;
}

// ---- VELKIBPolySymmetricDiffOperator --------------------------------------------------------

VELKIBPolySymmetricDiffOperator::VELKIBPolySymmetricDiffOperator(const VELPolyPolygon2D* iA, const VELPolyPolygon2D* iB)
    : m_OperandA(iA), m_OperandB(iB) {}

VELKIBPolySymmetricDiffOperator::~VELKIBPolySymmetricDiffOperator() = default;

// Makes a new polygon instead of emptying the old one, so boundary-edge observers from an earlier
// run keep their polygon through their shared pointer.
void VELKIBPolySymmetricDiffOperator::Reset() {
  m_BoundaryEdgeObserverA.Reset();
  m_BoundaryEdgeObserverB.Reset();
  m_InputToCopyVertexMap.clear();
  m_FaceOrigin.clear();
  m_Result = std::make_shared<VELPolyPolygon2D>();
}

void VELKIBPolySymmetricDiffOperator::FailAndClear() {
  // A failed run hands out an empty result and no observer, never a half-built one.
  Reset();
}

// With no operand at all, returns success with the empty polygon made by Reset.
VELKIBErrorTypes VELKIBPolySymmetricDiffOperator::Run() {
  Reset();
  if (m_OperandA && m_OperandB) {
    VELKIBErrorTypes code = eKIBNoError;
    for (double grid : kSnapGrids) {
      if (grid != 0.0) {
        VEL_LOG_WARNING("the exact overlay could not round its crossings: again with the operands on a grid of "
                        << grid << " mm");
        // Drops the partial polygon and the face origins of the failed attempt, which the next one
        // would otherwise add to.
        Reset();
      }
      // The operand-vertex map is always followed through the run (the vertices that zero-length
      // bars shrink to are read from it); it is handed out only when asked.
      InputToCopyVertexMap copies;
      VELKIBPolySymmetricDiffObserver observer(m_Verbose, &copies);
      // Registered before any bar is fed, so that the edits made during the run reach the
      // observer. It is a local object: the matching unregistration must happen before it goes out
      // of scope, which is why RunImpl's result is stored rather than returned at once.
      m_Result->RegisterObserver(&observer);
      code = RunImpl(observer, grid, copies);
      m_Result->UnregisterObserver(&observer);
      if (code == eKIBNoError && m_KeepInputToCopyVertexMap) m_InputToCopyVertexMap = std::move(copies);
      // Only a failed Boolean run is worth another grid; other failures are final.
      if (code != kBooleanRunFailed) break;
    }
    // Reached with this code only when every grid has failed; the internal value must not leave
    // Run.
    if (code == kBooleanRunFailed) code = eKIBGeometryFailed;
    if (code != eKIBNoError) FailAndClear();
    return code;
  }
  if (m_OperandA || m_OperandB) {
    // Bound to the handle of the operand present; the other handle stays null after Reset.
    rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver>& observer = m_OperandA ? m_BoundaryEdgeObserverA : m_BoundaryEdgeObserverB;
    const VELKIBErrorTypes code = DuplicateOperandInResult(m_OperandA ? *m_OperandA : *m_OperandB, observer);
    if (code != eKIBNoError) {
      VEL_LOG_ERROR("VELKIBPolySymmetricDiffOperator::DuplicateOperandInResult");
      FailAndClear();
    }
    return code;
  }
  return eKIBNoError;
}

// Makes one attempt on one grid. Only a failure of the Boolean run itself returns
// kBooleanRunFailed and lets Run try the next grid; the other failures end the loop.
VELKIBErrorTypes VELKIBPolySymmetricDiffOperator::RunImpl(VELKIBPolySymmetricDiffObserver& ioObserver, double iGrid,
                                                          InputToCopyVertexMap& ioCopies) {
  ioCopies.reserve(static_cast<std::size_t>(m_OperandA->GetMaxVertexIndex()) +
                   static_cast<std::size_t>(m_OperandB->GetMaxVertexIndex()));
  VELMathBox2D box, boxB;
  Poly::ComputeBoundingBox(*m_OperandA, box);
  // The box is built from the unsnapped positions. Snapping moves a coordinate by at most half a
  // step, 2^-17 or about 7.6e-6 on the coarsest grid, against a kBoxInflation of 0.01.
  Poly::ComputeBoundingBox(*m_OperandB, boxB);
  box.AddInside(boxB);
  box.Inflate(kBoxInflation);

  VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  VELPolySpatialPartition2D partition(box, kPartitionCells, 0.0);
  VELPolyBooleanOper2D oper(&arithmetic, &partition);
  if (FAILED(oper.Set(m_Result.get(), 0, nullptr))) {
    VEL_LOG_ERROR("VELPolyBooleanOper2D::Set");
    return eKIBGeometryFailed;
  }
  BoundaryBarMap boundaryA, boundaryB;
  // The operand numbers 0 and 1 must match the order of the flags in ClassifyFace, which turns
  // them into the origins 1 and 2.
  if (CopyPolygonInBooleanOperator(oper, *m_OperandA, 0, boundaryA, iGrid, ioCopies) != 0 ||
      CopyPolygonInBooleanOperator(oper, *m_OperandB, 1, boundaryB, iGrid, ioCopies) != 0) {
    VEL_LOG_ERROR("VELKIBPolySymmetricDiffOperator::CopyPolygonInBooleanOperator");
    return eKIBGeometryFailed;
  }
  ioObserver.Reserve(boundaryA.size() + boundaryB.size());
  // Each fed bar starts as the only member of the set it is the key of; splits, merges and
  // removals then change the set. This must precede the run, or the first edits would find no set
  // to update. The key may stand for a bar that is later removed, so after the run it serves only
  // for lookup.
  for (const BoundaryBarMap* boundary : {&boundaryA, &boundaryB})
    for (const auto& [operandBar, operatorBar] : *boundary) ioObserver.Follow(operatorBar, operatorBar);

  CClassificationObserver classification(m_FaceOrigin);
  if (FAILED(oper.Run(VELPolyBooleanOper2D::eBooleanNone, &classification))) {
    VEL_LOG_ERROR("VELPolyBooleanOper2D::Run");
    return kBooleanRunFailed;
  }
  // Holes have no entry in m_FaceOrigin, so GetOriginOperand answers 0 for them.
  for (VELPolyFace2D* face : classification.GetHoles()) m_Result->SetHoleFace(face, true);

  // Reads the bar sets and the vertex map only now, once the callbacks have brought both up to
  // date with the splits and merges of the run.
  if (CreateAndFillBoundaryEdgeObserver(boundaryA, ioObserver.GetBarsToFollow(), ioCopies, m_BoundaryEdgeObserverA) != 0) {
    VEL_LOG_ERROR("VELKIBPolySymmetricDiffOperator::CreateAndFillBoundaryEdgeObserver (operand A)");
    return eKIBGeometryFailed;
  }
  if (CreateAndFillBoundaryEdgeObserver(boundaryB, ioObserver.GetBarsToFollow(), ioCopies, m_BoundaryEdgeObserverB) != 0) {
    VEL_LOG_ERROR("VELKIBPolySymmetricDiffOperator::CreateAndFillBoundaryEdgeObserver (operand B)");
    return eKIBGeometryFailed;
  }
  return eKIBNoError;
}

// Feeds one operand in a fixed order: vertices first, since bars are built from their copies, then
// face loops, then wires. The lambdas and loops share one result, so the first failure stops the
// feeding; the return value is 0 or that failure code.
int VELKIBPolySymmetricDiffOperator::CopyPolygonInBooleanOperator(VELPolyBooleanOper2D& ioOperator,
                                                                  const VELPolyPolygon2D& iPolygon, int iOperand,
                                                                  BoundaryBarMap& oBoundaryBars, double iGrid,
                                                                  InputToCopyVertexMap& ioCopies) {
  HRESULT result = S_OK;
  auto copyOf = [&](const VELPolyVertex2D* iVertex) -> VELPolyVertex2D* {
    const auto found = ioCopies.find(iVertex);
    return found == ioCopies.end() ? nullptr : found->second;
  };
  // Records the pair of operand bar and fed bar only after a success and only for boundary bars; a
  // null iRecordFor feeds the bar without recording it.
  auto addBar = [&](VELPolyVertex2D* iStart, VELPolyVertex2D* iEnd, int iFlag, VELPolyBar2D* iRecordFor) {
    VELPolyBar2D* bar = nullptr;
    result = ioOperator.AddBar(iOperand, iStart, iEnd, iFlag, bar);
    if (SUCCEEDED(result) && iRecordFor && VELPolyIsBoundaryBar(iRecordFor)) oBoundaryBars[iRecordFor] = bar;
    return SUCCEEDED(result);
  };

  for (VELPolyVertexIter2D vertices(iPolygon); VELPolyVertex2D* vertex = vertices.Current(); vertices.Next()) {
    VELPolyVertex2D* copy = nullptr;
    result = ioOperator.AddVertex(iOperand, Snapped(vertex->GetPosition(), iGrid), copy);
    if (FAILED(result)) break;
    ioCopies[vertex] = copy;
  }
  for (VELPolyFaceIter2D faces(iPolygon, 1); SUCCEEDED(result) && faces.Current(); faces.Next()) {
    result = ioOperator.BeginFace(iOperand);
    for (VELPolyFaceLoopIter2D loops(faces.Current()); SUCCEEDED(result) && loops.Current(); loops.Next()) {
      const VELPolyBarUse2D* first = loops.Current()->GetFirstUse();
      // A loop without uses has nothing to feed.
      if (!first) continue;
      const VELPolyBarUse2D* use = first;
      // The uses of a loop form a ring, so this stops on the last use and leaves the closing bar
      // for later. For vertices v0, v1, v2 it adds v0-v1 and v1-v2, and the closing bar is v2-v0.
      for (; use->GetNext() != first; use = use->GetNext()) {
        if (!addBar(copyOf(use->GetStartVertex()), copyOf(use->GetNext()->GetStartVertex()), 1, use->GetBar())) break;
      }
      // The break above leaves only the inner loop; without this check the closing bar would still
      // be added and could overwrite the failure in result.
      if (FAILED(result)) break;
      VELPolyVertex2D* lastCopy = copyOf(use->GetStartVertex());
      VELPolyVertex2D* firstCopy = copyOf(first->GetStartVertex());
      // A loop with a single use has the same first and last vertex and gets no closing bar.
      if (lastCopy && firstCopy && lastCopy != firstCopy) addBar(lastCopy, firstCopy, 1, use->GetBar());
    }
  }
  for (VELPolyWireIter2D wires(iPolygon); SUCCEEDED(result) && wires.Current(); wires.Next()) {
    // Unlike loops, wires end at a null use, so they have no closing bar. They are fed with flag 0
    // and are not recorded, hence never followed.
    for (const VELPolyBarUse2D* use = wires.Current()->GetFirstUse(); use; use = use->GetNext()) {
      if (!addBar(copyOf(use->GetStartVertex()), copyOf(use->GetEndVertex()), 0, nullptr)) break;
    }
  }
  // For an orientation that is neither of these two, the operator's setting is left alone.
  if (iPolygon.GetOrientation() == VELPolyPolygon2D::eCounterClockwise) ioOperator.SetOrientation(iOperand, 1);
  if (iPolygon.GetOrientation() == VELPolyPolygon2D::eClockwise) ioOperator.SetOrientation(iOperand, -1);
  return SUCCEEDED(result) ? 0 : result;
}

// Joins the two steps of the mapping, operand bar to fed bar and fed bar to its final pieces, into
// operand bar to pieces.
VELKIBErrorTypes VELKIBPolySymmetricDiffOperator::CreateAndFillBoundaryEdgeObserver(
    const BoundaryBarMap& iBoundaryBars, const BarsToFollow& iBarsToFollow, const InputToCopyVertexMap& iCopies,
    rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver>& oObserver) const {
  VELKIBPolyBoundaryEdgeObserver::BarMap bars;
  VELKIBPolyBoundaryEdgeObserver::VertexMap vertices;
  VELKIBPolyBoundaryEdgeObserver::CollapsedBarMap collapsed;
  bars.reserve(iBoundaryBars.size());
  vertices.reserve(iBoundaryBars.size());
  for (const auto& [operandBar, operatorBar] : iBoundaryBars) {
    const auto followed = iBarsToFollow.find(operatorBar);
    // A missing key is an error, since RunImpl follows each recorded bar before the run; an empty
    // set is a normal outcome, handled below.
    if (followed == iBarsToFollow.end()) {
      vel::stock::WritePlainLine("@@@@ Copied bar not found in iBarsToFollow");
      return eKIBGeometryFailed;
    }
    for (VELPolyBar2D* piece : followed->second) {
      VELPolyVertex2D* start = nullptr;
      VELPolyVertex2D* end = nullptr;
      if (FAILED(VELPolyPolygonTools2D::GetVertices(piece, start, end))) {
        VEL_LOG_ERROR("VELPolyPolygonTools2D::GetVertices");
        return eKIBGeometryFailed;
      }
      vertices.emplace(start, 0);
      vertices.emplace(end, 0);
    }
    if (followed->second.empty()) {
      // No piece: the bar has zero length in the result; it shrank to its start's vertex.
      const auto shrunk = iCopies.find(operandBar->GetStartVertex());
      // The copies map was updated at each vertex merge, so it gives the surviving vertex rather
      // than the one first fed.
      if (shrunk != iCopies.end() && shrunk->second) {
        collapsed.emplace(operandBar, shrunk->second);
        vertices.emplace(shrunk->second, 0);
      }
    }
    // Collapsed bars are entered too, with an empty set, so each boundary bar has an entry.
    bars.emplace(operandBar, followed->second);
  }
  // The observer shares ownership of m_Result, so the polygon its bars and vertices belong to
  // lives on after the operator is reset.
  oObserver = rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver>::Attach(
      new VELKIBPolyBoundaryEdgeObserver(m_Result, std::move(bars), std::move(vertices), std::move(collapsed)));
  return eKIBNoError;
}

// Handles a lone operand without a Boolean run: nothing is split or collapsed, and m_FaceOrigin
// stays empty because GetOriginOperand deduces the origin from the absent operand.
VELKIBErrorTypes VELKIBPolySymmetricDiffOperator::DuplicateOperandInResult(const VELPolyPolygon2D& iOperand,
                                                                           rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver>& oObserver) {
  oObserver.Reset();
  if (m_KeepInputToCopyVertexMap) m_InputToCopyVertexMap.reserve(static_cast<std::size_t>(iOperand.GetMaxVertexIndex()));
  VELKIBPolyBoundaryEdgeObserver::BarMap bars;
  VELKIBPolyBoundaryEdgeObserver::VertexMap vertices;
  CCloneObserver clone(bars, vertices, m_KeepInputToCopyVertexMap ? &m_InputToCopyVertexMap : nullptr);
  if (FAILED(VELPolyCopyOper2D().Run(iOperand, *m_Result, &clone))) {
    VEL_LOG_ERROR("VELPolyCloneOper2D::Run");
    return eKIBGeometryFailed;
  }
  m_Result->SetOrientation(iOperand.GetOrientation());
  oObserver = rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver>::Attach(
      new VELKIBPolyBoundaryEdgeObserver(m_Result, std::move(bars), std::move(vertices)));
  return eKIBNoError;
}

// Returns 1 or 2 for the operand the face comes from, and 0 for a null face, a hole or a face the
// run did not classify. The single-operand answers come first because that path fills no origin
// map.
int VELKIBPolySymmetricDiffOperator::GetOriginOperand(const VELPolyFace2D* iFace) const {
  if (!iFace) return 0;
  if (!m_OperandA) return 2;
  if (!m_OperandB) return 1;
  const auto found = m_FaceOrigin.find(iFace);
  return found == m_FaceOrigin.end() ? 0 : found->second;
}

// An out pointer is left untouched when its observer does not exist, so callers should set it to
// null beforehand. Each pointer received must be given back once, for instance through
// ReleaseObject.
void VELKIBPolySymmetricDiffOperator::GetBoundaryEdgeObservers(VELKIBPolyBoundaryEdgeObserver** oA,
                                                               VELKIBPolyBoundaryEdgeObserver** oB) const {
  // Each handed-out pointer carries the reference of a copied handle.
  if (m_BoundaryEdgeObserverA && oA) *oA = rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver>(m_BoundaryEdgeObserverA).Detach();
  if (m_BoundaryEdgeObserverB && oB) *oB = rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver>(m_BoundaryEdgeObserverB).Detach();
}
