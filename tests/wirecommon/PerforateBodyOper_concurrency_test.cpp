/*
 * Cuts 26 tools from one wall twice, with TBB held to one thread and then to four, and requires
 * identical bodies. Each result is flattened to numbers in face, vertex and triangle order, so a
 * changed order fails just as a changed shape does. Both runs use the same slab setting.
 */
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <cstdlib>
#include <vector>

#include "PerforationFixtures.h"
#include "VELTORPerforateBodyOper.h"

using VELTORWireSupportCommon::VELTORPerforateBodyOper;
using namespace perforation_fixtures;

namespace {

// Every face's vertex positions and triangles, in order: equal for equal results.
std::vector<double> Fingerprint(const VELPolyBody& iBody) {
  std::vector<double> values;
  for (int f = 0; f < iBody.GetNbFaces(); ++f) {
    const VELIPolySurface& mesh = *iBody.GetFace(f)->GetSurface();
    for (int v = mesh.GetNextVertex(0); v > 0; v = mesh.GetNextVertex(v)) {
      VELMathPoint p;
      mesh.GetVertexPosition(v, p);
      values.insert(values.end(), {p.x, p.y, p.z});
    }
    for (int t = mesh.GetNextTriangle(0); t > 0; t = mesh.GetNextTriangle(t)) {
      int corners[3];
      mesh.GetTriangle(t, corners);
      values.insert(values.end(), {double(corners[0]), double(corners[1]), double(corners[2])});
    }
  }
  return values;
}

TEST(PerforateBodyOperConcurrency, SameBodyWhateverTheThreadCount) {
  // Four slabs over z -2 .. 22 meet at z = 4, 10 and 16; the tools spanning z 9 .. 11.5 cross the
  // plane at 10.
  setenv("ZQ5WireLevel", "4", 1);
  rpl::SharedPtr<VELPolyBody> wall = Box({0, 0, 0}, {20, 1, 20});
  std::vector<rpl::SharedPtr<VELPolyBody>> tools;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) tools.push_back(Box({1.0 + 4 * i, -1, 1.0 + 4 * j}, {3.0 + 4 * i, 2, 3.5 + 4 * j}));
  // Two overlapping tools, so that a slab has several groups.
  tools.push_back(Box({2, -1, 2}, {4, 2, 4}));
  std::vector<double> prints[2];
  const size_t threads[2] = {1, 4};
  for (int k = 0; k < 2; ++k) {
    // Scoped to one pass: TBB applies the smallest live limit, so a surviving first control would
    // hold the second run to one thread.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads[k]);
    rpl::SharedPtr<VELPolyBody> result = VELTORPerforateBodyOper(nullptr, nullptr).Run(*wall, tools);
    ASSERT_TRUE(result);
    prints[k] = Fingerprint(*result);
  }
  unsetenv("ZQ5WireLevel");
  // Two empty lists would also compare equal.
  EXPECT_FALSE(prints[0].empty());
  EXPECT_EQ(prints[0], prints[1]);
}

}  // namespace
