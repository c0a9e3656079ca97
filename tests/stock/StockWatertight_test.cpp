// The watertight layer-stack mesh: caps and walls of hand-made layer stacks give closed,
// consistently oriented meshes whose volume is the sum of the layers' prisms; incremental
// rebuilds give what one rebuild gives; the exported mesh is the decimated copy, within the
// chordal deviation; callbacks, stored differences and report lines.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <string>

#include "StockPolygons.h"
#include "StockTestSupport.h"
#include "VELTORSPowderBedInterfaceMesher.h"
#include "fixtures/MeshChecks.h"
#include "mesh/VELPolyMeshImpl.h"
#include "scenario/VELTORPowderBedScenarioBuilder.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

using vel::fixtures::DescribeClosedOrientedDefect;
using vel::fixtures::OneSidedDistance;
using vel::scenario::ScenarioBuilder;
using vel::fixtures::SignedVolume;
using vel::stocktest::Face;
using vel::stocktest::FilledArea;
using vel::stocktest::PolygonFrom;
using vel::stocktest::Reversed;
using vel::stocktest::Square;
using PolygonOwner = std::unique_ptr<VELPolyPolygon2D>;

namespace {

constexpr double kLaserRadius = 0.1;

/// A layer store of iNbLayers Z intervals [k, k + 1] (those of a scenario's layer manager) and
/// the interface mesher over it, publishing through its own publisher; the tests put their own
/// polygons into the records.
struct Stack {
  VELTORSPowderBedLayerStore store;
  VELTORSPowderBedInterfaceMesher mesher{vel::stocktest::Parameters(false, false, false)};
  VELTORSPowderBedMeshPublisher publisher;
  VELKIBMoveToolSettings settings;

  explicit Stack(int iNbLayers) {
    ScenarioBuilder builder;
    const int tool = builder.AddTool(kLaserRadius, -1.0, 0.0);
    builder.AddLayers(0, iNbLayers, 1.0, 1.0, tool, vel::scenario::RectangleRegion(0, 0, 1, 1), 0.5, true);
    store = vel::stocktest::StoreOf(builder.GetScenario().Get());
    EXPECT_EQ(store.size(), static_cast<std::size_t>(iNbLayers));
    mesher.Reset(store.size());
    settings.SetDiscretizationMode(0);
    settings.SetNbPointsOnCircle(16);
  }
  void Set(int iZ, PolygonOwner iPolygon) { store[static_cast<std::size_t>(iZ)].m_UnionPolygon = std::move(iPolygon); }
  VELKIBErrorTypes Rebuild(unsigned iFirst, unsigned iLast) {
    return mesher.Rebuild(settings, store, iFirst, iLast, kLaserRadius, publisher);
  }
  const VELIPolyMesh& Working() { return *mesher.GetWorkingMesh(); }
  const VELIPolyMesh& Exported() { return *publisher.GetMesh(); }
  double ExpectedVolume() {
    double volume = 0.0;
    for (const auto& record : store)
      if (record.m_UnionPolygon) volume += FilledArea(*record.m_UnionPolygon) * (record.m_ZInterval.m_High - record.m_ZInterval.m_Low);
    return volume;
  }
  /// Closed, oriented, of the expected volume: the working mesh and the exported one. Layers
  /// that touch along a line (iTouching) make edges held by four triangles.
  void ExpectWatertight(const char* iWhat, bool iTouching = false) {
    SCOPED_TRACE(iWhat);
    const double volume = ExpectedVolume();
    EXPECT_EQ(DescribeClosedOrientedDefect(Working(), iTouching), "");
    EXPECT_NEAR(SignedVolume(Working()), volume, 1e-9 * std::max(1.0, volume));
    EXPECT_EQ(DescribeClosedOrientedDefect(Exported(), iTouching), "");
    EXPECT_NEAR(SignedVolume(Exported()), volume, 1e-9 * std::max(1.0, volume));
    EXPECT_LE(Exported().GetNbTriangles(), Working().GetNbTriangles());
  }
};

PolygonOwner Polygon(const std::vector<Face>& iFaces) { return PolygonOwner(PolygonFrom(iFaces).release()); }
PolygonOwner SquareAt(double iX, double iY, double iSide) { return Polygon({{Square(iX, iY, iSide)}}); }
PolygonOwner Ring(double iSide, double iHoleX, double iHoleY, double iHoleSide) {
  return Polygon({{Square(0, 0, iSide), Reversed(Square(iHoleX, iHoleY, iHoleSide))}});
}
PolygonOwner LShape(double iX = 0, double iY = 0) {
  return Polygon({{{{iX, iY}, {iX + 3, iY}, {iX + 3, iY + 1}, {iX + 1, iY + 1}, {iX + 1, iY + 3}, {iX, iY + 3}}}});
}

double ChordalDeviation(int iNbPoints) {
  const int n = iNbPoints + iNbPoints % 2;
  return (1.0 - std::cos(2.0 * std::numbers::pi / n)) * kLaserRadius * 0.5;
}

}  // namespace

struct StackCase {
  const char* m_Name;
  std::vector<PolygonOwner (*)()> m_Layers;  // null entries: no polygon in that interval
};

class WatertightStack : public ::testing::TestWithParam<StackCase> {};

TEST_P(WatertightStack, IsClosedOrientedWithTheLayersVolume) {
  const StackCase& c = GetParam();
  Stack stack(static_cast<int>(c.m_Layers.size()));
  for (std::size_t z = 0; z < c.m_Layers.size(); ++z)
    if (c.m_Layers[z]) stack.Set(static_cast<int>(z), c.m_Layers[z]());
  ASSERT_EQ(stack.Rebuild(0, static_cast<unsigned>(c.m_Layers.size() - 1)), eKIBNoError);
  EXPECT_GT(stack.Working().GetNbTriangles(), 0);
  stack.ExpectWatertight(c.m_Name);
  EXPECT_LE(OneSidedDistance(stack.Exported(), stack.Working()), ChordalDeviation(16) * (1 + 1e-9));
  EXPECT_LE(OneSidedDistance(stack.Working(), stack.Exported()), ChordalDeviation(16) * (1 + 1e-9));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WatertightStack,
    ::testing::Values(
        StackCase{"OneLayer", {[] { return SquareAt(0, 0, 2); }}},
        StackCase{"NestedSquares", {[] { return SquareAt(0, 0, 4); }, [] { return SquareAt(1, 1, 2); }}},
        StackCase{"SmallUnderLarge", {[] { return SquareAt(1, 1, 2); }, [] { return SquareAt(0, 0, 4); }}},
        StackCase{"Ring", {[] { return Ring(4, 1, 1, 2); }, [] { return Ring(4, 1, 1, 2); }}},
        StackCase{"EqualLayers", {[] { return SquareAt(0, 0, 2); }, [] { return SquareAt(0, 0, 2); },
                                  [] { return SquareAt(0, 0, 2); }}},
        StackCase{"ChangingSections",
                  {[] { return SquareAt(0, 0, 3); }, [] { return SquareAt(0.7, 0.6, 3); },
                   [] { return LShape(0.3, 0.2); }, [] { return Ring(3, 1.2, 1.1, 0.9); },
                   [] { return SquareAt(0.5, 0.45, 1.1); }}},
        StackCase{"GapInTheMiddle", {[] { return SquareAt(0, 0, 2); }, nullptr, [] { return SquareAt(0, 0, 2); }}},
        StackCase{"TouchingCorner", {[] { return SquareAt(0, 0, 1); }, [] { return SquareAt(1, 1, 1); }}},
        // The bar y = 0 of the upper square is cut in three pieces on the interface below (the
        // strip across it) and stays one piece on the top cap: its wall is a strip of three
        // pieces below and one above.
        StackCase{"ThreePiecesBelowOneAbove",
                  {[] { return Polygon({{{{1, -1}, {2, -1}, {2, 1}, {1, 1}}}}); }, [] { return SquareAt(0, 0, 3); }}}),
    [](const auto& info) { return std::string(info.param.m_Name); });

TEST(Watertight, LayersTouchingAlongALineGiveSharedEdges) {
  // The square over the L's inner corner touches the L along two segments: those edges hold a
  // cap and a wall of each layer, half of them each way.
  Stack stack(2);
  stack.Set(0, LShape());
  stack.Set(1, SquareAt(1, 1, 3));
  ASSERT_EQ(stack.Rebuild(0, 1), eKIBNoError);
  stack.ExpectWatertight("touching", true);
}

TEST(Watertight, ABarShrunkOnOneInterfaceOnlyGetsAFanWall) {
  // The tiny bar of the lower layer survives alone at the bottom of the stack but is snapped
  // away at interface 0, whose exact overlay is made to fail once: the wall of that bar is a fan
  // from the vertex it shrank to, and the mesh stays closed.
  Stack stack(2);
  stack.Set(0, Polygon({{{{0, 0}, {2, 0}, {2, 1e-9}, {2, 2}, {0, 2}}}}));
  stack.Set(1, SquareAt(1, 1, 2));
  vel::testing::ScopedFailures failures("VELPolyBooleanOper2D::Run", 1);
  ASSERT_EQ(stack.Rebuild(0, 1), eKIBNoError);
  EXPECT_EQ(vel::testing::GetRemainingFailures("VELPolyBooleanOper2D::Run"), 0);
  EXPECT_EQ(DescribeClosedOrientedDefect(stack.Working()), "");
  EXPECT_NEAR(SignedVolume(stack.Working()), stack.ExpectedVolume(), 1e-6);
}

TEST(Watertight, IncrementalRebuildsMatchOneRebuild) {
  // Intervals rebuilt in overlapping ranges, polygons changing in between (some touching along
  // lines), against one rebuild of the final stack.
  Stack incremental(5), once(5);
  incremental.Set(0, SquareAt(0, 0, 3));
  incremental.Set(1, SquareAt(0, 0, 3));
  ASSERT_EQ(incremental.Rebuild(0, 1), eKIBNoError);
  incremental.ExpectWatertight("after 0..1", true);
  incremental.Set(1, SquareAt(1, 0, 3));
  incremental.Set(2, LShape());
  incremental.Set(3, SquareAt(0, 1, 2));
  ASSERT_EQ(incremental.Rebuild(1, 3), eKIBNoError);
  incremental.ExpectWatertight("after 1..3", true);
  incremental.Set(3, Ring(3, 1, 1, 1));
  incremental.Set(4, SquareAt(0, 0, 1));
  ASSERT_EQ(incremental.Rebuild(3, 4), eKIBNoError);
  incremental.ExpectWatertight("after 3..4", true);
  ASSERT_EQ(incremental.Rebuild(0, 0), eKIBNoError) << "the bottom cap is rebuilt like every other";
  incremental.ExpectWatertight("after 0..0 again", true);

  once.Set(0, SquareAt(0, 0, 3));
  once.Set(1, SquareAt(1, 0, 3));
  once.Set(2, LShape());
  once.Set(3, Ring(3, 1, 1, 1));
  once.Set(4, SquareAt(0, 0, 1));
  ASSERT_EQ(once.Rebuild(0, 4), eKIBNoError);
  EXPECT_EQ(incremental.Working().GetNbTriangles(), once.Working().GetNbTriangles());
  EXPECT_EQ(incremental.Working().GetNbVertices(), once.Working().GetNbVertices());
  EXPECT_NEAR(SignedVolume(incremental.Working()), SignedVolume(once.Working()), 1e-9);
}

TEST(Watertight, RebuildingTheSameRangeTwiceKeepsOneCopyOfEveryCap) {
  Stack stack(2);
  stack.Set(0, SquareAt(0, 0, 2));
  stack.Set(1, SquareAt(0, 0, 1));
  ASSERT_EQ(stack.Rebuild(0, 1), eKIBNoError);
  const int triangles = stack.Working().GetNbTriangles();
  const int vertices = stack.Working().GetNbVertices();
  ASSERT_EQ(stack.Rebuild(0, 1), eKIBNoError);
  EXPECT_EQ(stack.Working().GetNbTriangles(), triangles);
  EXPECT_EQ(stack.Working().GetNbVertices(), vertices);
  stack.ExpectWatertight("twice");
  std::size_t caps = 0;
  for (const auto& list : stack.mesher.GetCapTriangles()) caps += list.size();
  std::size_t walls = 0;
  for (const auto& record : stack.store) walls += record.m_WallTriangles.size();
  EXPECT_EQ(caps + walls, static_cast<std::size_t>(triangles)) << "every triangle is in one list";
}

TEST(Watertight, StoredDifferencesOfTheRebuiltInterfaces) {
  Stack stack(2);
  stack.Set(0, SquareAt(0, 0, 4));
  stack.Set(1, SquareAt(1, 1, 2));
  ASSERT_EQ(stack.Rebuild(0, 1), eKIBNoError);
  const auto& records = stack.store;
  ASSERT_TRUE(records[0].m_InterfaceAbove);
  EXPECT_DOUBLE_EQ(FilledArea(*records[0].m_InterfaceAbove), 12.0) << "interface 0: the ring";
  ASSERT_TRUE(records[1].m_TopCap);
  EXPECT_DOUBLE_EQ(FilledArea(*records[1].m_TopCap), 4.0);
}

TEST(Watertight, DeviationFollowsTheDiscretisationAndReportLinesComeInOrder) {
  Stack stack(1);
  stack.settings.SetNbPointsOnCircle(7);
  stack.Set(0, SquareAt(0, 0, 2));
  VELRPLOutputCapture capture;
  ASSERT_EQ(stack.Rebuild(0, 0), eKIBNoError);
  const std::string text = capture.GetText();
  std::ostringstream expected;
  expected.imbue(std::locale::classic());
  expected << "Mesh decimation with tol = " << ChordalDeviation(7) << "\n";
  EXPECT_NE(text.find(expected.str()), std::string::npos) << text;
  std::size_t at = 0;
  for (const char* key : {"*-*-*TIME_WATERTIGHT_MESH_GENERATION=", "*-*-*NBTRI_BEFOREREG=", "*-*-*NBVER_BEFOREREG=",
                          "*-*-*NBTRI_AFTERREG=", "*-*-*NBVER_AFTERREG=", "*-*-*REGUL_NBREMOVEDTRI=",
                          "*-*-*TIME_MESHDECIMATION="}) {
    const std::size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " after position " << at;
    at = found;
  }
  EXPECT_EQ(text.find("le mesh est ouvert"), std::string::npos);
}

TEST(Watertight, CallbackStopLeavesTheMeshUndecimated) {
  struct StopAtFirst : VELTORSPowderBedWarningCallBack {
    int* m_Calls;
    explicit StopAtFirst(int* ioCalls) : m_Calls(ioCalls) {}
    void OnWatertightInterface(const VELPolyPolygon2D* iPolygon, const std::pair<double, double>* iRange,
                               bool& ioStop) override {
      EXPECT_NE(iPolygon, nullptr);
      EXPECT_EQ(iRange->first, 0.0);
      EXPECT_EQ(iRange->second, 1.0);
      ++*m_Calls;
      ioStop = true;
    }
  };
  Stack stack(2);
  int calls = 0;
  stack.settings.AddCallback(std::make_unique<StopAtFirst>(&calls));
  stack.Set(0, SquareAt(0, 0, 2));
  stack.Set(1, SquareAt(0, 0, 1));
  VELRPLOutputCapture capture;
  ASSERT_EQ(stack.Rebuild(0, 1), eKIBNoError);
  EXPECT_EQ(calls, 1);
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("*-*-*TIME_WATERTIGHT_MESH_GENERATION="), std::string::npos);
  EXPECT_NE(text.find("VELTORSPowderBedStock::ComputeWatertight3DMesh : a callback request to stop computation. So I "
                      "stop to compute. Now.\n"),
            std::string::npos);
  EXPECT_EQ(text.find("NBTRI_BEFOREREG="), std::string::npos) << "no decimation";
  // Stopped after its first interface, the stack is open: it never reaches the host, which
  // keeps what it had (nothing here) and is told why.
  EXPECT_EQ(stack.publisher.GetMesh(), nullptr);
  EXPECT_NE(text.find("[w] the stopped rebuild left a mesh that does not bound a solid"), std::string::npos) << text;
}

TEST(Watertight, BadRangesAndStoresTheCapListsDoNotMatch) {
  Stack stack(2);
  VELTORSPowderBedLayerStore empty;
  EXPECT_EQ(stack.mesher.Rebuild(stack.settings, empty, 0, 0, kLaserRadius, stack.publisher), eKIBIndexOutOfRange);
  VELTORSPowderBedInterfaceMesher unsized(vel::stocktest::Parameters(false, false, false));
  EXPECT_EQ(unsized.Rebuild(stack.settings, stack.store, 0, 0, kLaserRadius, stack.publisher), eKIBIndexOutOfRange)
      << "no cap list for the store's interfaces";
  stack.Set(0, SquareAt(0, 0, 1));
  EXPECT_EQ(stack.Rebuild(1, 0), eKIBIndexOutOfRange);
  EXPECT_EQ(stack.Rebuild(0, 2), eKIBIndexOutOfRange);
  // Mode 0 with no point on a circle gives no deviation: 49, the mesh still exported.
  stack.settings.SetNbPointsOnCircle(0);
  EXPECT_EQ(stack.Rebuild(0, 1), eKIBGeometryFailed);
  EXPECT_EQ(DescribeClosedOrientedDefect(stack.Exported()), "");
}

namespace {

/// A symmetric difference run on two layer polygons, with the observers it hands out held.
struct Interface {
  PolygonOwner a, b;
  VELKIBPolySymmetricDiffOperator difference;
  rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver> observerA, observerB;
  Interface(PolygonOwner iA, PolygonOwner iB) : a(std::move(iA)), b(std::move(iB)), difference(a.get(), b.get()) {
    EXPECT_EQ(difference.Run(), eKIBNoError);
    VELKIBPolyBoundaryEdgeObserver* made[2] = {nullptr, nullptr};
    difference.GetBoundaryEdgeObservers(&made[0], &made[1]);
    observerA = rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver>::Attach(made[0]);
    observerB = rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver>::Attach(made[1]);
  }
};

}  // namespace

// The mesher's steps refuse what they cannot build, each with its code: walls between two
// interfaces whose bar maps differ (21), and a cap whose vertices have no mesh id yet (15).
TEST(Watertight, MesherStepsRefuseInconsistentInterfaces) {
  Stack stack(1);
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  std::vector<std::uint32_t> triangles;
  Interface square(SquareAt(0, 0, 1), nullptr), lShape(LShape(), nullptr);
  ASSERT_NE(square.observerA, nullptr);
  ASSERT_NE(lShape.observerA, nullptr);
  EXPECT_EQ(VELTORSPowderBedInterfaceMesher::BuildWalls(square.observerA.Get(), lShape.observerA.Get(),
                                                                  mesh.Get(), triangles),
            eKIBTooFewPoints);
  VELRPLOutputCapture capture;
  EXPECT_EQ(VELTORSPowderBedInterfaceMesher::BuildCap(square.difference, mesh.Get(), triangles), eKIBInvalidInput);
  EXPECT_NE(capture.GetText().find("[E] fGetVertexIndexInPolyMesh failed"), std::string::npos) << capture.GetText();
  EXPECT_TRUE(triangles.empty());
  EXPECT_EQ(mesh->GetNbTriangles(), 0);
}

// Two observers of one interface that already gave a shared vertex different mesh ids: the
// odd configuration is reported with its fixed line, and neither id is changed.
TEST(Watertight, SharedVertexWithTwoIdsIsReported) {
  Interface nested(SquareAt(0, 0, 2), SquareAt(0, 0, 1));  // the squares share the corner (0, 0)
  ASSERT_NE(nested.observerA, nullptr);
  ASSERT_NE(nested.observerB, nullptr);
  int shared = 0;
  for (auto& [vertex, id] : nested.observerA->GetVertexMap()) {
    const auto other = nested.observerB->GetVertexMap().find(vertex);
    if (other == nested.observerB->GetVertexMap().end()) continue;
    id = 7;
    other->second = 8;
    ++shared;
  }
  ASSERT_GT(shared, 0);
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  VELRPLOutputCapture capture;
  EXPECT_EQ(VELTORSPowderBedStock::BuildBoundaryVertices(0.0, nested.observerA.Get(), mesh.Get(), nested.observerB.Get()),
            eKIBNoError);
  EXPECT_EQ(vel::stocktest::CountOccurrences(
                capture.GetText(), "@@@@ Config \xE9trange dans VELTORSPowderBedStock::BuildBoundaryVertices at line 69\n"),
            shared);
  for (const auto& [vertex, id] : nested.observerB->GetVertexMap()) {
    if (nested.observerA->GetVertexMap().count(vertex)) {
      EXPECT_EQ(id, 8);
    }
  }
}

// The walls of one layer between its lower and its upper interface, whose vertices carry the same
// mesh id position by position: every wall triangle repeats an id, so each one is left out with
// the degenerate-triangle line and none reaches the mesh.
TEST(Watertight, DegenerateWallTrianglesAreFilteredWithTheirLine) {
  Stack stack(1);
  PolygonOwner layer = SquareAt(0, 0, 1);
  VELKIBPolySymmetricDiffOperator lower(nullptr, layer.get()), upper(layer.get(), nullptr);
  ASSERT_EQ(lower.Run(), eKIBNoError);
  ASSERT_EQ(upper.Run(), eKIBNoError);
  VELKIBPolyBoundaryEdgeObserver* madeLower[2] = {nullptr, nullptr};
  VELKIBPolyBoundaryEdgeObserver* madeUpper[2] = {nullptr, nullptr};
  lower.GetBoundaryEdgeObservers(&madeLower[0], &madeLower[1]);
  upper.GetBoundaryEdgeObservers(&madeUpper[0], &madeUpper[1]);
  auto below = rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver>::Attach(madeLower[1]);
  auto above = rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver>::Attach(madeUpper[0]);
  auto unusedLower = rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver>::Attach(madeLower[0]);
  auto unusedUpper = rpl::SharedPtr<VELKIBPolyBoundaryEdgeObserver>::Attach(madeUpper[1]);
  ASSERT_NE(below, nullptr);
  ASSERT_NE(above, nullptr);
  std::map<std::pair<double, double>, int> idOfPosition;
  for (VELKIBPolyBoundaryEdgeObserver* observer : {below.Get(), above.Get()}) {
    for (auto& [vertex, id] : observer->GetVertexMap()) {
      const VELMathPoint2D& p = vertex->GetPosition();
      id = idOfPosition.emplace(std::make_pair(p.x, p.y), static_cast<int>(idOfPosition.size()) + 1).first->second;
    }
  }
  ASSERT_EQ(idOfPosition.size(), 4u);
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  std::vector<std::uint32_t> triangles;
  VELRPLOutputCapture capture;
  EXPECT_EQ(VELTORSPowderBedInterfaceMesher::BuildWalls(below.Get(), above.Get(), mesh.Get(), triangles),
            eKIBNoError);
  EXPECT_GE(vel::stocktest::CountOccurrences(capture.GetText(), "Degenerated triangle detected --> filtered before creation\n"),
            4)
      << capture.GetText();
  EXPECT_TRUE(triangles.empty());
  EXPECT_EQ(mesh->GetNbTriangles(), 0);
}
