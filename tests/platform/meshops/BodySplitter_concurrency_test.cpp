// Eight threads split the same const body by the same const cutter, many times over: every run
// gives the result of a lone run, byte for byte (faces in the same order, vertices at the same
// positions under the same ids, triangles with the same corners).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BodyCheckFixtures.h"
#include "SpatialMeshopsFixtures.h"
#include "meshops/VELPolyBodySplitter.h"

namespace {

using namespace vel::meshopstests;

/// The result faces written out as bytes: per face, its vertices (id, x, y, z) and triangles
/// (id, corners) in id order. Empty when the split fails.
std::string SplitBytes(VELPolyBody& iBody, VELPolyBody& iCutter) {
  VELPolyBodyOverlayOptions options;
  VELPolyBodySplitter splitter(options);
  splitter.AddOperand(&iBody);
  splitter.AddOperand(&iCutter);
  if (splitter.Run() != 0) return {};
  rpl::SharedPtr<VELPolyBody> result = splitter.GetResult();
  if (!result) return {};
  std::string bytes;
  auto put = [&bytes](const auto& iValue) {
    char raw[sizeof(iValue)];
    std::memcpy(raw, &iValue, sizeof(iValue));
    bytes.append(raw, sizeof(iValue));
  };
  for (int f = 0; f < result->GetNbFaces(); ++f) {
    const VELIPolySurface& mesh = *result->GetFace(f)->GetSurface();
    std::vector<int> ids;
    mesh.GetVertexIds(ids);
    put(ids.size());
    for (int v : ids) {
      VELMathPoint p;
      mesh.GetVertexPosition(v, p);
      put(v);
      put(p.x);
      put(p.y);
      put(p.z);
    }
    mesh.GetTriangleIds(ids);
    put(ids.size());
    for (int t : ids) {
      int corners[3];
      mesh.GetTriangle(t, corners);
      put(t);
      for (int c : corners) put(c);
    }
  }
  return bytes;
}

/// The points from iFrom to iTo in iSteps equal steps.
std::vector<VELMathPoint2D> Line(VELMathPoint2D iFrom, VELMathPoint2D iTo, int iSteps) {
  std::vector<VELMathPoint2D> points;
  for (int k = 0; k <= iSteps; ++k)
    points.emplace_back(iFrom.x + (iTo.x - iFrom.x) * k / iSteps, iFrom.y + (iTo.y - iFrom.y) * k / iSteps);
  return points;
}

/// Vertical bands through the plate [0, 32]^2, one face each, apart from one another: one
/// across the plate and one from its inside out across its border, on the plate's grid lines,
/// in many short steps, so that many of the geometry library's boxes tie on their coordinates
/// and both operands have a thousand triangles or more, and a closed rectangle off the lines.
rpl::SharedPtr<VELPolyBody> Cutter() {
  return vel::fixtures::BodyOf({MeshBand(Line({8, -1}, {8, 33}, 340), false),
                                MeshBand(Line({14, 20}, {33, 20}, 190), false),
                                MeshBand({{17.5, 3.25}, {27.75, 3.25}, {27.75, 13.5}, {17.5, 13.5}}, true)});
}

// The regression of a split that listed the same triangles in another order now and then when
// several splits ran at once.
TEST(BodySplitterConcurrency, EveryRunOnEightThreadsGivesTheBytesOfALoneRun) {
  rpl::SharedPtr<VELPolyBody> body = BodyOf(*vel::fixtures::MeshGrid(32));
  rpl::SharedPtr<VELPolyBody> cutter = Cutter();
  const std::string lone = SplitBytes(*body, *cutter);
  ASSERT_FALSE(lone.empty());
  constexpr int kThreads = 8, kRounds = 8;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of mismatches; the body and the cutter are only read.
  for (int k = 0; k < kThreads; ++k)
    threads.emplace_back([&, k] {
      std::vector<std::vector<char>> ballast;
      for (int round = 0; round < kRounds; ++round) {
        // Blocks of varying sizes held and freed between the runs, so that the split's own
        // allocations land at other addresses from one run to the next.
        ballast.emplace_back(static_cast<std::size_t>(64 + 4096 * ((7 * round + 3 * k) % 13)));
        if (round % 3 == 2) ballast.erase(ballast.begin());
        if (SplitBytes(*body, *cutter) != lone) ++mismatches[k];
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int k = 0; k < kThreads; ++k) EXPECT_EQ(mismatches[k], 0) << "thread " << k;
}

}  // namespace
