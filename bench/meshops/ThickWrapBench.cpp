// Thickening and voxel wrapping of a block support: 12 crossing vertical walls (6 along x, 6
// along y, over a 20 mm square, 10 mm high), each a face of c x c/2 quads with horizontal vertex
// normals, as the wire supports hand them over. Sizes c = 20, 64 and 204 give thick bodies of
// about 10^4, 10^5 and 10^6 triangles.
// "Thicken": our thickness operator (inner and outer 0.1 mm) against CGAL's
//   Polygon_mesh_processing::extrude_mesh on Surface_mesh copies of the same walls, moving the
//   two copies along the same normals (CGAL's input copies are made before the timed loop).
//   `agree` is 1 when both give the same triangle count and the same enclosed volume within
//   1e-9 relative.
// "Wrap" (CGAL's first, so ours is checked against its output): the thick body (crossing walls: overlapping solids) wrapped at the thick cleaner's
//   default cell, the inflated box's diagonal over 50 (0.6 mm): our voxel hull (OpenVDB) on 1 and
//   4 threads against CGAL's alpha_wrap_3 (serial) with alpha = 1 cell and offset = 0.75 cell,
//   the same distance from the body as ours, on the same triangles. `agree` is 1 when our wrap is
//   a valid closed surface (checked by the hull itself), CGAL's is closed, the two enclosed
//   volumes differ by at most 25 %, and every one of up to 20,000 sampled vertices of ours lies
//   between 0.25 and 1.5 cells from the thick body (CGAL AABB tree; `min_cells` and `max_cells`
//   give the extremes: the level is at 0.75 cell, and the vertices in the concave corners where
//   walls cross stray to about 1.3 cells). A ratio counts only where
//   `agree` is 1.
// Memory: `peak_MB` is the process's peak resident size during the timed call (the peak is reset
//   before it through /proc/self/clear_refs), `extra_MB` that peak minus the resident size just
//   before: what the call itself needed.
// Machine: a shared machine; Google Benchmark prints the CPU count and load average, and only the
// ratio within one run counts.
#include <benchmark/benchmark.h>

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/extrude.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/alpha_wrap_3.h>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "body/VELPolyBody.h"
#include "common/CgalTriangleSoup.h"
#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyThicknessOperator.h"
#include "meshops/VELPolyVoxelConvexHull.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using Triangle3 = Kernel::Triangle_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;
namespace PMP = CGAL::Polygon_mesh_processing;

constexpr int kColumns[3] = {20, 64, 204};
constexpr double kThickness = 0.1;

// Peak resident memory: reset before a call, read after.
double StatusMB(const char* iKey) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(iKey, 0) == 0) return std::stod(line.substr(std::string(iKey).size())) / 1024.0;
  return 0.0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct MemoryProbe {
  double m_Before = 0.0;
  MemoryProbe() {
    malloc_trim(0);  // freed memory back to the system, so the peak counts this call's needs
    ResetPeak();
    m_Before = StatusMB("VmRSS:");
  }
  void Report(benchmark::State& ioState) const {
    const double peak = StatusMB("VmHWM:");
    ioState.counters["peak_MB"] = peak;
    ioState.counters["extra_MB"] = peak - m_Before;
  }
};

struct Wall {
  std::vector<VELMathPoint> m_Points;
  std::vector<std::array<int, 3>> m_Triangles;  // 0-based
  VELMathVector m_Normal;
};

// One wall from (x0, y0) to (x1, y1), c columns and c/2 rows of quads, 10 mm high.
Wall MakeWall(double iX0, double iY0, double iX1, double iY1, int iColumns) {
  Wall wall;
  const int rows = iColumns / 2;
  VELMathVector d(iX1 - iX0, iY1 - iY0, 0);
  d.Normalize();
  wall.m_Normal = VELMathVector(d.y, -d.x, 0);
  for (int c = 0; c <= iColumns; ++c)
    for (int r = 0; r <= rows; ++r) {
      const double s = static_cast<double>(c) / iColumns;
      wall.m_Points.push_back({iX0 + s * (iX1 - iX0), iY0 + s * (iY1 - iY0), 10.0 * r / rows});
    }
  for (int c = 0; c < iColumns; ++c)
    for (int r = 0; r < rows; ++r) {
      const int a = c * (rows + 1) + r, b = (c + 1) * (rows + 1) + r;
      wall.m_Triangles.push_back({a, b, b + 1});
      wall.m_Triangles.push_back({a, b + 1, a + 1});
    }
  return wall;
}

struct Workload {
  std::vector<Wall> m_Walls;
  rpl::SharedPtr<VELPolyBody> m_Open;   // one face per wall, with normals
  std::vector<SurfaceMesh> m_CgalWalls;
  rpl::SharedPtr<VELPolyBody> m_Thick;  // our thickening of m_Open
  std::vector<Triangle3> m_ThickSoup;
  double m_Box[6] = {0, 0, 0, 0, 0, 0};
  int m_Counts[3] = {0, 0, 0};
  double m_Cell = 0.0;
};

rpl::SharedPtr<VELPolyBody> Thicken(const VELPolyBody& iOpen) {
  VELPolyBodyThicknessOperator oper;
  oper.SetOutputPolyBody(VELPolyBody::NewNative(false));
  oper.SetThicknessValues(kThickness, kThickness);
  if (FAILED(oper.Run(iOpen))) return nullptr;
  return oper.GetResult();
}

const Workload& CachedWorkload(int iSize) {
  static std::map<int, Workload> cache;
  auto found = cache.find(iSize);
  if (found != cache.end()) return found->second;
  Workload& w = cache[iSize];
  const int c = kColumns[iSize];
  for (int k = 0; k < 6; ++k) {
    const double at = 20.0 * (k + 0.5) / 6.0;
    w.m_Walls.push_back(MakeWall(0.0, at, 20.0, at, c));
    w.m_Walls.push_back(MakeWall(at, 0.0, at, 20.0, c));
  }
  w.m_Open = VELPolyBody::NewNative(false);
  for (const Wall& wall : w.m_Walls) {
    rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, true, false);
    SurfaceMesh cgal;
    for (const VELMathPoint& p : wall.m_Points) {
      int id = 0;
      mesh->AddVertex(p, id);
      mesh->SetVertexNormal(id, wall.m_Normal);
      cgal.add_vertex(Point3(p.x, p.y, p.z));
    }
    for (const std::array<int, 3>& t : wall.m_Triangles) {
      int id = 0;
      mesh->AddTriangle(t[0] + 1, t[1] + 1, t[2] + 1, id);
      cgal.add_face(SurfaceMesh::Vertex_index(t[0]), SurfaceMesh::Vertex_index(t[1]),
                    SurfaceMesh::Vertex_index(t[2]));
    }
    w.m_Open->MakeFace(*mesh);
    w.m_CgalWalls.push_back(std::move(cgal));
  }
  w.m_Thick = Thicken(*w.m_Open);
  for (int f = 0; f < w.m_Thick->GetNbFaces(); ++f) {
    std::vector<Triangle3> soup = vel::bench::CgalTriangleSoupOf<Triangle3>(*w.m_Thick->GetFace(f)->GetSurface());
    w.m_ThickSoup.insert(w.m_ThickSoup.end(), soup.begin(), soup.end());
  }
  // The thick cleaner's box and default cell.
  VELMathBox box;
  w.m_Thick->GetBoundingBox(box);
  VELMathPoint low = box.GetLow(), high = box.GetHigh();
  const double inflate = 0.001 * std::sqrt(high.SquareDistanceTo(low));
  for (int axis = 0; axis < 3; ++axis) {
    low[axis] -= inflate;
    high[axis] += inflate;
  }
  w.m_Cell = std::sqrt(high.SquareDistanceTo(low)) / 50.0;
  for (int axis = 0; axis < 3; ++axis) {
    w.m_Box[2 * axis] = low[axis];
    w.m_Box[2 * axis + 1] = high[axis];
    w.m_Counts[axis] = std::max(4, static_cast<int>((high[axis] - low[axis]) / w.m_Cell));
  }
  return w;
}

double MeshVolume(const VELIPolySurface& iMesh) {
  double volume = 0.0;
  for (int t = iMesh.GetNextTriangle(0); t; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    VELMathPoint p[3];
    for (int k = 0; k < 3; ++k) iMesh.GetVertexPosition(v[k], p[k]);
    volume += p[0].ToVector() * (p[1].ToVector() ^ p[2].ToVector()) / 6.0;
  }
  return volume;
}

std::size_t BodyTriangles(const VELPolyBody& iBody) {
  std::size_t n = 0;
  for (int f = 0; f < iBody.GetNbFaces(); ++f) n += static_cast<std::size_t>(iBody.GetFace(f)->GetSurface()->GetNbTriangles());
  return n;
}

// CGAL's extrusion of every wall along its normal, by the same two thicknesses.
std::vector<SurfaceMesh> CgalThicken(const Workload& iWork) {
  std::vector<SurfaceMesh> out(iWork.m_CgalWalls.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Kernel::Vector_3 n(iWork.m_Walls[i].m_Normal.x, iWork.m_Walls[i].m_Normal.y, iWork.m_Walls[i].m_Normal.z);
    SurfaceMesh& output = out[i];
    const SurfaceMesh& input = iWork.m_CgalWalls[i];
    auto bottom = [&](SurfaceMesh::Vertex_index iIn, SurfaceMesh::Vertex_index iOut) {
      output.point(iOut) = input.point(iIn) - kThickness * n;
    };
    auto top = [&](SurfaceMesh::Vertex_index iIn, SurfaceMesh::Vertex_index iOut) {
      output.point(iOut) = input.point(iIn) + kThickness * n;
    };
    PMP::extrude_mesh(input, output, bottom, top);
  }
  return out;
}

void BM_ThickenLibrary(benchmark::State& state) {
  const Workload& work = CachedWorkload(static_cast<int>(state.range(0)));
  rpl::SharedPtr<VELPolyBody> result;
  MemoryProbe probe;
  for (auto _ : state) {
    result = Thicken(*work.m_Open);
    benchmark::DoNotOptimize(result.Get());
  }
  probe.Report(state);
  const std::vector<SurfaceMesh> cgal = CgalThicken(work);
  std::size_t cgalTriangles = 0;
  double cgalVolume = 0.0, ourVolume = 0.0;
  for (const SurfaceMesh& m : cgal) {
    cgalTriangles += m.number_of_faces();
    cgalVolume += std::fabs(PMP::volume(m));
  }
  bool agree = result && BodyTriangles(*result) == cgalTriangles;
  if (result)
    for (int f = 0; f < result->GetNbFaces(); ++f) ourVolume += MeshVolume(*result->GetFace(f)->GetSurface());
  agree = agree && std::fabs(ourVolume - cgalVolume) <= 1e-9 * cgalVolume;
  state.counters["triangles"] = static_cast<double>(cgalTriangles);
  state.counters["agree"] = agree;
}

void BM_ThickenCgal(benchmark::State& state) {
  const Workload& work = CachedWorkload(static_cast<int>(state.range(0)));
  MemoryProbe probe;
  std::size_t triangles = 0;
  for (auto _ : state) {
    const std::vector<SurfaceMesh> out = CgalThicken(work);
    triangles = 0;
    for (const SurfaceMesh& m : out) triangles += m.number_of_faces();
    benchmark::DoNotOptimize(triangles);
  }
  probe.Report(state);
  state.counters["triangles"] = static_cast<double>(triangles);
}

void CgalAlphaWrap(const Workload& iWork, SurfaceMesh& oWrap) {
  std::vector<Point3> points;
  std::vector<std::array<std::size_t, 3>> faces;
  points.reserve(iWork.m_ThickSoup.size() * 3);
  for (const Triangle3& t : iWork.m_ThickSoup) {
    const std::size_t first = points.size();
    for (int k = 0; k < 3; ++k) points.push_back(t[k]);
    faces.push_back({first, first + 1, first + 2});
  }
  CGAL::alpha_wrap_3(points, faces, iWork.m_Cell, 0.75 * iWork.m_Cell, oWrap);
}

SurfaceMesh& CachedCgalWrap(int iSize) {
  static std::map<int, SurfaceMesh> cache;
  return cache[iSize];
}

void BM_WrapLibrary(benchmark::State& state) {
  const Workload& work = CachedWorkload(static_cast<int>(state.range(0)));
  rpl::SharedPtr<VELPolyMeshImpl> wrap;
  HRESULT hr = E_FAIL;
  MemoryProbe probe;
  for (auto _ : state) {
    wrap = VELPolyMeshImpl::New(Poly::ePrecisionDouble, true, true);
    std::unique_ptr<VELPolyVoxelConvexHull> hull = VELPolyVoxelConvexHull::New(nullptr, nullptr);
    hull->SetNbThreads(static_cast<int>(state.range(1)));
    hull->SetBox(work.m_Box[0], work.m_Box[1], work.m_Box[2], work.m_Box[3], work.m_Box[4], work.m_Box[5],
                 work.m_Counts[0], work.m_Counts[1], work.m_Counts[2]);
    hull->SetOption(1);
    hull->SetBody(*work.m_Thick);
    hr = hull->Compute(*wrap);
    benchmark::DoNotOptimize(wrap.Get());
  }
  probe.Report(state);
  // Agreement with CGAL's wrap of the same size (made by Wrap/cgal, which runs first) and the
  // distance of ours from the body.
  SurfaceMesh& cgal = CachedCgalWrap(static_cast<int>(state.range(0)));
  if (cgal.is_empty()) CgalAlphaWrap(work, cgal);
  const double ours = MeshVolume(*wrap), theirs = std::fabs(PMP::volume(cgal));
  using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, CGAL::AABB_triangle_primitive<Kernel, std::vector<Triangle3>::const_iterator>>>;
  Tree tree(work.m_ThickSoup.begin(), work.m_ThickSoup.end());
  tree.accelerate_distance_queries();
  bool near = true;
  double nearest = HUGE_VAL, farthest = 0.0;
  const int nbVertices = wrap->GetNbVertices();
  const int step = std::max(1, nbVertices / 20000);
  for (int v = 1; v <= nbVertices; v += step) {
    VELMathPoint p;
    wrap->GetVertexPosition(v, p);
    const double d = std::sqrt(tree.squared_distance(Point3(p.x, p.y, p.z)));
    near = near && d >= 0.25 * work.m_Cell && d <= 1.5 * work.m_Cell;
    nearest = std::min(nearest, d / work.m_Cell);
    farthest = std::max(farthest, d / work.m_Cell);
  }
  state.counters["min_cells"] = nearest;
  state.counters["max_cells"] = farthest;
  state.counters["cgal_closed"] = CGAL::is_closed(cgal);
  state.counters["triangles"] = static_cast<double>(work.m_ThickSoup.size());
  state.counters["wrap_triangles"] = wrap->GetNbTriangles();
  state.counters["cgal_wrap_triangles"] = static_cast<double>(cgal.number_of_faces());
  state.counters["volume_ratio"] = ours / theirs;
  state.counters["agree"] = SUCCEEDED(hr) && CGAL::is_closed(cgal) && std::fabs(ours - theirs) <= 0.25 * theirs && near;
}

void BM_WrapCgal(benchmark::State& state) {
  const Workload& work = CachedWorkload(static_cast<int>(state.range(0)));
  MemoryProbe probe;
  SurfaceMesh& wrap = CachedCgalWrap(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    wrap.clear();
    CgalAlphaWrap(work, wrap);
    benchmark::DoNotOptimize(wrap.number_of_faces());
  }
  probe.Report(state);
  state.counters["triangles"] = static_cast<double>(work.m_ThickSoup.size());
  state.counters["wrap_triangles"] = static_cast<double>(wrap.number_of_faces());
}

}  // namespace

// CGAL's wrap runs before ours so that ours is checked against its output without a second run.
BENCHMARK(BM_ThickenLibrary)->Name("Thicken/veltor")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ThickenCgal)->Name("Thicken/cgal")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WrapCgal)->Name("Wrap/cgal")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WrapLibrary)->Name("Wrap/veltor")->ArgsProduct({{0, 1, 2}, {1, 4}})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
