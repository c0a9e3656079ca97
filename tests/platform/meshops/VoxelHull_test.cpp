// The voxel wrap: overlapping solids become one closed surface just outside their union, far-off
// bodies keep their precision, cavities are dropped or kept by the option, an over-fine cell is
// enlarged to the cap, the thread count does not change the mesh, and refused inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "BodyCheckFixtures.h"
#include "fixtures/MeshChecks.h"
#include "meshops/VELPolyMeshValidity.h"
#include "meshops/VELPolyVoxelConvexHull.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

using vel::fixtures::BodyOf;
using vel::fixtures::MeshBox;

struct Box {
  VELMathPoint m_Low, m_High;
};

// Distance from a point to the union of boxes: 0 inside.
double DistanceToUnion(const VELMathPoint& iPoint, const std::vector<Box>& iBoxes) {
  double best = HUGE_VAL;
  for (const Box& b : iBoxes) {
    double sq = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
      const double d = std::max({b.m_Low[axis] - iPoint[axis], 0.0, iPoint[axis] - b.m_High[axis]});
      sq += d * d;
    }
    best = std::min(best, std::sqrt(sq));
  }
  return best;
}

rpl::SharedPtr<VELPolyBody> BodyOfBoxes(const std::vector<Box>& iBoxes) {
  std::vector<rpl::SharedPtr<VELPolyMeshImpl>> meshes;
  for (const Box& b : iBoxes) meshes.push_back(MeshBox(b.m_Low, b.m_High));
  return BodyOf(meshes);
}

// The wrap as the thick cleaner asks for it: the body's box inflated by 0.001 of its diagonal,
// counts of the cell size per axis (at least 4).
struct Wrap {
  HRESULT m_Result = E_FAIL;
  rpl::SharedPtr<VELPolyMeshImpl> m_Mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, true, true);
  double m_CellUsed = 0.0;
};

Wrap WrapBody(const VELPolyBody& iBody, double iCell, int iThreads = 1, int iOption = 1,
              const VELMathTransformation* iTransformation = nullptr, double iCap = 0.0) {
  VELMathBox box;
  iBody.GetBoundingBox(box);
  VELMathPoint low = box.GetLow(), high = box.GetHigh();
  if (iTransformation) low = *iTransformation * low, high = *iTransformation * high;
  const double inflate = 0.001 * std::sqrt(high.SquareDistanceTo(low));
  int counts[3];
  for (int axis = 0; axis < 3; ++axis) {
    low[axis] -= inflate;
    high[axis] += inflate;
    counts[axis] = std::max(4, static_cast<int>((high[axis] - low[axis]) / iCell));
  }
  std::unique_ptr<VELPolyVoxelConvexHull> hull = VELPolyVoxelConvexHull::New(nullptr, nullptr);
  hull->SetNbThreads(iThreads);
  hull->SetBox(low.x, high.x, low.y, high.y, low.z, high.z, counts[0], counts[1], counts[2]);
  hull->SetOption(iOption);
  hull->SetMaxNbCells(iCap);
  hull->SetBody(iBody, iTransformation);
  Wrap wrap;
  wrap.m_Result = hull->Compute(*wrap.m_Mesh);
  wrap.m_CellUsed = hull->GetCellSizeUsed();
  return wrap;
}

void ExpectValidClosed(const VELIPolySurface& iMesh) {
  EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(iMesh), "");
  VELPolyMeshValidityReport report;
  ASSERT_EQ(VELPolyMeshValidity::Check(iMesh, report), S_OK);
  EXPECT_TRUE(report.IsValid()) << report.Describe();
}

TEST(VoxelHull, OverlappingCubesGiveOneClosedSurfaceJustOutsideTheirUnion) {
  struct Case {
    const char* m_Name;
    VELMathVector m_Shift;  // the body placed by a translation
    double m_Cell;
    double m_MaxCells;  // the largest distance of a vertex to the union, in cells
  };
  const std::vector<Box> boxes = {{{0, 0, 0}, {2, 2, 2}}, {{1, 1, 1}, {3, 3, 3}}};
  // At a cell of a tenth of the overlap, every vertex is within one cell of the union; at a
  // cell of a third, the vertices at the re-entrant edges where the cubes meet stray further.
  for (const Case& c : {Case{"Near", {0, 0, 0}, 0.1, 1.0}, Case{"FarAway", {1e4, -2e4, 5e3}, 0.1, 1.0},
                        Case{"Coarse", {0, 0, 0}, 0.37, 1.25}}) {
    SCOPED_TRACE(c.m_Name);
    rpl::SharedPtr<VELPolyBody> body = BodyOfBoxes(boxes);
    const VELMathTransformation shift(VELMath3x3Matrix(), c.m_Shift);
    Wrap wrap = WrapBody(*body, c.m_Cell, 2, 1, &shift);
    ASSERT_EQ(wrap.m_Result, S_OK);
    ExpectValidClosed(*wrap.m_Mesh);
    const double cell = wrap.m_CellUsed;
    EXPECT_GE(cell, c.m_Cell);  // whole cells per axis: the box's side over the count
    EXPECT_LE(cell, c.m_Cell * 1.05);
    // Every vertex outside the union and within one cell of it.
    for (int v = wrap.m_Mesh->GetNextVertex(0); v; v = wrap.m_Mesh->GetNextVertex(v)) {
      VELMathPoint p;
      wrap.m_Mesh->GetVertexPosition(v, p);
      const double d = DistanceToUnion(p - c.m_Shift, boxes);
      ASSERT_GT(d, 0.25 * cell) << "vertex " << v;
      ASSERT_LE(d, c.m_MaxCells * cell) << "vertex " << v;
    }
    // One shell around the union: its volume is more than the union's (15) and at most that of
    // the union grown by the largest distance R (Steiner's bound: area 34, edges 42 long).
    const double volume = vel::fixtures::SignedVolume(*wrap.m_Mesh);
    const double r = c.m_MaxCells * cell;
    EXPECT_GT(volume, 15.0);
    EXPECT_LT(volume, 15.0 + 34.0 * r + 42.0 * 3.1416 / 4 * r * r + 4.0 / 3 * 3.1416 * r * r * r);
  }
}

TEST(VoxelHull, TheOptionDropsOrKeepsTheCavityOfAThickSolid) {
  rpl::SharedPtr<VELPolyBody> body = BodyOfBoxes({{{0, 0, 0}, {2, 2, 2}}});
  Wrap outside = WrapBody(*body, 0.1, 1, 1);
  Wrap shells = WrapBody(*body, 0.1, 1, 0);
  ASSERT_EQ(outside.m_Result, S_OK);
  ASSERT_EQ(shells.m_Result, S_OK);
  ExpectValidClosed(*outside.m_Mesh);
  ExpectValidClosed(*shells.m_Mesh);
  // The outside holds the cube; kept, the cavity (the cube shrunk by 0.75 cell) is subtracted.
  const double outer = vel::fixtures::SignedVolume(*outside.m_Mesh);
  EXPECT_GT(outer, 8.0);
  const double cavity = std::pow(2.0 - 2 * 0.075, 3);
  EXPECT_NEAR(vel::fixtures::SignedVolume(*shells.m_Mesh), outer - cavity, 0.1);
  EXPECT_GT(shells.m_Mesh->GetNbTriangles(), outside.m_Mesh->GetNbTriangles());
}

TEST(VoxelHull, ACellTooSmallForTheCapIsEnlargedAndPrinted) {
  rpl::SharedPtr<VELPolyBody> body = BodyOfBoxes({{{0, 0, 0}, {2, 2, 2}}, {{1, 1, 1}, {3, 3, 3}}});
  VELRPLOutputCapture capture;
  const double cap = 20000.0;
  Wrap wrap = WrapBody(*body, 0.001, 1, 1, nullptr, cap);
  ASSERT_EQ(wrap.m_Result, S_OK);
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("enlarged to"), std::string::npos) << text;
  EXPECT_EQ(vel::fixtures::CountErrorLines(text), 0);
  // The size used keeps the box within the cap, and not far below it.
  const double side = 3.0 * 1.00173;  // the inflated box
  const double cells = std::pow(std::ceil(side / wrap.m_CellUsed), 3);
  EXPECT_LE(cells, cap);
  EXPECT_GT(cells, cap / 4.0);
  EXPECT_NE(text.find(std::to_string(wrap.m_CellUsed).substr(0, 4)), std::string::npos) << text;
  ExpectValidClosed(*wrap.m_Mesh);
}

TEST(VoxelHull, OneAndEightThreadsGiveTheSameMesh) {
  rpl::SharedPtr<VELPolyMeshImpl> sphere = vel::fixtures::MeshSphere(32);
  std::vector<rpl::SharedPtr<VELPolyMeshImpl>> meshes = {sphere, MeshBox({0.5, -0.3, -0.3}, {1.8, 0.3, 0.4})};
  rpl::SharedPtr<VELPolyBody> body = BodyOf(meshes);
  Wrap one = WrapBody(*body, 0.03, 1);
  Wrap eight = WrapBody(*body, 0.03, 8);
  ASSERT_EQ(one.m_Result, S_OK);
  ASSERT_EQ(eight.m_Result, S_OK);
  ExpectValidClosed(*one.m_Mesh);
  EXPECT_GT(one.m_Mesh->GetNbTriangles(), 10000);  // enough work to spread over the threads
  EXPECT_TRUE(vel::fixtures::Snapshot(*one.m_Mesh) == vel::fixtures::Snapshot(*eight.m_Mesh));
}

TEST(VoxelHull, AppendsToTheGivenMesh) {
  rpl::SharedPtr<VELPolyBody> body = BodyOfBoxes({{{0, 0, 0}, {1, 1, 1}}});
  rpl::SharedPtr<VELPolyMeshImpl> target = MeshBox({5, 5, 5}, {6, 6, 6});
  std::unique_ptr<VELPolyVoxelConvexHull> hull = VELPolyVoxelConvexHull::New("append", nullptr);
  hull->SetBox(-0.1, 1.1, -0.1, 1.1, -0.1, 1.1, 12, 12, 12);
  hull->SetBody(*body);
  ASSERT_EQ(hull->Compute(*target), S_OK);
  EXPECT_GT(target->GetNbTriangles(), 12);
  ExpectValidClosed(*target);  // two closed shells, the box first
  EXPECT_NEAR(vel::fixtures::SignedVolume(*target), 1.0 + 1.0 + 6 * 0.075, 0.1);
}

TEST(VoxelHull, RefusedInputsLeaveTheMeshUntouched) {
  struct Case {
    const char* m_Name;
    std::function<void(VELPolyVoxelConvexHull&)> m_Set;
    HRESULT m_Expected;
  };
  static rpl::SharedPtr<VELPolyBody> cube = BodyOfBoxes({{{0, 0, 0}, {1, 1, 1}}});
  static rpl::SharedPtr<VELPolyBody> empty = VELPolyBody::NewNative(false);
  auto good = [](VELPolyVoxelConvexHull& h) { h.SetBox(-0.1, 1.1, -0.1, 1.1, -0.1, 1.1, 8, 8, 8); };
  const std::vector<Case> cases = {
      {"NoBody", [&](auto& h) { good(h); }, E_INVALIDARG},
      {"EmptyBody", [&](auto& h) { good(h), h.SetBody(*empty); }, E_INVALIDARG},
      {"InvertedBox", [&](auto& h) { h.SetBox(1, 0, 0, 1, 0, 1, 8, 8, 8), h.SetBody(*cube); }, E_INVALIDARG},
      {"NoCells", [&](auto& h) { h.SetBox(0, 1, 0, 1, 0, 1, 8, 0, 8), h.SetBody(*cube); }, E_INVALIDARG},
      {"NaNBox", [&](auto& h) { h.SetBox(0, std::nan(""), 0, 1, 0, 1, 8, 8, 8), h.SetBody(*cube); }, E_INVALIDARG},
      {"FailureSeam",
       [&](auto& h) {
         good(h), h.SetBody(*cube);
         vel::testing::InjectFailures("VELPolyVoxelConvexHull::Compute", 1);
       },
       E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_Name);
    std::unique_ptr<VELPolyVoxelConvexHull> hull = VELPolyVoxelConvexHull::New();
    c.m_Set(*hull);
    rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
    VELRPLOutputCapture capture;
    EXPECT_EQ(hull->Compute(*mesh), c.m_Expected);
    EXPECT_EQ(vel::fixtures::CountErrorLines(capture.GetText()), 1) << capture.GetText();
    EXPECT_EQ(mesh->GetNbVertices(), 0);
  }
  vel::testing::ClearFailures();
}

}  // namespace
