// Eight threads cutting, splitting and separating one shared mesh, each with its own polygon,
// give the answers of a serial run, byte for byte.
#include <gtest/gtest.h>

#include <thread>

#include "SplitAlong2DPolyTestSupport.h"
#include "VELTORMeshComponentSeparator.h"
#include "VELTORSplitAlong2DPoly.h"
#include "VELTORSplitOverlapingByPropagationOper.h"
#include "fixtures/MeshFixtures.h"
#include "mesh/VELIPolyMeshRanges.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

// Every vertex position and triangle of a list of meshes, as one comparable list of numbers.
std::vector<double> Signature(const std::vector<rpl::SharedPtr<VELIPolyMesh>>& iMeshes) {
  std::vector<double> s;
  for (const auto& mesh : iMeshes) {
    s.push_back(-1.0);
    for (const auto& v : VELIPolyMeshVertexRange(*mesh)) s.insert(s.end(), {double(v.m_Index), v.m_Position.x, v.m_Position.y, v.m_Position.z});
    for (const auto& t : VELIPolyMeshTriangleRange(*mesh))
      s.insert(s.end(), {double(t.m_VertexIds[0]), double(t.m_VertexIds[1]), double(t.m_VertexIds[2])});
  }
  return s;
}

// A grid of 12 x 12 cells, a ridge folded over it at the right so that the split by propagation
// has work, and two loose patches for the separator.
rpl::SharedPtr<VELPolyMeshImpl> SharedMesh() {
  auto mesh = vel::fixtures::MeshGrid(12);
  for (int v = mesh->GetNextVertex(0); v != 0; v = mesh->GetNextVertex(v)) {
    VELMathPoint p;
    mesh->GetVertexPosition(v, p);
    p.z = 0.05 * p.x * p.y;
    mesh->SetVertexPosition(v, p);
  }
  int a, b, c, d, t;
  mesh->AddVertex({12, 0, 3}, a);
  mesh->AddVertex({6, 0, 4}, b);
  mesh->AddVertex({6, 12, 4}, c);
  mesh->AddVertex({12, 12, 3}, d);
  mesh->AddTriangle(a, c, b, t);
  mesh->AddTriangle(a, d, c, t);
  return mesh;
}

std::vector<double> Work(VELIPolyMesh& iMesh, int iIndex) {
  VELPolyPolygon2D zone;
  const double x0 = 0.37 * iIndex, y0 = 0.5 + 0.23 * iIndex;
  vel::zoneops::testing::AddZoneFaces(zone, {{{x0, y0}, {x0 + 6.1, y0 + 0.4}, {x0 + 5.2, y0 + 5.9}, {x0 - 0.3, y0 + 4.4}}});
  std::vector<rpl::SharedPtr<VELIPolyMesh>> all;
  all.push_back(VELTORSplitAlong2DPoly().Run(iMesh, zone, false));
  VELTORSplitOverlapingByPropagationOper split;
  for (auto& g : split.Run(iMesh, false)) all.push_back(g);
  for (auto& c : VELTORMeshComponentSeparator::DecomposeMesh(*all.front())) all.push_back(c);
  return Signature(all);
}

}  // namespace

TEST(ZoneOperatorsConcurrency, EightThreadsOnOneSharedMeshGiveTheSerialAnswers) {
  constexpr int kThreads = 8;
  auto mesh = SharedMesh();
  VELRPLOutputCapture capture;  // the split's area lines, from every thread
  std::vector<std::vector<double>> serial(kThreads), parallel(kThreads);
  for (int i = 0; i < kThreads; ++i) serial[i] = Work(*mesh, i);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { parallel[i] = Work(*mesh, i); });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_FALSE(serial[i].empty());
    EXPECT_EQ(parallel[i], serial[i]) << "thread " << i;
  }
}
