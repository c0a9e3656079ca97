// Decimation by edge collapses within a chordal deviation: closed meshes stay closed and
// oriented, the result stays within the deviation, frozen borders and set-aside triangles are
// kept, bad settings are refused.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

#include "DecimateTestSupport.h"
#include "fixtures/MeshChecks.h"
#include "fixtures/MeshFixtures.h"
#include "LayerStackFixture.h"
#include "meshops/VELPolyDecimateOper.h"
#include "mesh/VELPolyMeshCopier.h"
#include "mesh/VELPolySurfaceBorderLoopsExtractor.h"
#include "stream/VELProgressCallback.h"
#include "testing/FailureInjection.h"

using vel::fixtures::DescribeClosedOrientedDefect;
using vel::fixtures::OneSidedDistance;
using vel::fixtures::SignedVolume;

namespace {

/// The closed box [0, sx] x [0, sy] x [0, sz] with every face a grid of unit cells, outward.
rpl::SharedPtr<VELPolyMeshImpl> GriddedBox(int iSx, int iSy, int iSz) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  std::map<std::tuple<int, int, int>, int> ids;
  auto vertex = [&](int x, int y, int z) {
    auto [at, isNew] = ids.emplace(std::make_tuple(x, y, z), 0);
    if (isNew) mesh->AddVertex(VELMathPoint(x, y, z), at->second);
    return at->second;
  };
  const std::array<int, 3> size{iSx, iSy, iSz};
  int id = 0;
  // For axis a and side s (0 low, 1 high) the face spans axes u = a+1 and v = a+2.
  for (int a = 0; a < 3; ++a) {
    const int u = (a + 1) % 3, v = (a + 2) % 3;
    for (int s = 0; s < 2; ++s) {
      for (int i = 0; i < size[u]; ++i) {
        for (int j = 0; j < size[v]; ++j) {
          auto at = [&](int di, int dj) {
            std::array<int, 3> c{};
            c[a] = s * size[a];
            c[u] = i + di;
            c[v] = j + dj;
            return vertex(c[0], c[1], c[2]);
          };
          const int p00 = at(0, 0), p10 = at(1, 0), p11 = at(1, 1), p01 = at(0, 1);
          // (u, v, a) is right-handed: counter-clockwise in (u, v) faces +a.
          if (s == 1) {
            mesh->AddTriangle(p00, p10, p11, id);
            mesh->AddTriangle(p00, p11, p01, id);
          } else {
            mesh->AddTriangle(p00, p11, p10, id);
            mesh->AddTriangle(p00, p01, p11, id);
          }
        }
      }
    }
  }
  return mesh;
}

/// An icosphere of radius 1 about the origin, subdivided iLevels times, outward.
rpl::SharedPtr<VELPolyMeshImpl> Icosphere(int iLevels) {
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<VELMathPoint> points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                      {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                           {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                           {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                           {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  auto normalise = [](VELMathPoint p) {
    const double n = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return VELMathPoint(p.x / n, p.y / n, p.z / n);
  };
  for (auto& p : points) p = normalise(p);
  for (int level = 0; level < iLevels; ++level) {
    std::map<std::pair<int, int>, int> middles;
    auto middle = [&](int a, int b) {
      auto key = std::minmax(a, b);
      auto [at, isNew] = middles.emplace(key, static_cast<int>(points.size()));
      if (isNew) {
        const VELMathPoint& p = points[a];
        const VELMathPoint& q = points[b];
        points.push_back(normalise(VELMathPoint((p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2)));
      }
      return at->second;
    };
    std::vector<std::array<int, 3>> finer;
    for (const auto& f : faces) {
      const int ab = middle(f[0], f[1]), bc = middle(f[1], f[2]), ca = middle(f[2], f[0]);
      finer.push_back({f[0], ab, ca});
      finer.push_back({f[1], bc, ab});
      finer.push_back({f[2], ca, bc});
      finer.push_back({ab, bc, ca});
    }
    faces = finer;
  }
  for (auto& f : faces)
    for (int& v : f) ++v;
  return vel::fixtures::MeshFrom(points, faces);
}

/// A closed prism over a regular N-gon of radius 1 standing on z = 0, its wall cut into layers of
/// height h, both caps fans about their centre, outward. Like a melted stack of round layers.
rpl::SharedPtr<VELPolyMeshImpl> LayeredPrism(int iSides, int iLayers, double iLayerHeight) {
  std::vector<VELMathPoint> points;
  std::vector<std::array<int, 3>> faces;
  for (int l = 0; l <= iLayers; ++l)
    for (int k = 0; k < iSides; ++k)
      points.emplace_back(std::cos(2 * M_PI * k / iSides), std::sin(2 * M_PI * k / iSides), l * iLayerHeight);
  const int bottom = static_cast<int>(points.size()), top = bottom + 1;
  points.emplace_back(0, 0, 0);
  points.emplace_back(0, 0, iLayers * iLayerHeight);
  auto at = [&](int l, int k) { return l * iSides + (k % iSides); };
  for (int l = 0; l < iLayers; ++l)
    for (int k = 0; k < iSides; ++k) {
      faces.push_back({at(l, k), at(l, k + 1), at(l + 1, k + 1)});
      faces.push_back({at(l, k), at(l + 1, k + 1), at(l + 1, k)});
    }
  for (int k = 0; k < iSides; ++k) {
    faces.push_back({bottom, at(0, k + 1), at(0, k)});
    faces.push_back({top, at(iLayers, k), at(iLayers, k + 1)});
  }
  for (auto& f : faces)
    for (int& v : f) ++v;
  return vel::fixtures::MeshFrom(points, faces);
}

/// A hollow ball: the icosphere of radius 1 outward and the same sphere scaled by iInner inward,
/// a closed shell whose wall is thinner than the sag of the chords that decimation makes.
rpl::SharedPtr<VELPolyMeshImpl> HollowSphere(int iLevels, double iInner) {
  rpl::SharedPtr<VELPolyMeshImpl> outer = Icosphere(iLevels);
  rpl::SharedPtr<VELPolyMeshImpl> inner = Icosphere(iLevels);
  const int offset = outer->GetMaxVertexIndex();
  for (int v = inner->GetNextVertex(0); v != 0; v = inner->GetNextVertex(v)) {
    VELMathPoint p;
    inner->GetVertexPosition(v, p);
    int id = 0;
    outer->AddVertex(VELMathPoint(iInner * p.x, iInner * p.y, iInner * p.z), id);
  }
  for (int t = inner->GetNextTriangle(0); t != 0; t = inner->GetNextTriangle(t)) {
    std::array<int, 3> ids{};
    inner->GetTriangle(t, ids);
    int id = 0;
    outer->AddTriangle(ids[0] + offset, ids[2] + offset, ids[1] + offset, id);
  }
  return outer;
}

/// A closed corrugated plate: the sheet z = 0.3 sin(x) over [0, 6] x [0, 2] on an n x n/3 grid,
/// and the same sheet lifted by iThickness, joined along their borders.
rpl::SharedPtr<VELPolyMeshImpl> CorrugatedPlate(int iCells, double iThickness) {
  const int nx = iCells, ny = std::max(1, iCells / 3);
  std::vector<VELMathPoint> points;
  std::vector<std::array<int, 3>> faces;
  for (int side = 0; side < 2; ++side)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const double x = 6.0 * i / nx, y = 2.0 * j / ny;
        points.emplace_back(x, y, 0.3 * std::sin(x) + side * iThickness);
      }
  auto at = [&](int side, int i, int j) { return side * (nx + 1) * (ny + 1) + j * (nx + 1) + i; };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      // Top faces up, bottom faces down.
      faces.push_back({at(1, i, j), at(1, i + 1, j), at(1, i + 1, j + 1)});
      faces.push_back({at(1, i, j), at(1, i + 1, j + 1), at(1, i, j + 1)});
      faces.push_back({at(0, i, j), at(0, i + 1, j + 1), at(0, i + 1, j)});
      faces.push_back({at(0, i, j), at(0, i, j + 1), at(0, i + 1, j + 1)});
    }
  // The rim: walk the border of the bottom grid counter-clockwise seen from above.
  std::vector<std::pair<int, int>> rim;
  for (int i = 0; i < nx; ++i) rim.emplace_back(i, 0);
  for (int j = 0; j < ny; ++j) rim.emplace_back(nx, j);
  for (int i = nx; i > 0; --i) rim.emplace_back(i, ny);
  for (int j = ny; j > 0; --j) rim.emplace_back(0, j);
  for (std::size_t k = 0; k < rim.size(); ++k) {
    const auto [i0, j0] = rim[k];
    const auto [i1, j1] = rim[(k + 1) % rim.size()];
    faces.push_back({at(0, i0, j0), at(0, i1, j1), at(1, i1, j1)});
    faces.push_back({at(0, i0, j0), at(1, i1, j1), at(1, i0, j0)});
  }
  for (auto& f : faces)
    for (int& v : f) ++v;
  return vel::fixtures::MeshFrom(points, faces);
}

rpl::SharedPtr<VELPolyMeshImpl> CopyOf(const VELPolyMeshImpl& iMesh) {
  rpl::SharedPtr<VELPolyMeshImpl> copy = VELPolyMeshImpl::New();
  EXPECT_EQ(VELPolyMeshCopier::Copy(iMesh, *copy, nullptr, nullptr, true), S_OK);
  return copy;
}

struct Snapshot {
  std::vector<std::array<int, 3>> m_Triangles;
  std::vector<std::array<double, 3>> m_Positions;
  bool operator==(const Snapshot&) const = default;
};
Snapshot Take(const VELIPolySurface& iMesh) {
  Snapshot s;
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    std::array<int, 3> ids{};
    iMesh.GetTriangle(t, ids);
    s.m_Triangles.push_back(ids);
  }
  for (int v = iMesh.GetNextVertex(0); v != 0; v = iMesh.GetNextVertex(v)) {
    VELMathPoint p;
    iMesh.GetVertexPosition(v, p);
    s.m_Positions.push_back({p.x, p.y, p.z});
  }
  return s;
}

HRESULT Decimate(VELIPolyMesh& ioMesh, double iDeviation, bool iFreeze = true) {
  VELPolyDecimateOper oper(&ioMesh);
  oper.SetChordalDeviation(iDeviation);
  oper.SetStoppingCriterion(VELPolyDecimateOper::eStopOnChordalDeviation);
  oper.SetFreezeBoundary(iFreeze);
  return oper.Run();
}

}  // namespace

// Table of closed inputs: each must come out closed, oriented, within the deviation of the input,
// with fewer triangles, and (for the planar box) with its volume unchanged.
struct ClosedCase {
  const char* m_Name;
  rpl::SharedPtr<VELPolyMeshImpl> (*m_Build)();
  double m_Deviation;
  bool m_IsPolyhedron;  // flat faces only: volume is kept to rounding
  int m_Samples;        // subdivisions of each input triangle when sampling it
};

rpl::SharedPtr<VELPolyMeshImpl> Box432() { return GriddedBox(4, 3, 2); }
rpl::SharedPtr<VELPolyMeshImpl> FlatSlab() { return GriddedBox(8, 8, 1); }
rpl::SharedPtr<VELPolyMeshImpl> Sphere3() { return Icosphere(3); }
rpl::SharedPtr<VELPolyMeshImpl> Prism64() { return LayeredPrism(64, 4, 0.05); }
rpl::SharedPtr<VELPolyMeshImpl> Prism16() { return LayeredPrism(16, 6, 0.1); }

class DecimateClosed : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(DecimateClosed, StaysClosedOrientedAndWithinDeviation) {
  const ClosedCase& c = GetParam();
  rpl::SharedPtr<VELPolyMeshImpl> input = c.m_Build();
  rpl::SharedPtr<VELPolyMeshImpl> mesh = CopyOf(*input);
  ASSERT_EQ(DescribeClosedOrientedDefect(*input), "");
  VELPolyDecimateOper oper(mesh.Get());
  oper.SetChordalDeviation(c.m_Deviation);
  oper.SetStoppingCriterion(2);
  oper.SetFreezeBoundary(true);
  ASSERT_EQ(oper.Run(), S_OK);
  EXPECT_GT(oper.GetNbCollapsedEdges(), 0);
  EXPECT_LT(mesh->GetNbTriangles(), input->GetNbTriangles());
  EXPECT_EQ(DescribeClosedOrientedDefect(*mesh), "");
  // Tolerance: d itself; only the rounding of distances can add to it.
  EXPECT_LE(OneSidedDistance(*mesh, *input), c.m_Deviation * (1 + 1e-9));
  // Every point of the input is within d of the result, not only its vertices: dense samples.
  EXPECT_LE(OneSidedDistance(*input, *mesh, c.m_Samples), c.m_Deviation * (1 + 1e-9)) << "nor does the input stray from the result";
  const double volume = SignedVolume(*input);
  if (c.m_IsPolyhedron) {
    EXPECT_NEAR(SignedVolume(*mesh), volume, 1e-9 * volume);
  } else {
    EXPECT_GT(SignedVolume(*mesh), 0.0);
  }
  // No triangle of the sphere turns inward.
  if (!c.m_IsPolyhedron) {
    for (int t = mesh->GetNextTriangle(0); t != 0; t = mesh->GetNextTriangle(t)) {
      std::array<int, 3> ids{};
      mesh->GetTriangle(t, ids);
      VELMathPoint a, b, q;
      mesh->GetVertexPosition(ids[0], q);
      mesh->GetVertexPosition(ids[1], a);
      mesh->GetVertexPosition(ids[2], b);
      const VELMathVector n = (a - q) ^ (b - q);
      EXPECT_GT(n.x * (q.x + a.x + b.x) + n.y * (q.y + a.y + b.y) + n.z * (q.z + a.z + b.z), 0.0) << "triangle " << t;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecimateClosed,
                         ::testing::Values(ClosedCase{"GriddedBox", &Box432, 1e-3, true, 12},
                                           ClosedCase{"FlatSlab", &FlatSlab, 1e-6, true, 12},
                                           ClosedCase{"Icosphere", &Sphere3, 0.02, false, 6},
                                           // A round layer stack: wall strips far longer than the
                                           // deviation, where checking vertices is not enough.
                                           ClosedCase{"LayeredPrism64", &Prism64, 0.01, true, 12},
                                           ClosedCase{"LayeredPrism16", &Prism16, 0.04, true, 12}),
                         [](const auto& info) { return std::string(info.param.m_Name); });

// Thin-walled closed inputs, walls thinner than the deviation: a collapse allowed by the chordal
// bound alone can push one wall through the other. None may.
struct ThinWallCase {
  const char* m_Name;
  rpl::SharedPtr<VELPolyMeshImpl> (*m_Build)();
  double m_Deviation;
};

rpl::SharedPtr<VELPolyMeshImpl> ThinShell() { return HollowSphere(3, 0.995); }
rpl::SharedPtr<VELPolyMeshImpl> ThinPlate() { return CorrugatedPlate(36, 0.004); }

class DecimateThinWalls : public ::testing::TestWithParam<ThinWallCase> {};

TEST_P(DecimateThinWalls, MakesNoIntersectingTriangles) {
  const ThinWallCase& c = GetParam();
  rpl::SharedPtr<VELPolyMeshImpl> input = c.m_Build();
  ASSERT_EQ(DescribeClosedOrientedDefect(*input), "");
  ASSERT_EQ(vel::fixtures::CountIntersectingPairs(*input), 0);
  rpl::SharedPtr<VELPolyMeshImpl> mesh = CopyOf(*input);
  ASSERT_EQ(Decimate(*mesh, c.m_Deviation), S_OK);
  EXPECT_LT(mesh->GetNbTriangles(), input->GetNbTriangles()) << "the case must decimate to test anything";
  EXPECT_EQ(DescribeClosedOrientedDefect(*mesh), "");
  EXPECT_EQ(vel::fixtures::CountIntersectingPairs(*mesh), 0);
  EXPECT_LE(OneSidedDistance(*input, *mesh, 6), c.m_Deviation * (1 + 1e-9));
}

INSTANTIATE_TEST_SUITE_P(Cases, DecimateThinWalls,
                         ::testing::Values(ThinWallCase{"HollowSphere", &ThinShell, 0.02},
                                           ThinWallCase{"CorrugatedPlate", &ThinPlate, 0.02}),
                         [](const auto& info) { return std::string(info.param.m_Name); });

// With the per-collapse guard off (its seam), the thin shell comes out with intersecting
// triangles: the final check of the result must refuse it and leave the mesh as it was.
TEST(DecimateOper, FinalCheckRefusesIntersectingResult) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = ThinShell();
  const Snapshot before = Take(*mesh);
  vel::testing::ScopedFailures unguarded("VELPolyDecimateOper::IntersectionGuard", 1);
  EXPECT_EQ(Decimate(*mesh, 0.02), E_FAIL);
  EXPECT_EQ(Take(*mesh), before);
}

// An input that already intersects itself (two overlapping boxes) is decimated: the final check
// refuses only intersections the decimation made.
TEST(DecimateOper, InputThatIntersectsItselfIsStillDecimated) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = GriddedBox(4, 4, 4);
  rpl::SharedPtr<VELPolyMeshImpl> other = GriddedBox(4, 4, 4);
  const int offset = mesh->GetMaxVertexIndex();
  for (int v = other->GetNextVertex(0); v != 0; v = other->GetNextVertex(v)) {
    VELMathPoint p;
    other->GetVertexPosition(v, p);
    int id = 0;
    mesh->AddVertex(VELMathPoint(p.x + 2.5, p.y + 1.5, p.z + 0.5), id);
  }
  for (int t = other->GetNextTriangle(0); t != 0; t = other->GetNextTriangle(t)) {
    std::array<int, 3> ids{};
    other->GetTriangle(t, ids);
    int id = 0;
    mesh->AddTriangle(ids[0] + offset, ids[1] + offset, ids[2] + offset, id);
  }
  const int nbBefore = mesh->GetNbTriangles();
  ASSERT_GT(vel::fixtures::CountIntersectingPairs(*mesh), 0);
  EXPECT_EQ(Decimate(*mesh, 1e-3), S_OK);
  EXPECT_LT(mesh->GetNbTriangles(), nbBefore);
  EXPECT_EQ(DescribeClosedOrientedDefect(*mesh), "");
}

TEST(DecimateOper, FrozenBorderKeepsEveryBorderVertexAndEdge) {
  rpl::SharedPtr<VELPolyMeshImpl> input = vel::fixtures::MeshGrid(6);
  rpl::SharedPtr<VELPolyMeshImpl> mesh = CopyOf(*input);
  ASSERT_EQ(Decimate(*mesh, 0.01, true), S_OK);
  EXPECT_LT(mesh->GetNbTriangles(), input->GetNbTriangles());
  VELPolySurfaceBorderLoopsExtractor before(*input), after(*mesh);
  before.Run();
  after.Run();
  EXPECT_EQ(after.GetNbBorderEdges(), before.GetNbBorderEdges()) << "no border edge is collapsed";
  // Every border vertex of the input is still there, at its place.
  for (int r = 0; r <= 6; ++r) {
    for (int c = 0; c <= 6; ++c) {
      if (r != 0 && r != 6 && c != 0 && c != 6) continue;
      const int id = r * 7 + c + 1;
      ASSERT_TRUE(mesh->IsVertex(id)) << id;
      VELMathPoint p;
      mesh->GetVertexPosition(id, p);
      EXPECT_EQ(p.x, c);
      EXPECT_EQ(p.y, r);
      EXPECT_EQ(p.z, 0.0);
    }
  }
}

TEST(DecimateOper, FreeBorderMayShrinkButStaysOneBorderWithinDeviation) {
  rpl::SharedPtr<VELPolyMeshImpl> input = vel::fixtures::MeshGrid(6);
  rpl::SharedPtr<VELPolyMeshImpl> frozen = CopyOf(*input);
  rpl::SharedPtr<VELPolyMeshImpl> free = CopyOf(*input);
  ASSERT_EQ(Decimate(*frozen, 0.01, true), S_OK);
  ASSERT_EQ(Decimate(*free, 0.01, false), S_OK);
  EXPECT_LT(free->GetNbTriangles(), frozen->GetNbTriangles()) << "collinear border vertices can go";
  VELPolySurfaceBorderLoopsExtractor loops(*free);
  loops.Run();
  EXPECT_EQ(loops.GetNbLoops(), 1);
  EXPECT_LE(OneSidedDistance(*free, *input), 0.01);
  EXPECT_NEAR(OneSidedDistance(*input, *free), 0.0, 1e-9) << "a flat square stays the same square";
}

// An open, curved sheet with a free border: fans at border vertices are open, and the input must
// still stay within the deviation of the result everywhere, the border included.
TEST(DecimateOper, CurvedSheetWithFreeBorderStaysWithinDeviationEverywhere) {
  rpl::SharedPtr<VELPolyMeshImpl> input = vel::fixtures::MeshGrid(12);
  for (int v = input->GetNextVertex(0); v != 0; v = input->GetNextVertex(v)) {
    VELMathPoint p;
    input->GetVertexPosition(v, p);
    input->SetVertexPosition(v, VELMathPoint(p.x, p.y, 0.4 * std::sin(p.x / 3) * std::cos(p.y / 4)));
  }
  for (bool freeze : {false, true}) {
    rpl::SharedPtr<VELPolyMeshImpl> mesh = CopyOf(*input);
    ASSERT_EQ(Decimate(*mesh, 0.02, freeze), S_OK);
    EXPECT_LT(mesh->GetNbTriangles(), input->GetNbTriangles()) << freeze;
    EXPECT_LE(OneSidedDistance(*input, *mesh, 12), 0.02 * (1 + 1e-9)) << freeze;
    EXPECT_LE(OneSidedDistance(*mesh, *input), 0.02 * (1 + 1e-9)) << freeze;
  }
}

TEST(DecimateOper, NonManifoldTrianglesAreSetAsideAndKept) {
  // A fin on an edge of the box makes that edge non-manifold: the fin cannot enter the half-edge
  // structure, so it and its vertices come out as they went in.
  rpl::SharedPtr<VELPolyMeshImpl> mesh = GriddedBox(4, 3, 2);
  int tip = 0, fin = 0;
  mesh->AddVertex(VELMathPoint(-1, -1, 0), tip);
  // Vertices of the box edge from (0,0,0) to (1,0,0): find their ids.
  int a = 0, b = 0;
  for (int v = mesh->GetNextVertex(0); v != 0; v = mesh->GetNextVertex(v)) {
    VELMathPoint p;
    mesh->GetVertexPosition(v, p);
    if (p.x == 0 && p.y == 0 && p.z == 0) a = v;
    if (p.x == 1 && p.y == 0 && p.z == 0) b = v;
  }
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  mesh->AddTriangle(a, b, tip, fin);
  const int nbBefore = mesh->GetNbTriangles();
  ASSERT_EQ(Decimate(*mesh, 1e-3), S_OK);
  EXPECT_LT(mesh->GetNbTriangles(), nbBefore);
  ASSERT_TRUE(mesh->IsTriangle(fin));
  std::array<int, 3> ids{};
  mesh->GetTriangle(fin, ids);
  EXPECT_EQ(ids, (std::array<int, 3>{a, b, tip}));
  VELMathPoint pa, pb;
  mesh->GetVertexPosition(a, pa);
  mesh->GetVertexPosition(b, pb);
  EXPECT_EQ(pa.x, 0.0);
  EXPECT_EQ(pb.x, 1.0);
  // Without the fin the rest is still a closed oriented box of the same volume.
  mesh->RemoveTriangle(fin, true);
  EXPECT_EQ(DescribeClosedOrientedDefect(*mesh), "");
  EXPECT_NEAR(SignedVolume(*mesh), 24.0, 1e-9);
}

TEST(DecimateOper, SecondRunWithChangedSettingsMatchesFreshOperator) {
  rpl::SharedPtr<VELPolyMeshImpl> reused = Icosphere(2);
  rpl::SharedPtr<VELPolyMeshImpl> fresh = Icosphere(2);
  const Snapshot original = Take(*reused);
  VELPolyDecimateOper oper(reused.Get());
  oper.SetChordalDeviation(0.0);
  ASSERT_EQ(oper.Run(), S_OK);
  EXPECT_EQ(oper.GetNbCollapsedEdges(), 0);
  EXPECT_EQ(Take(*reused), original) << "a deviation of 0 changes nothing";
  oper.SetChordalDeviation(0.03);
  ASSERT_EQ(oper.Run(), S_OK);
  ASSERT_EQ(Decimate(*fresh, 0.03), S_OK);
  EXPECT_EQ(Take(*reused), Take(*fresh)) << "same input, same settings: same mesh";
}

struct BadSettings {
  const char* m_Name;
  double m_Deviation;
  int m_Criterion;
  HRESULT m_Expected;
};

class DecimateRefuses : public ::testing::TestWithParam<BadSettings> {};

TEST_P(DecimateRefuses, LeavesTheMeshUntouched) {
  const BadSettings& c = GetParam();
  rpl::SharedPtr<VELPolyMeshImpl> mesh = GriddedBox(2, 2, 2);
  const Snapshot before = Take(*mesh);
  VELPolyDecimateOper oper(mesh.Get());
  oper.SetChordalDeviation(c.m_Deviation);
  oper.SetStoppingCriterion(c.m_Criterion);
  EXPECT_EQ(oper.Run(), c.m_Expected);
  EXPECT_EQ(oper.GetNbCollapsedEdges(), 0);
  EXPECT_EQ(Take(*mesh), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecimateRefuses,
    ::testing::Values(BadSettings{"NegativeDeviation", -0.1, 2, E_INVALIDARG},
                      BadSettings{"NaNDeviation", std::numeric_limits<double>::quiet_NaN(), 2, E_INVALIDARG},
                      BadSettings{"InfiniteDeviation", std::numeric_limits<double>::infinity(), 2, E_INVALIDARG},
                      BadSettings{"UnknownCriterion", 0.1, 1, E_INVALIDARG}),
    [](const auto& info) { return std::string(info.param.m_Name); });

TEST(DecimateOper, NullMeshAndInjectedFailure) {
  VELPolyDecimateOper none(nullptr);
  none.SetChordalDeviation(0.1);
  EXPECT_EQ(none.Run(), E_POINTER);

  rpl::SharedPtr<VELPolyMeshImpl> mesh = GriddedBox(2, 2, 2);
  const Snapshot before = Take(*mesh);
  vel::testing::ScopedFailures failures("VELPolyDecimateOper::Run", 1);
  EXPECT_EQ(Decimate(*mesh, 0.1), E_FAIL);
  EXPECT_EQ(Take(*mesh), before);
  EXPECT_EQ(Decimate(*mesh, 0.1), S_OK) << "only the armed call fails";
}

TEST(DecimateOper, EmptyMeshIsFine) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  EXPECT_EQ(Decimate(*mesh, 0.1), S_OK);
  EXPECT_EQ(mesh->GetNbTriangles(), 0);
}

namespace {

/// The ids of the vertices of a mesh at height iZ, in id order.
std::vector<int> VerticesAtHeight(const VELIPolySurface& iMesh, double iZ) {
  std::vector<int> ids;
  for (int v = iMesh.GetNextVertex(0); v != 0; v = iMesh.GetNextVertex(v)) {
    VELMathPoint p;
    iMesh.GetVertexPosition(v, p);
    if (p.z == iZ) ids.push_back(v);
  }
  return ids;
}

bool HasEdge(const VELIPolySurface& iMesh, int iA, int iB) {
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    std::array<int, 3> ids{};
    iMesh.GetTriangle(t, ids);
    for (int k = 0; k < 3; ++k)
      if ((ids[k] == iA && ids[(k + 1) % 3] == iB) || (ids[k] == iB && ids[(k + 1) % 3] == iA)) return true;
  }
  return false;
}

constexpr double kStackLayer = 0.05;
constexpr double kStackDeviation = 5e-4;
// A height inside a step of the stack's outline: one row of vertices, a wall above and below.
constexpr double kRingHeight = 6 * kStackLayer;

}  // namespace

// A ring of wall vertices in the middle of a layer stack, frozen as vertices or as edges: it comes
// out with the same ids, positions and (for edges) edges; unfrozen, decimation removes part of it.
enum class Freeze { eNothing, eVertices, eEdges };

class DecimateFrozenRing : public ::testing::TestWithParam<Freeze> {};

TEST_P(DecimateFrozenRing, KeepsWhatIsFrozen) {
  const Freeze freeze = GetParam();
  rpl::SharedPtr<VELPolyMeshImpl> input = vel::fixtures::LayerStack(32, 16);
  const std::vector<int> ring = VerticesAtHeight(*input, kRingHeight);
  ASSERT_EQ(ring.size(), 32u);
  std::vector<std::pair<int, int>> edges;
  for (std::size_t k = 0; k < ring.size(); ++k) edges.emplace_back(ring[k], ring[(k + 1) % ring.size()]);
  for (const auto& [a, b] : edges) ASSERT_TRUE(HasEdge(*input, a, b));
  rpl::SharedPtr<VELPolyMeshImpl> mesh = CopyOf(*input);
  VELPolyDecimateOper oper(mesh.Get());
  oper.SetChordalDeviation(kStackDeviation);
  if (freeze == Freeze::eVertices) oper.SetFrozenVertices(ring);
  if (freeze == Freeze::eEdges) oper.SetFrozenEdges(edges);
  ASSERT_EQ(oper.Run(), S_OK);
  EXPECT_LT(mesh->GetNbTriangles(), input->GetNbTriangles());
  EXPECT_EQ(DescribeClosedOrientedDefect(*mesh), "");
  EXPECT_LE(OneSidedDistance(*input, *mesh, 6), kStackDeviation * (1 + 1e-9));
  int kept = 0, keptEdges = 0;
  for (int id : ring) {
    if (!mesh->IsVertex(id)) continue;
    VELMathPoint before, after;
    input->GetVertexPosition(id, before);
    mesh->GetVertexPosition(id, after);
    kept += before.x == after.x && before.y == after.y && before.z == after.z;
  }
  for (const auto& [a, b] : edges) keptEdges += HasEdge(*mesh, a, b);
  if (freeze == Freeze::eNothing) {
    EXPECT_LT(keptEdges, static_cast<int>(edges.size())) << "the ring must be decimated when nothing is frozen";
  } else {
    EXPECT_EQ(kept, static_cast<int>(ring.size()));
    if (freeze == Freeze::eEdges) {
      EXPECT_EQ(keptEdges, static_cast<int>(edges.size()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecimateFrozenRing, ::testing::Values(Freeze::eNothing, Freeze::eVertices, Freeze::eEdges),
                         [](const auto& info) {
                           return std::string(info.param == Freeze::eNothing    ? "Nothing"
                                              : info.param == Freeze::eVertices ? "Vertices"
                                                                                : "Edges");
                         });

// Two slabs of a layer stack, cut at a layer height and decimated apart with their borders
// frozen, join again into a closed, oriented mesh within the deviation of the stack.
TEST(DecimateOper, SlabsWithFrozenBordersJoinExactly) {
  rpl::SharedPtr<VELPolyMeshImpl> input = vel::fixtures::LayerStack(32, 16);
  std::array<rpl::SharedPtr<VELPolyMeshImpl>, 2> slabs = vel::fixtures::SplitAtHeight(*input, kRingHeight);
  for (auto& slab : slabs) ASSERT_EQ(Decimate(*slab, kStackDeviation, true), S_OK);
  rpl::SharedPtr<VELPolyMeshImpl> joined = vel::fixtures::Join(*slabs[0], *slabs[1]);
  EXPECT_LT(joined->GetNbTriangles(), input->GetNbTriangles());
  EXPECT_EQ(DescribeClosedOrientedDefect(*joined), "");
  EXPECT_EQ(vel::fixtures::CountIntersectingPairs(*joined), 0);
  EXPECT_LE(OneSidedDistance(*input, *joined, 6), kStackDeviation * (1 + 1e-9));
  EXPECT_NEAR(SignedVolume(*joined), SignedVolume(*input), 1e-3 * SignedVolume(*input));
}

namespace {

/// Records every position it is told and asks to stop at the first one at or past m_StopAt
/// percent (above 100: never).
class RecordingProgress : public VELProgressCallback {
public:
  explicit RecordingProgress(double iStopAt) : m_StopAt(iStopAt) {}
  bool OnProgress(double iPercentage) override {
    m_Positions.push_back(iPercentage);
    return iPercentage < m_StopAt;
  }
  std::vector<double> m_Positions;

private:
  double m_StopAt;
};

}  // namespace

// Progress goes from 0 to 100 without going back and does not change the result; a stop request,
// at the first call or at a later one, ends the run with S_FALSE and the mesh as it was.
TEST(DecimateOper, ProgressIsReportedAndAStopLeavesTheMeshUntouched) {
  rpl::SharedPtr<VELPolyMeshImpl> input = vel::fixtures::LayerStack(32, 16);
  rpl::SharedPtr<VELPolyMeshImpl> plain = CopyOf(*input);
  ASSERT_EQ(Decimate(*plain, kStackDeviation), S_OK);

  auto watched = CopyOf(*input);
  auto recorder = rpl::MakeShared<RecordingProgress>(101.0);
  VELPolyDecimateOper oper(watched.Get());
  oper.SetChordalDeviation(kStackDeviation);
  oper.SetFreezeBoundary(true);
  oper.SetProgressCallback(recorder.Get());
  ASSERT_EQ(oper.Run(), S_OK);
  EXPECT_EQ(vel::fixtures::HashOf(*watched), vel::fixtures::HashOf(*plain));
  const std::vector<double>& positions = recorder->m_Positions;
  ASSERT_GE(positions.size(), 2u);
  EXPECT_EQ(positions.front(), 0.0);
  EXPECT_EQ(positions.back(), 100.0);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));

  // At the start, and once the collapses are made (the position the run reports then, 90, comes
  // whatever the timing).
  for (double stopAt : {0.0, 90.0}) {
    rpl::SharedPtr<VELPolyMeshImpl> mesh = CopyOf(*input);
    const Snapshot before = Take(*mesh);
    auto stopper = rpl::MakeShared<RecordingProgress>(stopAt);
    VELPolyDecimateOper stopped(mesh.Get());
    stopped.SetChordalDeviation(kStackDeviation);
    stopped.SetProgressCallback(stopper.Get());
    EXPECT_EQ(stopped.Run(), S_FALSE) << "stop at " << stopAt;
    EXPECT_EQ(stopped.GetNbCollapsedEdges(), 0);
    EXPECT_EQ(Take(*mesh), before) << "stop at " << stopAt;
    EXPECT_GE(stopper->m_Positions.back(), stopAt);
  }
}
