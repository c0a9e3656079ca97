// Eight threads check one const body at once: the same pairs and defects as one thread.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <thread>

#include "BodyCheckFixtures.h"
#include "meshops/VELPolyBodyGeoChecker.h"
#include "meshops/VELPolyBodyJoinDecimateBuilder.h"
#include "meshops/VELPolyBodySelfIntersector.h"

namespace {

// A sphere fine enough to give the pair search several chunks, pierced by a box.
rpl::SharedPtr<VELPolyBody> PiercedSphere() {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  body->MakeFace(*vel::fixtures::MeshSphere(48));
  body->MakeFace(*vel::fixtures::MeshBox({0.5, -0.2, -0.2}, {2, 0.2, 0.2}));
  return body;
}

// Holds all that ExpectSame compares. A default Outcome has no pairs, so a slot that no thread
// filled cannot match the serial run, whose pairs are asserted to be non-empty.
struct Outcome {
  HRESULT m_Status = 0;
  std::vector<VELPolyBodySelfIntersector::IntersectingPair> m_Pairs;
  HRESULT m_Check = 0;
  std::vector<int> m_Codes;
  std::vector<VELMathPoint> m_FirstPoints;
  int m_JoinedTriangles = 0;
};

// Runs the intersector, the checker and the join builder one after the other on the same body. All
// three are local, so concurrent calls share nothing but the const body.
Outcome CheckOnce(const VELPolyBody& iBody) {
  Outcome outcome;
  VELPolyBodySelfIntersector intersector;
  outcome.m_Status = intersector.Check(iBody);
  outcome.m_Pairs = intersector.GetIntersectingPairs();
  VELPolyBodyGeoChecker checker;
  outcome.m_Check = checker.FullCheck(iBody);
  for (const VELPolyBodyGeoChecker::Defect& defect : checker.GetDefects()) outcome.m_Codes.push_back(defect.m_Code);
  // Only the points of the first defect are kept. The guard is needed because front() on an empty
  // list is undefined.
  if (!checker.GetDefects().empty()) outcome.m_FirstPoints = checker.GetDefects().front().m_Points;
  VELPolyBodyJoinDecimateBuilder builder;
  builder.DoStitching(true, 0.01);
  builder.DoMergeFaces(true, -1.0);
  builder.AddPolyBody(iBody);
  // A null result leaves the count at 0, and only face 0 of a joined body is counted.
  if (rpl::SharedPtr<VELPolyBody> joined = builder.Run()) outcome.m_JoinedTriangles = joined->GetFace(0)->GetMesh()->GetNbTriangles();
  return outcome;
}

// Everything is compared exactly, without a tolerance, and pairs and codes must also come in the
// same order.
void ExpectSame(const Outcome& iA, const Outcome& iB) {
  EXPECT_EQ(iA.m_Status, iB.m_Status);
  EXPECT_TRUE(iA.m_Pairs == iB.m_Pairs);
  EXPECT_EQ(iA.m_Check, iB.m_Check);
  EXPECT_EQ(iA.m_Codes, iB.m_Codes);
  // The loop below indexes both lists by the size of iA, so unequal sizes have to end the function
  // first.
  ASSERT_EQ(iA.m_FirstPoints.size(), iB.m_FirstPoints.size());
  for (std::size_t k = 0; k < iA.m_FirstPoints.size(); ++k) EXPECT_EQ(iA.m_FirstPoints[k].x, iB.m_FirstPoints[k].x);
  EXPECT_EQ(iA.m_JoinedTriangles, iB.m_JoinedTriangles);
}

TEST(BodyChecksConcurrency, EightThreadsOnOneConstBodyAgreeWithOneThread) {
  const rpl::SharedPtr<VELPolyBody> body = PiercedSphere();
  Outcome serial;
  {
    // The limit of one thread lasts until this block closes. The eight threads start after it and
    // run without that limit.
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    serial = CheckOnce(*body);
  }
  ASSERT_EQ(serial.m_Status, VELPolyBodySelfIntersector::eSelfIntersection);
  ASSERT_FALSE(serial.m_Pairs.empty());
  // All eight slots exist before a thread starts, so each thread writes its own element and the
  // vector never reallocates under them.
  std::vector<Outcome> outcomes(8);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < outcomes.size(); ++k)
    threads.emplace_back([&, k] { outcomes[k] = CheckOnce(*body); });
  for (std::thread& thread : threads) thread.join();
  for (const Outcome& outcome : outcomes) ExpectSame(outcome, serial);
}

}  // namespace
