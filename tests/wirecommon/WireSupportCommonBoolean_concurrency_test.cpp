// The multiple union gives the same body, byte for byte, on one thread and on
// eight.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <vector>

#include "VELTORWireSupportCommonBoolean.h"
#include "fixtures/DistanceTestMeshes.h"
#include "fixtures/MeshChecks.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

/// The positions of every triangle's corners, in the result's order.
std::vector<double> TriangleCorners(const VELPolyBody& iBody) {
  std::vector<double> corners;
  for (int f = 0; f < iBody.GetNbFaces(); ++f) {
    const VELIPolySurface& surface = *iBody.GetFace(f)->GetSurface();
    for (int t = surface.GetNextTriangle(0); t > 0; t = surface.GetNextTriangle(t)) {
      int vertices[3];
      surface.GetTriangle(t, vertices);
      for (int v : vertices) {
        VELMathPoint p;
        surface.GetVertexPosition(v, p);
        // Nine numbers per triangle are appended in stored order, so the same shape with its
        // triangles or corners in another order compares as different.
        corners.insert(corners.end(), {p.x, p.y, p.z});
      }
    }
  }
  return corners;
}

/// Eleven overlapping boxes climbing a staircase, one null entry among them.
std::vector<rpl::SharedPtr<VELPolyBody>> Staircase() {
  std::vector<rpl::SharedPtr<VELPolyBody>> bodies;
  for (int k = 0; k < 11; ++k) {
    rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
    // Neighbours overlap by 0.25 in x and 0.75 in y, while boxes two steps apart do not touch: box
    // 0 ends at x = 1 and box 2 starts at 1.5. The union is thus one connected chain.
    body->MakeFace(*vel::distancetests::MeshBox(VELMathPoint(0.75 * k, 0.25 * k, 0),
                                                VELMathPoint(0.75 * k + 1, 0.25 * k + 1, 1 + 0.5 * k)));
    Poly::SetSolidType(*body);
    bodies.push_back(body);
    if (k == 4) bodies.push_back(nullptr);
  }
  return bodies;
}

TEST(DoUnionsMultiConcurrency, SameBodyOnOneAndEightThreads) {
  const VELPolyBodyBooleanOptions options = Boolean::DefaultOptions(nullptr, nullptr, true);
  VELRPLOutputCapture capture;
  rpl::SharedPtr<VELPolyBody> serial, parallel;
  {
    // The limit lasts as long as this object. TBB applies the smallest of the limits alive at
    // once, so without the separate blocks the second run would also be held to one thread.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    serial = Boolean::DoUnionsMulti(Staircase(), options);
  }
  {
    tbb::global_control eight(tbb::global_control::max_allowed_parallelism, 8);
    // The bodies are built afresh for each run, so neither can see changes the other made to its
    // inputs.
    parallel = Boolean::DoUnionsMulti(Staircase(), options);
  }
  ASSERT_TRUE(serial);
  ASSERT_TRUE(parallel);
  // This must stop the test on failure, since the next check reads face 0.
  ASSERT_EQ(serial->GetNbFaces(), 1);
  EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(*serial->GetFace(0)->GetSurface()), "");
  // The comparison is exact, without a tolerance, so a union order that varied with the thread
  // count would fail even if it only changed the rounding.
  EXPECT_EQ(TriangleCorners(*serial), TriangleCorners(*parallel));
}

}  // namespace
