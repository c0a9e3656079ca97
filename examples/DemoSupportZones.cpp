/*
 * Finds the overhangs of a part, has the library pair them with surfaces below, and measures the
 * result independently. ComputeSupportZones collects top and bottom patches, runs the computation,
 * then walks the pairs to check heights, add up areas and write meshes. Plan supplies the areas on
 * both sides of the coverage check, so input and output are measured alike. The outcome gathers in
 * one SupportZoneSummary, which IsSound judges afterwards.
 */
#include "DemoSupportZones.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "VELPolyFileOBJdouble.h"
#include "VELTORComputeSupportZone.h"
#include "VELTORTriangleSelector.h"
#include "math/VELMathBox.h"
#include "mesh/VELPolyMeshImpl.h"

namespace demo {
namespace {

// Seen from above: the sum of the triangles' xy areas, and the length of the border edges.
struct PlanFigures {
  double m_Area = 0.0;
  double m_BorderLength = 0.0;
};

// Works from vertex ids alone: an edge found in one triangle only is a border edge. Two triangles
// that touch without sharing ids therefore both count the touching edge as border.
PlanFigures Plan(const VELIPolyMesh& iMesh) {
  PlanFigures figures;
  std::vector<std::pair<int, int>> edges;
  for (int t = iMesh.GetNextTriangle(0); t > 0; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    VELMathPoint p[3];
    if (iMesh.GetTriangle(t, v) != S_OK) continue;
    for (int k = 0; k < 3; ++k) iMesh.GetVertexPosition(v[k], p[k]);
    // Half the cross product of two sides in xy. The absolute value makes triangles facing down
    // count like those facing up, and a vertical triangle adds 0.
    figures.m_Area += 0.5 * std::fabs((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x));
    // Storing the smaller id first makes the edge 3-1 of one triangle equal to the edge 1-3 of its
    // neighbour.
    for (int k = 0; k < 3; ++k) edges.emplace_back(std::min(v[k], v[(k + 1) % 3]), std::max(v[k], v[(k + 1) % 3]));
  }
  // Sorting puts equal edges side by side, so comparing with the two neighbours is enough.
  // Triangles 1-2-3 and 1-3-4 give 1-3 twice, which leaves four border edges.
  std::sort(edges.begin(), edges.end());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const bool shared = (i > 0 && edges[i - 1] == edges[i]) || (i + 1 < edges.size() && edges[i + 1] == edges[i]);
    if (shared) continue;
    VELMathPoint a, b;
    iMesh.GetVertexPosition(edges[i].first, a);
    iMesh.GetVertexPosition(edges[i].second, b);
    figures.m_BorderLength += std::hypot(b.x - a.x, b.y - a.y);
  }
  return figures;
}

VELMathBox BoxOf(const VELTORSupportZone& iZone) {
  VELMathBox box;
  if (iZone.GetPolyMesh()) iZone.GetPolyMesh()->GetBoundingBox(box);
  return box;
}

bool WriteMesh(const std::filesystem::path& iPath, const VELIPolyMesh& iMesh) {
  VELPolyFileOBJdouble obj;
  // The order matters: the mesh is put only after Write has accepted the path.
  return obj.Write(VELUnicodeString(iPath.string())) == S_OK && obj.Put(iMesh) == S_OK;
}

// Up-facing triangles steeper than this short of vertical (radians) are no bottoms: a support
// cannot stand on a wall.
constexpr double kSteepestBottomMargin = 0.01;

// Heights closer than this are one level for the computation (its hits cancel within it).
constexpr double kLevelTolerance = 0.005;

}  // namespace

bool SupportZoneSummary::IsSound() const {
  // The run code starts at -1, so a summary that was never filled is not sound. Failed mesh files
  // do not count here; they are kept apart in m_Written.
  return m_RunCode == 0 && m_NbPairsNotAbove == 0 && m_CoveredArea <= m_OverhangArea + m_AreaTolerance &&
         m_CoveredArea >= m_OverhangArea - m_AreaTolerance;
}

SupportZoneSummary ComputeSupportZones(const VELIPolyMesh& iPart, const std::filesystem::path& iFolder) {
  SupportZoneSummary summary;
  VELMathBox partBox;
  iPart.GetBoundingBox(partBox);
  const double plateZ = partBox.GetLow().z;

  // Top zones: one per patch of triangles facing down by more than 45 degrees, the foot of the
  // part (on the plate) left out.
  std::vector<VELTORSupportZone> tops, bottoms;
  VELTORTriangleSelector selector;
  VELTORSelectorOnNormal facingDown(0.75 * std::numbers::pi, std::numbers::pi, true);
  PlanFigures overhang;
  for (const rpl::SharedPtr<VELIPolyMesh>& patch : selector.Run(iPart, facingDown, true)) {
    VELMathBox box;
    patch->GetBoundingBox(box);
    // Tests the patch's highest point, so a patch that starts at the plate but rises from it is
    // kept. In the default part the foot at z = 0 is skipped and the flange's ledge at z = 2
    // stays.
    if (box.GetHigh().z < plateZ + kLevelTolerance) continue;
    const PlanFigures figures = Plan(*patch);
    // The default ledge, between radii 2 and 3, gives about 15.70 mm2 and a border of about 31.4
    // mm, its inner and outer rings together.
    overhang.m_Area += figures.m_Area;
    overhang.m_BorderLength += figures.m_BorderLength;
    tops.emplace_back(patch.Get(), VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Top, 0));
  }
  // Bottom zones: the plate under the part, 1 mm wider all round, and the up-facing patches.
  rpl::SharedPtr<VELPolyMeshImpl> plate = VELPolyMeshImpl::New();
  int c[4], id = 0;
  // The corners run counterclockwise seen from above, so both triangles face up. For the default
  // part, 6 mm wide, the plate is a square of 8 mm.
  plate->AddVertex(VELMathPoint(partBox.GetLow().x - 1.0, partBox.GetLow().y - 1.0, plateZ), c[0]);
  plate->AddVertex(VELMathPoint(partBox.GetHigh().x + 1.0, partBox.GetLow().y - 1.0, plateZ), c[1]);
  plate->AddVertex(VELMathPoint(partBox.GetHigh().x + 1.0, partBox.GetHigh().y + 1.0, plateZ), c[2]);
  plate->AddVertex(VELMathPoint(partBox.GetLow().x - 1.0, partBox.GetHigh().y + 1.0, plateZ), c[3]);
  plate->AddTriangle(c[0], c[1], c[2], id);
  plate->AddTriangle(c[0], c[2], c[3], id);
  bottoms.emplace_back(plate.Get(), VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Bottom, 0));
  VELTORSelectorOnNormal facingUp(0.0, 0.5 * std::numbers::pi - kSteepestBottomMargin, true);
  for (const rpl::SharedPtr<VELIPolyMesh>& patch : selector.Run(iPart, facingUp, true))
    bottoms.emplace_back(patch.Get(), VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Bottom, 0));
  summary.m_NbTopZones = static_cast<int>(tops.size());
  summary.m_NbBottomZones = static_cast<int>(bottoms.size());

  // The pointer owns the computation until the function returns, as its tolerances are still read
  // after the run.
  const std::unique_ptr<VELTORComputeSupportZone> computation(VELTORCreateComputeSupportZoneQIN());
  computation->SetInputs(tops, bottoms);
  summary.m_RunCode = computation->Run();
  std::vector<VELTORSupportZonePair> pairs;
  // The pairs are fetched whatever Run returned; the code kept in the summary makes IsSound fail
  // if it was not 0.
  computation->GetResult(pairs);
  summary.m_NbPairs = static_cast<int>(pairs.size());
  // The cutting drops faces of at most the area tolerance and bands thinner than the thinness
  // tolerance along the borders; each pair may lose that much.
  summary.m_OverhangArea = overhang.m_Area;
  // The maximum with 1 keeps one area tolerance in the sum even when there are no pairs. One pair
  // and a border of 31.4 mm allow one area tolerance plus 31.4 times the thinness tolerance.
  summary.m_AreaTolerance = computation->GetMinimumAreaTolerance() * std::max(1, summary.m_NbPairs) +
                            computation->GetMinimumThinnessTolerance() * overhang.m_BorderLength;

  std::printf("\n=== support zones\n");
  std::printf("zones                      %d top, %d bottom\n", summary.m_NbTopZones, summary.m_NbBottomZones);
  std::printf("Run                        returned %d, %d pairs\n", summary.m_RunCode, summary.m_NbPairs);
  // Starts true and is cleared by a failed write, so a run without pairs still counts as written.
  summary.m_Written = true;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const VELIPolyMesh* top = pairs[i][0].GetPolyMesh();
    const VELIPolyMesh* bottom = pairs[i][1].GetPolyMesh();
    // A pair lacking a mesh is counted as not standing, which makes the summary unsound, and adds
    // nothing to the covered area.
    if (!top || !bottom) {
      ++summary.m_NbPairsNotAbove;
      continue;
    }
    const VELMathBox topBox = BoxOf(pairs[i][0]), bottomBox = BoxOf(pairs[i][1]);
    // Compares the lowest point of the top with the highest of the bottom, so pairs whose height
    // ranges overlap by more than the tolerance are counted too. A ledge at 2 over the plate at 0
    // passes.
    if (topBox.GetLow().z < bottomBox.GetHigh().z - kLevelTolerance) ++summary.m_NbPairsNotAbove;
    const double topArea = Plan(*top).m_Area;
    // Tops are added without removing overlaps: metal covered by two pairs counts twice and can
    // push the sum past the upper bound in IsSound.
    summary.m_CoveredArea += topArea;
    std::printf("pair %-3zu                   top %.4f mm2 at z [%.3f, %.3f], bottom %.4f mm2 at z [%.3f, %.3f]\n",
                i, topArea, topBox.GetLow().z, topBox.GetHigh().z, Plan(*bottom).m_Area, bottomBox.GetLow().z,
                bottomBox.GetHigh().z);
    const std::string stem = "pair_" + std::to_string(i);
    // When the top cannot be written the bottom is not tried, but the loop goes on to the next
    // pair.
    if (!WriteMesh(iFolder / (stem + "_top.obj"), *top) || !WriteMesh(iFolder / (stem + "_bottom.obj"), *bottom)) {
      std::fprintf(stderr, "veltor_demo: cannot write the meshes of pair %zu\n", i);
      summary.m_Written = false;
    }
  }
  std::printf("overhang seen from above   %.4f mm2, covered by the pairs' tops %.4f mm2 (tolerance %.4f)\n",
              summary.m_OverhangArea, summary.m_CoveredArea, summary.m_AreaTolerance);
  if (summary.m_NbPairsNotAbove > 0)
    std::printf("pairs not standing         %d pairs have their top below their bottom\n", summary.m_NbPairsNotAbove);
  return summary;
}

}  // namespace demo
