// Eight threads run Booleans on distinct operators over the same const operands: each gets the
// same result mesh as a lone run, vertex for vertex.
#include <gtest/gtest.h>

#include <thread>

#include "BodyCheckFixtures.h"
#include "meshops/VELPolyBodyBoolean.h"

namespace {

// Checks that Boolean operators running in parallel do not disturb each other when they read the
// same two bodies. Subtract builds its own operator, runs it and flattens the result into an
// Outcome of plain positions and corner ids. One run made alone gives the reference, and eight
// threads then repeat it for comparison.
struct Outcome {
  bool m_Made = false;
  std::vector<VELMathPoint> m_Positions;
  std::vector<std::array<int, 3>> m_Triangles;
};

Outcome Subtract(const VELPolyBody& iA, const VELPolyBody& iB) {
  Outcome outcome;
  VELPolyBodyBoolean oper;
  oper.AddOperand(iA);
  oper.AddOperand(iB);
  // Both early returns leave m_Made false, which is how a failed run reaches the test.
  if (FAILED(oper.Run())) return outcome;
  rpl::SharedPtr<VELPolyBody> result = oper.GetResult(nullptr, VELPolyBoolean::eBooleanSubtraction);
  if (!result || result->GetNbFaces() != 1) return outcome;
  outcome.m_Made = true;
  const VELIPolySurface& mesh = *result->GetFace(0)->GetSurface();
  std::vector<int> ids;
  mesh.GetTriangleIds(ids);
  for (int t : ids) {
    std::array<int, 3> corners{};
    mesh.GetTriangle(t, corners);
    outcome.m_Triangles.push_back(corners);
  }
  // Relies on vertex ids running from 1 to the count without gaps.
  for (int v = 1; v <= mesh.GetNbVertices(); ++v) {
    VELMathPoint p;
    mesh.GetVertexPosition(v, p);
    outcome.m_Positions.push_back(p);
  }
  return outcome;
}

TEST(BodyBooleanConcurrency, DistinctOperatorsOnSharedOperandsAgreeWithALoneRun) {
  rpl::SharedPtr<VELPolyBody> sphere = vel::fixtures::BodyOf(*vel::fixtures::MeshSphere(24));
  rpl::SharedPtr<VELPolyBody> bar = vel::fixtures::BodyOf(*vel::fixtures::MeshBox({0.5, -0.2, -0.2}, {2, 0.2, 0.2}));
  const Outcome lone = Subtract(*sphere, *bar);
  // Without this check, failed runs would compare as equal empty meshes.
  ASSERT_TRUE(lone.m_Made);
  std::vector<Outcome> outcomes(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of outcomes; the operand bodies are only read.
  for (std::size_t k = 0; k < outcomes.size(); ++k)
    threads.emplace_back([&, k] { outcomes[k] = Subtract(*sphere, *bar); });
  // Joining makes the writes of the threads visible here before outcomes is read.
  for (std::thread& thread : threads) thread.join();
  for (const Outcome& outcome : outcomes) {
    ASSERT_TRUE(outcome.m_Made);
    EXPECT_EQ(outcome.m_Triangles, lone.m_Triangles);
    // Stops on a different size, since the loop below indexes both lists.
    ASSERT_EQ(outcome.m_Positions.size(), lone.m_Positions.size());
    for (std::size_t v = 0; v < lone.m_Positions.size(); ++v) {
      // Coordinates are compared exactly, with no tolerance.
      EXPECT_EQ(outcome.m_Positions[v].x, lone.m_Positions[v].x);
      EXPECT_EQ(outcome.m_Positions[v].y, lone.m_Positions[v].y);
      EXPECT_EQ(outcome.m_Positions[v].z, lone.m_Positions[v].z);
    }
  }
}

}  // namespace
