// The fragment tool builders keep no state: eight threads building tools at once, two of them
// from one shared mesh, get the same polygons as one thread does.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "VELTORFragmentZoneOper.h"
#include "fixtures/MeshFixtures.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"

namespace {

/// Every vertex position of the tools, in creation order: equal lists mean equal polygons here.
std::vector<double> BuildTools(const VELIPolyMesh& iMesh) {
  std::vector<std::unique_ptr<VELPolyPolygon2D>> tools;
  tools.emplace_back(VELTORFragmentZoneOper::BuildGridFragmentTool(VELMathBox2D(0, 0, 10, 4), 2, 2, 0.5, 0.5, 0.3));
  tools.emplace_back(VELTORFragmentZoneOper::BuildGridHexaFragmentTool(VELMathBox2D(0, 0, 10, 6), 1, 0.25, 0.1));
  tools.emplace_back(VELTORFragmentZoneOper::BuildInverseGrid(*tools.front()));
  tools.emplace_back(VELTORFragmentZoneOper::BuildRadialOffsetGrid(iMesh, {{0, 0.5}, {1, 1.5}}));
  std::vector<double> coordinates;
  for (const auto& tool : tools) {
    coordinates.push_back(tool->GetNbFaces(1));
    for (VELPolyVertexIter2D it(*tool); VELPolyVertex2D* v = it.Current(); it.Next()) {
      coordinates.push_back(v->GetPosition().x);
      coordinates.push_back(v->GetPosition().y);
    }
  }
  return coordinates;
}

}  // namespace

TEST(FragmentToolsConcurrency, EightThreadsBuildWhatOneBuilds) {
  const rpl::SharedPtr<VELPolyMeshImpl> mesh = vel::fixtures::MeshGrid(4);
  const std::vector<double> serial = BuildTools(*mesh);
  ASSERT_GT(serial.size(), 100u);
  std::vector<std::vector<double>> results(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of results; the mesh is only read.
  for (std::size_t i = 0; i < results.size(); ++i) threads.emplace_back([&, i] { results[i] = BuildTools(*mesh); });
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<double>& result : results) EXPECT_EQ(result, serial);
}
