// The auto-overlapping zone divider: the overlap test on a table of triangle pairs, the division
// of folded sheets of both orientations, and a random-fold property test against an exact
// oracle built on another method (the intersection's corner points in exact rationals).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "VELTORCZAutoOverlappingZoneDivider.h"
#include "fixtures/FoldedSheetFixture.h"
#include "fixtures/MeshFixtures.h"
#include "mesh/VELIPolyMeshRanges.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using Tri = std::array<VELMathPoint, 3>;

// ---- Exact oracle: do the XY interiors of two triangles with integer coordinates overlap? ----
// A point in homogeneous integer coordinates (X / D, Y / D), D > 0.
struct HPoint {
  __int128 X, Y, D;
};

int Sign(__int128 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

int Orient(const HPoint& a, const HPoint& b, const HPoint& c) {
  const __int128 det = a.X * (b.Y * c.D - c.Y * b.D) - a.Y * (b.X * c.D - c.X * b.D) + a.D * (b.X * c.Y - c.X * b.Y);
  return Sign(det);
}

bool Same(const HPoint& a, const HPoint& b) { return a.X * b.D == b.X * a.D && a.Y * b.D == b.Y * a.D; }

std::array<HPoint, 3> ToH(const Tri& t) {
  std::array<HPoint, 3> h{};
  for (int k = 0; k < 3; ++k)
    h[k] = {static_cast<__int128>(static_cast<std::int64_t>(t[k].x)), static_cast<__int128>(static_cast<std::int64_t>(t[k].y)), 1};
  return h;
}

// Closed containment in a non-degenerate triangle.
bool InClosed(const std::array<HPoint, 3>& t, const HPoint& p) {
  const int s = Orient(t[0], t[1], t[2]);
  for (int e = 0; e < 3; ++e)
    if (Orient(t[e], t[(e + 1) % 3], p) * s < 0) return false;
  return true;
}

// The corners of the closed intersection are among: vertices of one inside the other, and
// crossings of edges. The interiors overlap exactly when those points span an area.
bool OracleInteriorsOverlap(const Tri& iA, const Tri& iB) {
  const auto a = ToH(iA);
  const auto b = ToH(iB);
  if (Orient(a[0], a[1], a[2]) == 0 || Orient(b[0], b[1], b[2]) == 0) return false;  // no interior
  std::vector<HPoint> s;
  for (const HPoint& p : a)
    if (InClosed(b, p)) s.push_back(p);
  for (const HPoint& p : b)
    if (InClosed(a, p)) s.push_back(p);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const HPoint& p1 = a[i];
      const HPoint& p2 = a[(i + 1) % 3];
      const HPoint& p3 = b[j];
      const HPoint& p4 = b[(j + 1) % 3];
      __int128 d = (p2.X - p1.X) * (p4.Y - p3.Y) - (p2.Y - p1.Y) * (p4.X - p3.X);
      if (d == 0) continue;  // parallel: their common points are vertices, gathered above
      __int128 tn = (p3.X - p1.X) * (p4.Y - p3.Y) - (p3.Y - p1.Y) * (p4.X - p3.X);
      __int128 un = (p3.X - p1.X) * (p2.Y - p1.Y) - (p3.Y - p1.Y) * (p2.X - p1.X);
      if (d < 0) {
        d = -d;
        tn = -tn;
        un = -un;
      }
      if (tn < 0 || tn > d || un < 0 || un > d) continue;
      s.push_back({p1.X * d + tn * (p2.X - p1.X), p1.Y * d + tn * (p2.Y - p1.Y), d});
    }
  }
  for (std::size_t i = 0; i < s.size(); ++i)
    for (std::size_t j = i + 1; j < s.size(); ++j) {
      if (Same(s[i], s[j])) continue;
      for (std::size_t k = j + 1; k < s.size(); ++k)
        if (Orient(s[i], s[j], s[k]) != 0) return true;
    }
  return false;
}

// ---- The overlap test on a table of pairs ----
struct PairCase {
  const char* m_Name;
  Tri m_T;
  Tri m_U;
  bool m_Expected;
  bool m_AnyOrientation;  // the answer is the interiors' overlap: the same for either turn
};

Tri Reversed(const Tri& t) { return {t[0], t[2], t[1]}; }

std::vector<PairCase> PairCases() {
  return {
      {"SameThreePositions", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{4, 0, 0}, {0, 4, 0}, {0, 0, 0}}}, true, false},
      {"EdgeNeighboursSameTurn", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{4, 0, 0}, {4, 4, 0}, {0, 4, 0}}}, false, true},
      {"EdgeNeighboursOppositeTurn", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{0, 4, 0}, {4, 0, 0}, {1, 1, 1}}}, true, true},
      // Vertex orders that disagree along the edge: the sides decide, not the turns.
      {"EdgeNeighboursSameSideSameTurn", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{4, 0, 0}, {0, 4, 0}, {1, 1, 1}}}, true, true},
      {"VerticalBesideFlat", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{4, 0, 0}, {0, 4, 0}, {2, 2, 3}}}, true, false},
      {"OneSharedFanApart", {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}}, {{{0, 0, 0}, {0, 4, 0}, {-4, 4, 0}}}, false, true},
      {"OneSharedFoldedOver", {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}}, {{{0, 0, 0}, {4, 1, 1}, {4, 3, 1}}}, true, true},
      {"VertexInside", {{{0, 0, 0}, {8, 0, 0}, {0, 8, 0}}}, {{{1, 1, 1}, {20, 1, 1}, {1, 20, 1}}}, true, true},
      {"StarCrossing", {{{0, 0, 0}, {8, 0, 0}, {4, 6, 0}}}, {{{0, 4, 1}, {4, -2, 1}, {8, 4, 1}}}, true, true},
      {"CrossNoVertexInside", {{{0, 0, 0}, {10, 1, 0}, {0, 2, 0}}}, {{{4, -5, 1}, {6, -5, 1}, {5, 8, 1}}}, true, true},
      {"Apart", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{5, 5, 1}, {9, 5, 1}, {5, 9, 1}}}, false, true},
      {"TouchVertexToVertex", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{4, 0, 1}, {8, 0, 1}, {4, 4, 1}}}, false, true},
      // The same edge in XY at another height, the triangles on either side of it.
      {"SameEdgeInXYOtherSide", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{0, 0, 1}, {4, 0, 1}, {2, -3, 1}}}, false, true},
      {"CollinearEdgesSameSide", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{1, 0, 1}, {3, 0, 1}, {2, 1, 1}}}, true, true},
      // A vertex inside an edge of a counter-clockwise triangle counts as an overlap.
      {"VertexOnEdgeOfCounterClockwise", {{{2, 0, 1}, {3, -2, 1}, {1, -2, 1}}}, {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, true, false},
  };
}

class OverlapTable : public ::testing::TestWithParam<PairCase> {};

TEST_P(OverlapTable, Decides) {
  const PairCase& c = GetParam();
  EXPECT_EQ(VELTORCZAutoOverlappingZoneDivider::IsOverlapping(c.m_T, c.m_U), c.m_Expected);
  EXPECT_EQ(VELTORCZAutoOverlappingZoneDivider::IsOverlapping(c.m_U, c.m_T), c.m_Expected);
  if (!c.m_AnyOrientation) return;
  // Top zones face down: the answer must not change when either triangle turns clockwise.
  for (const Tri& t : {c.m_T, Reversed(c.m_T)})
    for (const Tri& u : {c.m_U, Reversed(c.m_U)}) {
      EXPECT_EQ(VELTORCZAutoOverlappingZoneDivider::IsOverlapping(t, u), c.m_Expected);
      EXPECT_EQ(VELTORCZAutoOverlappingZoneDivider::IsOverlapping(u, t), c.m_Expected);
      EXPECT_EQ(OracleInteriorsOverlap(t, u), c.m_Expected) << "oracle";
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, OverlapTable, ::testing::ValuesIn(PairCases()),
                         [](const ::testing::TestParamInfo<PairCase>& i) { return std::string(i.param.m_Name); });

// ---- Folded sheets (tests/fixtures/FoldedSheetFixture.h) ----
using Sheet = vel::fixtures::FoldedSheet;

Sheet FoldedSheet(int iCellsU, int iCellsY, const std::vector<int>& iFolds, bool iClockwise, std::mt19937* ioRng = nullptr) {
  return vel::fixtures::BuildFoldedSheet(iCellsU, iCellsY, iFolds, iClockwise, ioRng);
}

std::vector<Tri> TrianglesOf(const VELIPolyMesh& iMesh) {
  std::vector<Tri> out;
  for (int t = iMesh.GetNextTriangle(0); t > 0; t = iMesh.GetNextTriangle(t)) {
    int v[3];
    iMesh.GetTriangle(t, v);
    Tri tri;
    for (int k = 0; k < 3; ++k) iMesh.GetVertexPosition(v[k], tri[k]);
    out.push_back(tri);
  }
  return out;
}

// Rotation-free key of a triangle: its positions in vertex order, started at the smallest.
std::array<double, 9> Key(const Tri& t) {
  int first = 0;
  for (int k = 1; k < 3; ++k)
    if (std::tie(t[k].x, t[k].y, t[k].z) < std::tie(t[first].x, t[first].y, t[first].z)) first = k;
  std::array<double, 9> key{};
  for (int k = 0; k < 3; ++k) {
    const VELMathPoint& p = t[(first + k) % 3];
    key[3 * k] = p.x;
    key[3 * k + 1] = p.y;
    key[3 * k + 2] = p.z;
  }
  return key;
}

// What must hold of any division: every input triangle in exactly one result mesh, with its
// vertex order, and no result mesh holding two triangles whose XY interiors overlap (oracle).
std::string CheckDivision(const VELIPolyMesh& iInput, const std::deque<rpl::SharedPtr<VELIPolyMesh>>& iResult) {
  std::map<std::array<double, 9>, int> seen;
  for (const Tri& t : TrianglesOf(iInput)) seen[Key(t)] = 0;
  for (std::size_t m = 0; m < iResult.size(); ++m) {
    const std::vector<Tri> tris = TrianglesOf(*iResult[m]);
    if (tris.empty()) return "empty result mesh " + std::to_string(m);
    for (const Tri& t : tris) {
      auto it = seen.find(Key(t));
      if (it == seen.end()) return "a result triangle is not an input triangle";
      ++it->second;
    }
    for (std::size_t a = 0; a < tris.size(); ++a)
      for (std::size_t b = a + 1; b < tris.size(); ++b)
        if (OracleInteriorsOverlap(tris[a], tris[b])) return "overlap in mesh " + std::to_string(m);
  }
  for (const auto& [key, count] : seen)
    if (count != 1) return "a triangle is placed " + std::to_string(count) + " times";
  return "";
}

struct FoldCase {
  const char* m_Name;
  int m_CellsU;
  std::vector<int> m_Folds;
  bool m_Clockwise;
  std::size_t m_Meshes;  // the layers over the most covered point: the fewest meshes possible
};

class FoldTable : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldTable, DividesIntoLayers) {
  const FoldCase& c = GetParam();
  const Sheet s = FoldedSheet(c.m_CellsU, 3, c.m_Folds, c.m_Clockwise);
  const auto mesh = vel::fixtures::MeshFrom(s.m_Positions, s.m_Triangles);
  VELTORCZAutoOverlappingZoneDivider divider(mesh.Get());
  ASSERT_EQ(divider.Run(), eKIBNoError);
  const auto result = divider.GetResult();
  EXPECT_EQ(CheckDivision(*mesh, result), "");
  EXPECT_EQ(result.size(), c.m_Meshes);
  EXPECT_EQ(divider.GetVerticalMesh(), nullptr);
  if (c.m_Meshes == 1) {
    EXPECT_EQ(result[0]->GetNbVertices(), mesh->GetNbVertices());  // shared vertices stay shared
  }
}

INSTANTIATE_TEST_SUITE_P(Folds, FoldTable,
                         ::testing::Values(FoldCase{"FlatCounterClockwise", 4, {}, false, 1},
                                           FoldCase{"FlatClockwise", 4, {}, true, 1},
                                           FoldCase{"FoldedOnceCounterClockwise", 6, {3}, false, 2},
                                           FoldCase{"FoldedOnceClockwise", 6, {3}, true, 2},
                                           FoldCase{"FoldedTwiceCounterClockwise", 9, {3, 6}, false, 3},
                                           FoldCase{"FoldedTwiceClockwise", 9, {3, 6}, true, 3}),
                         [](const ::testing::TestParamInfo<FoldCase>& i) { return std::string(i.param.m_Name); });

// Two triangles on one edge: together when they turn the same way, apart otherwise.
TEST(AutoOverlappingZoneDivider, AdjacentTrianglesSplitOnlyWhenTheyTurnOppositeWays) {
  for (const bool opposite : {false, true}) {
    const std::vector<VELMathPoint> p = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0}, {1, 1, 1}};
    const auto mesh = vel::fixtures::MeshFrom(p, {{1, 2, 3}, opposite ? std::array<int, 3>{3, 2, 5} : std::array<int, 3>{2, 4, 3}});
    VELTORCZAutoOverlappingZoneDivider divider(mesh.Get());
    ASSERT_EQ(divider.Run(), eKIBNoError);
    EXPECT_EQ(divider.GetResult().size(), opposite ? 2u : 1u);
    EXPECT_EQ(CheckDivision(*mesh, divider.GetResult()), "");
  }
}

// A flat square, a vertical wall standing on its right edge, and a second flat square beyond the
// wall's top, reached only across the wall.
Sheet FlatWallFlat() {
  Sheet s;
  s.m_Positions = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {4, 0, 4}, {4, 4, 4}, {8, 0, 4}, {8, 4, 4}};
  s.m_Triangles = {{1, 2, 3}, {1, 3, 4}, {2, 5, 6}, {2, 6, 3}, {5, 7, 8}, {5, 8, 6}};
  return s;
}

TEST(AutoOverlappingZoneDivider, VerticalTrianglesGoToTheirOwnMeshWhenChecked) {
  const Sheet s = FlatWallFlat();
  const auto mesh = vel::fixtures::MeshFrom(s.m_Positions, s.m_Triangles);
  {
    VELTORCZAutoOverlappingZoneDivider divider(mesh.Get());
    divider.SetVerticalAngleTolerance(0.5 * 3.14159265358979323846 / 180.0);
    ASSERT_EQ(divider.Run(), eKIBNoError);
    ASSERT_NE(divider.GetVerticalMesh(), nullptr);
    EXPECT_EQ(divider.GetVerticalMesh()->GetNbTriangles(), 2);
    int placed = 0;
    for (const auto& m : divider.GetResult()) placed += m->GetNbTriangles();
    EXPECT_EQ(placed, 4);  // both flat squares, the second one reached by a new start
    for (const auto& m : divider.GetResult())
      for (const Tri& t : TrianglesOf(*m)) EXPECT_FALSE(t[0].x == 4 && t[1].x == 4 && t[2].x == 4);
  }
  {
    // Check off: the wall (orientation 0) is placed like the others, apart from its neighbours.
    VELTORCZAutoOverlappingZoneDivider divider(mesh.Get());
    ASSERT_EQ(divider.Run(), eKIBNoError);
    EXPECT_EQ(divider.GetVerticalMesh(), nullptr);
    int placed = 0;
    for (const auto& m : divider.GetResult()) placed += m->GetNbTriangles();
    EXPECT_EQ(placed, 6);
    EXPECT_GE(divider.GetResult().size(), 2u);
  }
}

TEST(AutoOverlappingZoneDivider, SecondRunAppends) {
  const Sheet s = FoldedSheet(6, 3, {3}, false);
  const auto mesh = vel::fixtures::MeshFrom(s.m_Positions, s.m_Triangles);
  VELTORCZAutoOverlappingZoneDivider divider(mesh.Get());
  ASSERT_EQ(divider.Run(), eKIBNoError);
  const std::size_t first = divider.GetResult().size();
  ASSERT_EQ(divider.Run(), eKIBNoError);
  const auto result = divider.GetResult();
  EXPECT_EQ(result.size(), 2 * first);  // every triangle meets its own copy: new meshes
  int placed = 0;
  for (const auto& m : result) placed += m->GetNbTriangles();
  EXPECT_EQ(placed, 2 * mesh->GetNbTriangles());
}

TEST(AutoOverlappingZoneDivider, NullAndEmptyMeshes) {
  {
    VELRPLOutputCapture capture;
    VELTORCZAutoOverlappingZoneDivider divider(nullptr);
    EXPECT_EQ(divider.Run(), eKIBNullObject);
    EXPECT_NE(capture.GetText().find("Error Null Pointer : (m_InputMesh)"), std::string::npos);
  }
  // Regression: an empty mesh made a grid of zero cells (a division by zero).
  const auto empty = VELPolyMeshImpl::New();
  VELTORCZAutoOverlappingZoneDivider divider(empty.Get());
  EXPECT_EQ(divider.Run(), eKIBNoError);
  EXPECT_TRUE(divider.GetResult().empty());
}

// Regression: a failure of the ordering was reported as success with triangles missing.
TEST(AutoOverlappingZoneDivider, OrderingFailureIsReported) {
  const Sheet s = FlatWallFlat();
  const auto mesh = vel::fixtures::MeshFrom(s.m_Positions, s.m_Triangles);
  VELTORCZAutoOverlappingZoneDivider divider(mesh.Get());
  divider.SetVerticalAngleTolerance(0.01);
  VELRPLOutputCapture capture;
  const vel::testing::ScopedFailures failures("VELPolyMeshImpl::AddTriangle", 1);
  EXPECT_EQ(divider.Run(), eKIBInvalidInput);
  EXPECT_NE(capture.GetText().find("AddTriangle failed"), std::string::npos);
}

// Random folds of both orientations, with jittered vertices and random diagonals, against the
// exact oracle.
TEST(AutoOverlappingZoneDivider, RandomFoldsNeverLeaveOverlapsInAMesh) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    const int cellsU = std::uniform_int_distribution<int>(4, 12)(rng);
    std::vector<int> folds;
    for (int f = 1; f < cellsU; ++f)
      if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) folds.push_back(f);
    const bool clockwise = seed % 2 == 0;
    const Sheet s = FoldedSheet(cellsU, 4, folds, clockwise, &rng);
    const auto mesh = vel::fixtures::MeshFrom(s.m_Positions, s.m_Triangles);
    VELTORCZAutoOverlappingZoneDivider divider(mesh.Get());
    ASSERT_EQ(divider.Run(), eKIBNoError) << "seed " << seed;
    EXPECT_EQ(CheckDivision(*mesh, divider.GetResult()), "") << "seed " << seed;
  }
}

}  // namespace
