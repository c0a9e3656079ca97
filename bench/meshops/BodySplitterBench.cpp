// The body splitter on a wavy plate of n x n cells (2 n^2 triangles, n = 50 and 160) cut by a
// zigzag band of 64 panels standing across it, against CGAL's own
// Polygon_mesh_processing::split on Surface_mesh copies of the same plate and band in the same
// run. The splitter's time includes what it adds around the corefinement: reading the bodies,
// the self-intersection tests of the cutter and of the plate, the pieces in canonical order and
// the area check; CGAL's time excludes copying its input meshes (it changes them).
// "SelfCheck": the body self-intersector, stopping at the first pair, on the plate and on the
// band: the same pair tests as the splitter's added step on the same triangles, so that its share
// of the splitter's time shows.
// How the outputs are checked, after the timed loop: `agree` is 1 when the splitter's result has
// as many pieces as CGAL's cut plate has connected components and the same total area within
// 1e-9 relative; a ratio counts only where `agree` is 1.
// Machine: a shared machine; Google Benchmark prints the CPU count and load average, and only the
// ratio within one run counts.
#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>

#include <cmath>
#include <map>
#include <vector>

#include "body/VELPolyBody.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodySelfIntersector.h"
#include "meshops/VELPolyBodySplitter.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

constexpr int kCells[2] = {50, 160};
constexpr int kPanels = 64;

struct Operands {
  rpl::SharedPtr<VELPolyBody> m_Plate, m_Band;
  SurfaceMesh m_PlateMesh, m_BandMesh;
  std::size_t m_Triangles = 0;
};

/// Adds the triangles (corner indices into iPoints) to a new one-face body and a Surface_mesh.
void Build(const std::vector<VELMathPoint>& iPoints, const std::vector<std::array<int, 3>>& iTriangles,
           rpl::SharedPtr<VELPolyBody>& oBody, SurfaceMesh& oMesh) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  std::vector<int> ids(iPoints.size());
  std::vector<SurfaceMesh::Vertex_index> vertices(iPoints.size());
  for (std::size_t k = 0; k < iPoints.size(); ++k) {
    mesh->AddVertex(iPoints[k], ids[k]);
    vertices[k] = oMesh.add_vertex(Kernel::Point_3(iPoints[k].x, iPoints[k].y, iPoints[k].z));
  }
  for (const std::array<int, 3>& t : iTriangles) {
    int corners[3] = {ids[t[0]], ids[t[1]], ids[t[2]]}, id = 0;
    mesh->AddTriangle(corners, id);
    oMesh.add_face(vertices[t[0]], vertices[t[1]], vertices[t[2]]);
  }
  oBody = VELPolyBody::NewNative(false);
  oBody->MakeFace(*mesh);
}

/// The plate spans [0, 100]^2 at heights 2 sin(x / 7) cos(y / 11); the band zigzags in x
/// between 30 and 70 from y = -5 to 105, from z = -10 to 10.
Operands MakeOperands(int iCells) {
  Operands o;
  std::vector<VELMathPoint> points;
  std::vector<std::array<int, 3>> triangles;
  const double step = 100.0 / iCells;
  for (int j = 0; j <= iCells; ++j)
    for (int i = 0; i <= iCells; ++i) {
      const double x = i * step, y = j * step;
      points.push_back({x, y, 2.0 * std::sin(x / 7.0) * std::cos(y / 11.0)});
    }
  for (int j = 0; j < iCells; ++j)
    for (int i = 0; i < iCells; ++i) {
      const int a = j * (iCells + 1) + i, b = a + 1, c = a + iCells + 1, d = c + 1;
      triangles.push_back({a, b, d});
      triangles.push_back({a, d, c});
    }
  Build(points, triangles, o.m_Plate, o.m_PlateMesh);
  o.m_Triangles = triangles.size();
  points.clear();
  triangles.clear();
  for (int k = 0; k <= kPanels; ++k) {
    const double x = (k % 2 == 0) ? 30.3 : 69.7, y = -5.0 + 110.0 * k / kPanels;
    points.push_back({x, y, -10.0});
    points.push_back({x, y, 10.0});
  }
  for (int k = 0; k < kPanels; ++k) {
    triangles.push_back({2 * k + 2, 2 * k, 2 * k + 1});
    triangles.push_back({2 * k + 2, 2 * k + 1, 2 * k + 3});
  }
  Build(points, triangles, o.m_Band, o.m_BandMesh);
  return o;
}

const Operands& CachedOperands(int iIndex) {
  static std::map<int, Operands> cache;
  auto it = cache.find(iIndex);
  if (it == cache.end()) it = cache.emplace(iIndex, MakeOperands(kCells[iIndex])).first;
  return it->second;
}

struct Measure {
  std::size_t m_Pieces = 0;
  double m_Area = 0.0;
};

Measure CgalSplit(const Operands& iOperands) {
  SurfaceMesh plate = iOperands.m_PlateMesh, band = iOperands.m_BandMesh;
  PMP::split(plate, band, CGAL::parameters::default_values(), CGAL::parameters::do_not_modify(true));
  auto componentOf = plate.add_property_map<SurfaceMesh::Face_index, std::size_t>("f:component", 0).first;
  return {PMP::connected_components(plate, componentOf), PMP::area(plate)};
}

void BM_SplitLibrary(benchmark::State& state) {
  const Operands& operands = CachedOperands(static_cast<int>(state.range(0)));
  rpl::SharedPtr<VELPolyBody> result;
  for (auto _ : state) {
    VELPolyBodyOverlayOptions options;
    VELPolyBodySplitter splitter(options);
    splitter.AddOperand(operands.m_Plate.Get());
    splitter.AddOperand(operands.m_Band.Get());
    const int rc = splitter.Run();
    benchmark::DoNotOptimize(rc);
    result = splitter.GetResult();
  }
  Measure mine;
  if (result) {
    mine.m_Pieces = static_cast<std::size_t>(result->GetNbFaces());
    for (int f = 0; f < result->GetNbFaces(); ++f) {
      const VELIPolySurface& mesh = *result->GetFace(f)->GetSurface();
      std::vector<int> ids;
      mesh.GetTriangleIds(ids);
      for (int t : ids) {
        int c[3];
        mesh.GetTriangle(t, c);
        VELMathPoint p[3];
        for (int k = 0; k < 3; ++k) mesh.GetVertexPosition(c[k], p[k]);
        mine.m_Area += std::sqrt(CGAL::squared_area(Kernel::Point_3(p[0].x, p[0].y, p[0].z),
                                                    Kernel::Point_3(p[1].x, p[1].y, p[1].z),
                                                    Kernel::Point_3(p[2].x, p[2].y, p[2].z)));
      }
    }
  }
  const Measure cgal = CgalSplit(operands);
  state.counters["triangles"] = static_cast<double>(operands.m_Triangles);
  state.counters["pieces"] = static_cast<double>(mine.m_Pieces);
  state.counters["agree"] = mine.m_Pieces == cgal.m_Pieces && mine.m_Pieces > 1 &&
                            std::abs(mine.m_Area - cgal.m_Area) <= 1e-9 * std::abs(cgal.m_Area);
}

void BM_SplitCgal(benchmark::State& state) {
  const Operands& operands = CachedOperands(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    SurfaceMesh plate = operands.m_PlateMesh, band = operands.m_BandMesh;
    state.ResumeTiming();
    PMP::split(plate, band, CGAL::parameters::default_values(), CGAL::parameters::do_not_modify(true));
    benchmark::DoNotOptimize(plate.number_of_faces());
  }
  state.counters["triangles"] = static_cast<double>(operands.m_Triangles);
}

void BM_SelfCheck(benchmark::State& state) {
  const Operands& operands = CachedOperands(static_cast<int>(state.range(0)));
  HRESULT plate = S_OK, band = S_OK;
  for (auto _ : state) {
    VELPolyBodySelfIntersector intersector;
    intersector.SetStopAtFirstIntersection(true);
    plate = intersector.Check(*operands.m_Plate);
    band = intersector.Check(*operands.m_Band);
  }
  state.counters["triangles"] = static_cast<double>(operands.m_Triangles);
  state.counters["clean"] = plate == VELPolyBodySelfIntersector::eNoSelfIntersection &&
                            band == VELPolyBodySelfIntersector::eNoSelfIntersection;
}

}  // namespace

BENCHMARK(BM_SplitLibrary)->Name("BodySplit/veltor")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SplitCgal)->Name("BodySplit/cgal")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelfCheck)->Name("BodySplit/selfcheck")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
