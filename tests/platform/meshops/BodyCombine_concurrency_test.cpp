// Eight threads run combines and planar sections on distinct operators over the same const
// bodies: each gets the result of a lone run, vertex for vertex.
#include <gtest/gtest.h>

#include <thread>

#include "BodyCheckFixtures.h"
#include "LoopFixtures.h"
#include "fixtures/MeshFixtures.h"
#include "meshops/VELPolyBodyCombine.h"
#include "meshops/VELPolyBodyPlanarSectionOper.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"

namespace {

using vel::fixtures::AtHeight;
using vel::fixtures::Loop;
using vel::fixtures::MeshWallBetweenLoops;
using vel::fixtures::RegularLoop;

/// The combine of a sphere with a sheet cutting it (sides 4), as a snapshot; empty on failure.
vel::fixtures::MeshSnapshot Cut(const VELPolyBody& iSolid, const VELPolyBody& iSheet) {
  VELPolyBodyCombine oper;
  oper.AddOperand(iSolid);
  oper.AddOperand(iSheet);
  if (FAILED(oper.Run())) return {};
  rpl::SharedPtr<VELPolyBody> result = oper.GetResult(nullptr, VELPolyBodyCombine::eSidesInner);
  if (!result || result->GetNbFaces() != 1) return {};
  return vel::fixtures::Snapshot(*result->GetFace(0)->GetSurface());
}

/// The 2D points of a section, loop after loop.
std::vector<VELMathPoint2D> Section(const VELPolyBody& iBody, double iZ) {
  VELPolyBodyPlanarSectionOper oper(iBody);
  std::unique_ptr<VELPolyPolygon2D> polygon;
  std::unique_ptr<VELPolyPolygonVertex3DPositionLayerImpl> positions;
  std::unique_ptr<VELPolyPolygonBarSurfaceLayer> bars;
  std::vector<VELMathPoint2D> points;
  if (oper.Run(VELMathPlane(VELMathPoint(0, 0, iZ), VELMathVector(1, 0, 0), VELMathVector(0, 1, 0)), polygon, positions,
               bars) != S_OK)
    return points;
  VELPolyLoopIter2D loops(*polygon);
  for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
    VELPolyLoopVertexIter2D vertices(loop);
    for (VELPolyVertex2D* vertex = vertices.Current(); vertex; vertex = vertices.Next())
      points.push_back(vertex->GetPosition());
  }
  return points;
}

TEST(BodyCombineConcurrency, DistinctOperatorsOnSharedBodiesAgreeWithALoneRun) {
  rpl::SharedPtr<VELPolyBody> sphere = vel::fixtures::BodyOf(*vel::fixtures::MeshSphere(16));
  rpl::SharedPtr<VELPolyBody> sheet = vel::fixtures::BodyOf(
      *vel::fixtures::MeshFrom({{-3, -3, 0.1}, {3, -3, 0.3}, {3, 3, 0.3}, {-3, 3, 0.1}}, {{1, 2, 3}, {1, 3, 4}}));
  const Loop ring = RegularLoop(40, 1.5, 0.0);
  rpl::SharedPtr<VELPolyBody> skin = vel::fixtures::BodyOf(*MeshWallBetweenLoops(ring, AtHeight(ring, 2.0)));
  const vel::fixtures::MeshSnapshot lone = Cut(*sphere, *sheet);
  const std::vector<VELMathPoint2D> loneSection = Section(*skin, 0.7);
  ASSERT_FALSE(lone.m_Triangles.empty());
  ASSERT_FALSE(loneSection.empty());
  std::vector<vel::fixtures::MeshSnapshot> cuts(8);
  std::vector<std::vector<VELMathPoint2D>> sections(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own slots of cuts and sections; the bodies are only read.
  for (std::size_t k = 0; k < cuts.size(); ++k)
    threads.emplace_back([&, k] {
      cuts[k] = Cut(*sphere, *sheet);
      sections[k] = Section(*skin, 0.7);
    });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    EXPECT_TRUE(cuts[k] == lone) << k;
    EXPECT_EQ(sections[k], loneSection) << k;
  }
}

}  // namespace
