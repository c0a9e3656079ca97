/*
 * Cuts a top and a bottom mesh into a matching pair with a 2D polygon, and holds the polygon
 * offset, thin-face removal, vertex test and sliver removal that go with it. In a cut, each result
 * feeds the next: the outline of the chosen top piece becomes the cutter of the bottom mesh, and
 * the outline of the bottom piece may in turn cut the top mesh again. The area of the original
 * cutter stays the yardstick throughout. Calls share nothing but two atomic counters that number
 * dumps; all other state is local or comes in through the arguments.
 */
#include "VELTORSupportZoneCutter.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <cmath>
#include <memory>
#include <string>

#include "VELKIBTimeMeasure.h"
#include "VELTORSplitOverlapingByPropagationOper.h"
#include "VELTORSupportZoneDumps.h"
#include "VELTORSupportZonePolygonTools.h"
#include "math/VELTolerance.h"
#include "meshops/VELPolyBodyCheckedEditor.h"
#include "meshops/VELPolyBodyRemoveIntersectingSlivers.h"
#include "boolean2d/VELPolyBooleanOper2D.h"
#include "offset2d/VELPolyOffsetOper2D.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELLogLines.h"

namespace VELTORComputeSupportZoneImplQINTool {

namespace {

// Both counters only number debug dumps; they are atomic because the zone tasks cut and offset
// on several threads at once.
std::atomic<std::int32_t> gCutWith2DCutterCalls{0};
std::atomic<std::int32_t> gRefusedOffsets{0};

// A bottom outline whose area differs from the cutter's by more than this fraction makes the
// top mesh be cut again with that outline.
constexpr double kRecutAreaRatio = 0.001;
// Category of the process-wide tolerance of the rounded offsets.
constexpr int kOffsetToleranceCategory = 3;
// Mode of the checked editor of the sliver removal (the editor edits its own copy in every mode).
constexpr int kCheckedEditorMode = 2;

// Accepts a null pointer, so a split that returned nothing and one that returned an empty mesh are
// handled alike.
bool HasTriangles(const rpl::SharedPtr<VELIPolyMesh>& iMesh) { return iMesh && iMesh->GetNbTriangles() > 0; }

// Runs the split and prints its timing line.
rpl::SharedPtr<VELIPolyMesh> TimedSplit(const VELTORSplitAlong2DPoly& iSplit, const VELIPolyMesh& iMesh,
                                        const VELPolyPolygon2D& iPolygon, bool iReverse, const char* iStep,
                                        const char* iStatement) {
  VELKIBTimeMeasure watch;
  watch.Start();
  // The watch encloses the split alone, so the dumps written around it do not weigh on the printed
  // time.
  rpl::SharedPtr<VELIPolyMesh> cut = iSplit.Run(iMesh, iPolygon, iReverse);
  watch.Stop();
  vel::log::WritePerfoStepTime(iStep, watch.GetWallTime(), iStatement);
  return cut;
}

void DumpIfAny(const rpl::SharedPtr<VELIPolyMesh>& iMesh, const std::string& iName) {
  if (iMesh) DUMPPOLY(*iMesh, iName);
}

std::string OffsetCallText(double iOffset, double iSag) {
  return vel::log::Format([&](std::ostream& oStream) { oStream << " makeOffset2D.Run(" << iOffset << "," << iSag << ","; });
}

}  // namespace

// The comparison is strict and one low vertex is enough. With m_Zmax = 5, a triangle with z values
// 5, 5 and 4.9 passes, while one lying flat at z = 5 is rejected.
bool ZmaxFilter::operator()(const int& iTriangle, const std::array<int, 3>& iVertexIds,
                            const std::array<VELMathPoint, 3>& iPositions) const {
  return iPositions[0].z < m_Zmax || iPositions[1].z < m_Zmax || iPositions[2].z < m_Zmax;
}

std::int32_t GetCutWith2DCutterCallCount() { return gCutWith2DCutterCalls.load(); }
std::int32_t GetRefusedOffsetCount() { return gRefusedOffsets.load(); }

bool CutWith2DCutter(const VELIPolyMesh& iMeshTop, const VELIPolyMesh& iMeshBot, const VELPolyPolygon2D& iCutter,
                     rpl::SharedPtr<VELIPolyMesh>& oTopCut, rpl::SharedPtr<VELIPolyMesh>& oBottomCut) {
  // fetch_add gives concurrent calls distinct numbers, and the value before the increment is used,
  // so the first call's dumps start with "body0_". The cutter's address follows the number.
  const std::string base = std::to_string(gCutWith2DCutterCalls.fetch_add(1)) + "_" + AddressText(&iCutter);
  DEBUGDUMPOVERLAY(iCutter, "body" + base + "_.cutter");
  DUMPPOLY(iMeshTop, "body" + base + ".top.poly");
  DUMPPOLY(iMeshBot, "body" + base + ".bot.poly");
  // The references may still hold meshes of an earlier call. Clearing them first means an early
  // return shows null for every step that was not reached. The input meshes must therefore be
  // owned by something other than these two references.
  oTopCut.Reset();
  oBottomCut.Reset();

  // Taken once from the caller's cutter and used for every later choice and for the recut test, so
  // the reference does not drift as the outlines replace one another.
  const double Aref = Poly::GetArea(iCutter);
  const VELTORSplitAlong2DPoly topSplit;
  oTopCut = TimedSplit(topSplit, iMeshTop, iCutter, true, "CutTop", "oTopCut = Cutter2D.Run(iMeshTop, cuttingFace, true);");
  // A cut without triangle has nothing to pair: it fails like a missing cut.
  if (!HasTriangles(oTopCut)) return false;
  DumpIfAny(oTopCut, "oTopCut" + base + ".poly");
  oTopCut = ChooseBestArea(oTopCut, Aref, nullptr);
  DumpIfAny(oTopCut, "oTopCutChoosed" + base + ".poly");

  const std::pair<double, double> topRange = GetZRange(*oTopCut);
  const double topLow = topRange.first;
  const double topHigh = topRange.second;
  // The split receives only the address of this filter, so it has to live until the bottom split
  // has run.
  const ZmaxFilter belowTop(topHigh);
  vel::log::WritePlain(
      vel::log::Format([&](std::ostream& oStream) { oStream << "Top min" << topLow << " max" << " " << topHigh << "\n"; }));

  VELPolyPolygon2D FaceFromTop;
  FaceFromTop.SetOrientation(iCutter.GetOrientation());
  std::int64_t nbHole = 0;
  if (BuildPolygon2DWithMeshLoops(*oTopCut, true, FaceFromTop, nbHole, true, true) != eKIBNoError) {
    DUMPPOLY(*oTopCut, "myTopCut" + base + ".poly");
  }

  // The uncut bottom mesh goes in here with the top piece's outline instead of the original
  // cutter, so the two pieces share a border even where the top mesh did not fill the cutter.
  VELTORSplitAlong2DPoly bottomSplit;
  bottomSplit.SetFilter(&belowTop);
  oBottomCut = TimedSplit(bottomSplit, iMeshBot, FaceFromTop, false, "CutBot",
                          "oBotCut = Cutter2D.Run(iMeshBot, FaceFromTop2, false);");
  if (!HasTriangles(oBottomCut)) return false;
  DumpIfAny(oBottomCut, "oBotCut" + base + ".poly");

  // topLow is passed by address because the limit is optional: the other selections pass null and
  // go by the reference area without a height limit.
  oBottomCut = ChooseBestArea(oBottomCut, Aref, &topLow);
  if (oBottomCut && oBottomCut->GetNbVertices() > 0) {
    // The chosen bottom piece may still overlap itself in the xy plane, so it is split into pieces
    // and the best one is selected again. A null or vertex-less choice skips this and is caught by
    // the triangle test below.
    VELTORSplitOverlapingByPropagationOper propagation;
    propagation.SetFilterAreaRatio(0.0);
    propagation.SetStopAtFirstGroup(false);
    const std::vector<rpl::SharedPtr<VELIPolyMesh>> pieces = propagation.Run(*oBottomCut, false);
    oBottomCut = ChooseBestAreaOfMeshes(pieces, Aref, nullptr);
  }
  DumpIfAny(oBottomCut, "oBotCutBest" + base + ".poly");
  if (!HasTriangles(oBottomCut)) return false;

  VELPolyPolygon2D FaceFromBot;
  FaceFromBot.SetOrientation(iCutter.GetOrientation());
  if (BuildPolygon2DWithMeshLoops(*oBottomCut, true, FaceFromBot, nbHole, false, true) != eKIBNoError) {
    VEL_LOG_FAILUREOF("BuildPolygon2DWithMeshLoops(*oBotCut, true, FaceFromBot, nbHole, false, true)");
  }
  // The gap is taken relative to the cutter's area. With Aref = 200, a bottom outline of 199.7
  // gives 0.3 / 200 = 0.0015, above 0.001, and the top is cut again; an outline of 199.9 gives
  // 0.0005 and the first top piece stays.
  const double deltaabs = std::fabs(Poly::GetArea(FaceFromBot) - Aref);
  const double delta = deltaabs / Aref;
  vel::log::WritePlain(vel::log::Format(
      [&](std::ostream& oStream) { oStream << "deltaabs = " << deltaabs << " delta % = " << 100.0 * delta << "\n"; }));
  if (delta > kRecutAreaRatio) {
    vel::log::WritePlain("Recut Top\n");
    const VELTORSplitAlong2DPoly recut;
    // Starts from the full top mesh, not from the piece already cut, and overwrites that piece.
    oTopCut = TimedSplit(recut, iMeshTop, FaceFromBot, true, "ReCutTop",
                         "oTopCut = Cutter2D.Run(iMeshTop, FaceFromBot, true);");
  }
  // Both are tested again because the recut may have replaced a good top piece with a null or
  // empty one.
  return HasTriangles(oTopCut) && HasTriangles(oBottomCut);
}

// The operator hands back a separate polygon through a raw pointer, and ioPolygon is touched only
// once that polygon is known to exist. There are three outcomes: S_OK with a polygon replaces the
// input, S_OK without one is logged and dumped but not counted, and any other code counts as a
// refusal.
bool ApplyOffset2D(VELPolyPolygon2D& ioPolygon, double iOffset, double iSag) {
  VELPolyOffsetOper2D makeOffset2D(ioPolygon, GetIsolatedScaledVELTolerance(kOffsetToleranceCategory), nullptr);
  const VELPolyRoundedOffsetBehavior2D behavior(iSag);
  VELPolyPolygon2D* rawResult = nullptr;
  const HRESULT code = makeOffset2D.Run(iOffset, behavior, rawResult);
  // Takes ownership before the code is examined, so a polygon returned along with a refusal is
  // also released on every path.
  const std::unique_ptr<VELPolyPolygon2D> result(rawResult);
  if (code == S_OK && result) {
    ioPolygon.Clear();
    VELPolyCopyOper2D().Run(*result, ioPolygon);
    return true;
  }
  if (code == S_OK) {
    vel::log::WritePlain("return nullptr," + OffsetCallText(iOffset, iSag) + "\n");
    DEBUGDUMPOVERLAY(ioPolygon, "offsetPolygon");
    return false;
  }
  // Adding 1 makes the number in the dump names start at 1 and equal the refusal count just after
  // this call.
  const std::string refusal = std::to_string(gRefusedOffsets.fetch_add(1) + 1);
  vel::log::WritePlain(vel::log::Format([&](std::ostream& oStream) { oStream << "not S_OK " << code; }) +
                       OffsetCallText(iOffset, iSag) + "\n");
  DEBUGDUMPOVERLAY(ioPolygon, refusal + "offsetPolygon");
  if (result) DEBUGDUMPOVERLAY(*result, refusal + "offsetPolygon2");
  return false;
}

// Tests each face alone by shrinking it from all sides by half the width. With iWidth = 2 each
// side moves in by 1, so a strip 1.5 wide vanishes and is dropped, while one 3 wide leaves a strip
// 1 wide and is kept. The shrunken shape serves only as the test; the original face is what gets
// copied. If every face is thin, the polygon ends up empty.
VELKIBErrorTypes RemoveFacesWithSmallWidthFace(VELPolyPolygon2D& ioPolygon, double iWidth, bool iUnite) {
  // The faces gathered in kept point into this polygon, so it must stay alive and unmodified until
  // they have been copied into thick.
  VELPolyPolygon2D work;
  if (iUnite) {
    ApplyBooleanOperation(VELPolyBooleanOper2DBase::eBooleanUnion, ioPolygon, ioPolygon, work, true, VELPolyExactArithmetic::eDouble);
  } else {
    VELPolyCopyOper2D().Run(ioPolygon, work);
  }
  const VELPolySharpOffsetBehavior2D DefaultSharpOffsetBehavior(iWidth / 10.0, 0);
  std::vector<VELPolyFace2D*> kept;
  bool isAnyFaceThin = false;
  VELPolyFaceIter2D faces(work, 0);
  for (VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) {
    // Isolating the face keeps its neighbours from influencing the offset, so the result speaks
    // for this face only.
    VELPolyPolygon2D alone;
    FaceAdderVertexMap vertexMap;
    FaceAdder(*face, alone, vertexMap);
    alone.SetOrientation(ioPolygon.GetOrientation());
    VELPolyOffsetOper2D makeOffset2D(alone);
    VELPolyPolygon2D* rawOffset = nullptr;
    const HRESULT code = makeOffset2D.Run(-iWidth * 0.5, DefaultSharpOffsetBehavior, rawOffset);
    const std::unique_ptr<VELPolyPolygon2D> FaceWithOffset(rawOffset);
    // Only negative codes abort. ioPolygon has not been written at this point, which is what keeps
    // it unchanged on failure.
    if (code < 0) {
      VEL_LOG_FAILUREOF("makeOffset2D.Run(-width / 2, DefaultSharpOffsetBehavior, FaceWithOffset)");
      return eKIBHostFailure;
    }
    // Fewer than three vertices cannot bound an area, so such a result counts as vanished, just
    // like a null one.
    if (FaceWithOffset && FaceWithOffset->GetNbVertices() >= 3) {
      kept.push_back(face);
    } else {
      isAnyFaceThin = true;
    }
  }
  // Returning before any write also discards the union made for iUnite: merged faces reach
  // ioPolygon only when at least one thin face is removed.
  if (!isAnyFaceThin) return eKIBNoError;
  VEL_LOG_INFO("Removal Some Thin Zone ");
  VELPolyPolygon2D thick;
  thick.SetOrientation(ioPolygon.GetOrientation());
  FaceAdderVertexMap vertexMap;
  for (const VELPolyFace2D* face : kept) FaceAdder(*face, thick, vertexMap);
  ioPolygon.Clear();
  VELPolyCopyOper2D().Run(thick, ioPolygon);
  return eKIBNoError;
}

// Works in two stages: it lists which triangles use each edge at the vertex, then joins triangles
// sharing an edge and checks that a single group remains. For triangles 0 and 1 with other ends
// (7, 8) and (8, 9), edge 8 joins them and the vertex is manifold. A further triangle 2 with ends
// (20, 21) shares no edge with them, stays in its own group and makes the result false.
bool IsManifoldVertex(const VELIPolySurface& iMesh, int iVertex) {
  if (!iMesh.IsVertex(iVertex)) return false;
  const rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> neighborhood = iMesh.GetVertexFacetNeighborhood();
  const std::span<const int> triangles = neighborhood->GetVertexFacetSpan(iVertex);
  if (triangles.empty()) return true;
  // Union-find over the vertex's triangles, joined through the edges at the vertex.
  std::vector<std::size_t> parent(triangles.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  // Each step also points the entry at its grandparent, which shortens the chains for later
  // lookups.
  const auto root = [&parent](std::size_t iIndex) {
    while (parent[iIndex] != iIndex) iIndex = parent[iIndex] = parent[parent[iIndex]];
    return iIndex;
  };
  std::vector<std::pair<int, std::size_t>> edgeUses;  // (other end of an edge at the vertex, triangle)
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    int corners[3];
    iMesh.GetTriangle(triangles[i], corners);
    for (int corner = 0; corner < 3; ++corner) {
      if (corners[corner] != iVertex) continue;
      for (const int other : {corners[(corner + 1) % 3], corners[(corner + 2) % 3]}) {
        if (other != iVertex) edgeUses.emplace_back(other, i);
      }
    }
  }
  // Sorting brings the uses of one edge together for the scan below. Removing repeats matters for
  // a triangle that names a vertex twice: it would otherwise count as two users of the edge and
  // could pass for a fin.
  std::sort(edgeUses.begin(), edgeUses.end());
  edgeUses.erase(std::unique(edgeUses.begin(), edgeUses.end()), edgeUses.end());
  for (std::size_t first = 0; first < edgeUses.size();) {
    std::size_t last = first;
    while (last < edgeUses.size() && edgeUses[last].first == edgeUses[first].first) ++last;
    if (last - first > 2) return false;  // a fin: three or more triangles on one edge
    // An edge with a single user is a border and joins nothing, as the loop body does not run.
    for (std::size_t k = first + 1; k < last; ++k) parent[root(edgeUses[k].second)] = root(edgeUses[first].second);
    first = last;
  }
  const std::size_t fan = root(0);
  for (std::size_t i = 1; i < triangles.size(); ++i) {
    if (root(i) != fan) return false;
  }
  return true;
}

std::vector<VELMathPoint> NonManifoldVertexPositions(const VELIPolySurface& iMesh) {
  std::vector<VELMathPoint> positions;
  // Vertex id 0 both starts the walk and marks its end, so it never stands for a real vertex here.
  for (int vertex = iMesh.GetNextVertex(0); vertex != 0; vertex = iMesh.GetNextVertex(vertex)) {
    if (IsManifoldVertex(iMesh, vertex)) continue;
    VELMathPoint position;
    iMesh.GetVertexPosition(vertex, position);
    positions.push_back(position);
  }
  return positions;
}

// Duplicate micro topology is removed before the remover receives the editor, so it works on the
// reduced body. A failed run, a null result and a failed conversion back to a mesh all fall
// through to the input mesh, so a caller gets a non-null mesh but must not assume it is a fresh
// copy.
rpl::SharedPtr<VELIPolyMesh> RemoveSlivers(VELIPolyMesh& iMesh) {
  VELPolyBodyCheckedEditor editor(iMesh, VELGetDefaultTolerance(), kCheckedEditorMode);
  editor.RemoveDuplicateMicroTopology();
  VELPolyBodyRemoveIntersectingSlivers remover(editor);
  if (remover.Run() >= 0) {
    if (const rpl::SharedPtr<VELPolyBody> cleaned = remover.GetResult(1)) {
      if (rpl::SharedPtr<VELIPolyMesh> mesh = MakeMeshFromBody(*cleaned)) return mesh;
    }
  }
  return rpl::SharedPtr<VELIPolyMesh>(&iMesh);
}

}  // namespace VELTORComputeSupportZoneImplQINTool
