// Support zones and zone ids: the id sequence, the reference-point rule, ownership of the mesh
// reference through copies, moves and assignments, and SetInputs.
#include <gtest/gtest.h>

#include "VELTORSupportZone.h"
#include "VELTORSupportZonePair.h"
#include "fixtures/MeshFixtures.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using ZoneId = VELTORSupportZone::ZoneId;
using RefPt = std::array<double, 3>;

// A mesh whose box runs from (0, 0, 0) to (2, 4, 6): centre (1, 2, 3).
rpl::SharedPtr<VELPolyMeshImpl> BoxMesh(double iShift = 0.0) {
  // The single triangle counts its points from 1. A shift moves only x: with 10 the box runs from
  // 10 to 12, and its centre is (11, 2, 3).
  return vel::fixtures::MeshFrom({{iShift, 0, 0}, {2 + iShift, 4, 0}, {iShift, 0, 6}}, {{1, 2, 3}});
}

}  // namespace

// The ids come from one counter for the whole process, so apart from the run-alone case the checks
// compare ids with each other and not with fixed numbers.
TEST(ZoneId, EachConstructionTakesTheNextUniqueIdAndCopiesKeepIt) {
  const ZoneId top(ZoneId::Top, 3);
  const VELTORSupportZone zone;
  if (testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
    // Run alone (as CTest runs each test), this is the first zone id of the process.
    EXPECT_EQ(top.m_UniqueId, 1);
  }
  // A default zone draws two ids, its own and then its parent's: if top has n, they are n + 1 and
  // n + 2.
  EXPECT_EQ(zone.GetZoneId().m_UniqueId, top.m_UniqueId + 1);
  EXPECT_EQ(zone.GetParentZoneId().m_UniqueId, top.m_UniqueId + 2);

  ZoneId copy = top;
  ZoneId moved = std::move(copy);
  ZoneId assigned;
  // Must be read before the assignment, which overwrites this id with top's. The fresh ZoneId()
  // below then has to get exactly the following number.
  const int next = assigned.m_UniqueId;
  assigned = top;
  EXPECT_EQ(moved.m_UniqueId, top.m_UniqueId);
  EXPECT_EQ(assigned.m_UniqueId, top.m_UniqueId);
  EXPECT_EQ(copy.m_UniqueId, top.m_UniqueId) << "the source of a move is unchanged";
  EXPECT_EQ(ZoneId().m_UniqueId, next + 1) << "copies and assignments took no id";
}

TEST(ZoneId, DefaultsAndTypeText) {
  const ZoneId unset;
  EXPECT_EQ(static_cast<int>(unset.m_TopOrBottom), 2);
  EXPECT_EQ(unset.m_PartId, -1);
  EXPECT_EQ(unset.GetRefPt(), (RefPt{0, 0, 0}));
  // An unset id also reads "Top", so the text alone can't tell it from a real top zone.
  EXPECT_EQ(unset.GetTypeStr(), "Top");
  EXPECT_EQ(ZoneId(ZoneId::Top, 0).GetTypeStr(), "Top");
  EXPECT_EQ(ZoneId(ZoneId::Bottom, 0).GetTypeStr(), "Bottom");
  ZoneId id(ZoneId::Bottom, 7);
  id.SetRefPt({1, 2, 3});
  EXPECT_EQ(id.GetRefPt(), (RefPt{1, 2, 3}));
  EXPECT_EQ(id.m_PartId, 7);
}

// The zone replaces the given reference point (9, 9, 9) in its own id by the centre of the mesh
// box, while the parent id stays as passed in. The inner scope ends the zone's life so that the
// release of its reference can be checked.
TEST(SupportZone, ConstructorReferencesTheMeshAndSetsTheReferencePoint) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = BoxMesh();
  ZoneId given(ZoneId::Top, 1);
  given.SetRefPt({9, 9, 9});
  {
    VELTORSupportZone zone(mesh.Get(), given);
    EXPECT_EQ(mesh->GetRefCount(), 2u);
    EXPECT_EQ(zone.GetPolyMesh(), mesh.Get());
    EXPECT_EQ(zone.GetZoneId().GetRefPt(), (RefPt{1, 2, 3}));
    EXPECT_EQ(zone.GetParentZoneId().GetRefPt(), (RefPt{9, 9, 9})) << "the parent keeps the given point";
    EXPECT_EQ(zone.GetZoneId().m_UniqueId, given.m_UniqueId);
    EXPECT_FALSE(zone.GetPolygonGenerator());
  }
  EXPECT_EQ(mesh->GetRefCount(), 1u);
  // The temporary smart pointer dies at the end of this statement, and from then on the zone's own
  // reference keeps the mesh alive.
  const VELTORSupportZone empty(VELPolyMeshImpl::New().Get(), given);
  EXPECT_EQ(empty.GetZoneId().GetRefPt(), (RefPt{0, 0, 0})) << "an empty mesh has no centre";
  const VELTORSupportZone none(nullptr, ZoneId(ZoneId::Top, -4));
  EXPECT_EQ(none.GetZoneId().m_PartId, -4) << "the constructor does not check the part id";
}

TEST(SupportZone, ReferencePointFollowsTheRuleThroughSetPolyMeshCopyAndAssignment) {
  rpl::SharedPtr<VELPolyMeshImpl> first = BoxMesh();
  rpl::SharedPtr<VELPolyMeshImpl> second = BoxMesh(10.0);
  VELTORSupportZone zone(first.Get(), ZoneId(ZoneId::Top, 0));
  // Swaps the references: the first mesh drops back to its local pointer alone, and the second
  // gains the zone.
  zone.SetPolyMesh(second.Get());
  EXPECT_EQ(first->GetRefCount(), 1u);
  EXPECT_EQ(second->GetRefCount(), 2u);
  EXPECT_EQ(zone.GetZoneId().GetRefPt(), (RefPt{1, 2, 3})) << "SetPolyMesh keeps the point";
  zone.SetPolyMesh(second.Get());
  EXPECT_EQ(second->GetRefCount(), 2u) << "the same mesh again changes no count";

  // The copy constructor computes the point again from the mesh now held, (10 + 12) / 2 = 11 in x,
  // whereas the assignment below copies the stored point (1, 2, 3). Swapping one for the other
  // changes the result.
  const VELTORSupportZone copied(zone);
  EXPECT_EQ(copied.GetZoneId().GetRefPt(), (RefPt{11, 2, 3}));
  VELTORSupportZone assigned;
  assigned = zone;
  EXPECT_EQ(assigned.GetZoneId().GetRefPt(), (RefPt{1, 2, 3}));
  // Four holders: the local pointer, zone, copied and assigned.
  EXPECT_EQ(second->GetRefCount(), 4u);
}

TEST(SupportZone, MovesTakeOverTheReferenceAndLeaveTheSourceItsIdsAndPolygon) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = BoxMesh();
  VELTORSupportZone source(mesh.Get(), ZoneId(ZoneId::Bottom, 2));
  // The zone only holds the polygon by shared pointer: a placeholder object stands in for it.
  std::shared_ptr<VELPolyPolygon2D> polygon(reinterpret_cast<VELPolyPolygon2D*>(new int(0)),
                                            [](VELPolyPolygon2D* p) { delete reinterpret_cast<int*>(p); });
  source.SetPolygonGenerator(polygon);
  const int id = source.GetZoneId().m_UniqueId;

  VELTORSupportZone moved(std::move(source));
  // Still two, the local pointer and the new zone: the reference changed hands and the source's
  // pointer became null.
  EXPECT_EQ(mesh->GetRefCount(), 2u);
  EXPECT_EQ(source.GetPolyMesh(), nullptr);
  EXPECT_EQ(source.GetZoneId().m_UniqueId, id);
  EXPECT_EQ(source.GetPolygonGenerator(), polygon) << "the source keeps the polygon";
  EXPECT_EQ(moved.GetPolygonGenerator(), polygon);

  // The target already holds another mesh, so the move assignment runs on a zone that has a
  // reference of its own to give up.
  VELTORSupportZone target(BoxMesh().Get(), ZoneId(ZoneId::Top, 0));
  target = std::move(moved);
  EXPECT_EQ(mesh->GetRefCount(), 2u);
  EXPECT_EQ(moved.GetPolyMesh(), nullptr);
  EXPECT_EQ(target.GetPolyMesh(), mesh.Get());
  EXPECT_EQ(target.GetZoneId().m_UniqueId, id);
  // The local pointer, source, moved and target all share the polygon, since a move copies this
  // pointer instead of clearing it in the source.
  EXPECT_EQ(polygon.use_count(), 4);
  // std::vector moves its elements on growth only if the move can't throw. Otherwise it would copy
  // the zones, and copying computes the reference point again.
  static_assert(std::is_nothrow_move_constructible_v<VELTORSupportZone>);
  static_assert(std::is_nothrow_move_assignable_v<VELTORSupportZone>);
}

TEST(SupportZone, SelfAssignmentChangesNothing) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = BoxMesh();
  VELTORSupportZone zone(mesh.Get(), ZoneId(ZoneId::Top, 5));
  mesh.Reset();  // the zone holds the only reference: losing it would free the mesh
  VELIPolyMesh* held = zone.GetPolyMesh();
  const int id = zone.GetZoneId().m_UniqueId;
  // Both assignments below have the same object on each side. An assignment that released its mesh
  // before taking the new reference would bring the count from 1 to 0 and free the mesh it is
  // about to keep.
  VELTORSupportZone& alias = zone;
  zone = alias;
  zone = std::move(alias);
  ASSERT_EQ(zone.GetPolyMesh(), held);
  EXPECT_EQ(held->GetRefCount(), 1u);
  EXPECT_EQ(held->GetNbTriangles(), 1);
  EXPECT_EQ(zone.GetZoneId().m_UniqueId, id);
}

struct SetInputsCase {
  const char* m_Name;
  int m_PartId;
  bool m_WithMesh;
  VELKIBErrorTypes m_Result;
};

class SupportZoneSetInputs : public testing::TestWithParam<SetInputsCase> {};

// The part id has to be checked before anything is changed, so that a refused call leaves the zone
// with its old mesh and ids.
TEST_P(SupportZoneSetInputs, ChecksThePartIdThenReplacesMeshAndIds) {
  const SetInputsCase& c = GetParam();
  rpl::SharedPtr<VELPolyMeshImpl> before = BoxMesh();
  rpl::SharedPtr<VELPolyMeshImpl> after = BoxMesh(10.0);
  VELTORSupportZone zone(before.Get(), ZoneId(ZoneId::Top, 1));
  // A copy taken by value keeps the id from before the call, for comparison on the refused path.
  const ZoneId old = zone.GetZoneId();
  ZoneId given(ZoneId::Bottom, c.m_PartId);
  given.SetRefPt({7, 7, 7});

  // Has to exist before SetInputs runs, or the error message would not be captured.
  VELRPLOutputCapture capture;
  EXPECT_EQ(zone.SetInputs(c.m_WithMesh ? after.Get() : nullptr, given), c.m_Result);
  const std::string log = capture.GetText();
  if (c.m_Result != eKIBNoError) {
    EXPECT_NE(log.find("[E] VELTORSupportZone::SetInputs : Input ZoneId is invalid (PartId is negative) ! ( Error "
                       "happened in function VELTORSupportZone::SetInputs / Source : "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("VELTORSupportZone"), std::string::npos);
    EXPECT_EQ(zone.GetPolyMesh(), before.Get());
    EXPECT_EQ(zone.GetZoneId().m_UniqueId, old.m_UniqueId);
    // Only the local pointer holds the refused mesh: no reference was taken before the check
    // failed.
    EXPECT_EQ(after->GetRefCount(), 1u);
    return;
  }
  EXPECT_TRUE(log.empty()) << log;
  EXPECT_EQ(before->GetRefCount(), 1u) << "the previous mesh is released";
  EXPECT_EQ(zone.GetPolyMesh(), c.m_WithMesh ? after.Get() : nullptr);
  EXPECT_EQ(zone.GetZoneId().m_UniqueId, given.m_UniqueId);
  // The given point (7, 7, 7) never reaches the zone's own id: it becomes the mesh centre, or the
  // origin when there is no mesh. The parent id keeps it.
  EXPECT_EQ(zone.GetZoneId().GetRefPt(), c.m_WithMesh ? (RefPt{11, 2, 3}) : (RefPt{0, 0, 0}));
  EXPECT_EQ(zone.GetParentZoneId().GetRefPt(), (RefPt{7, 7, 7}));
  EXPECT_EQ(zone.GetParentZoneId().m_UniqueId, given.m_UniqueId);
}

// Zero is the smallest part id accepted and -1 the first one refused. A null mesh is valid input
// and clears the mesh held before.
INSTANTIATE_TEST_SUITE_P(Table, SupportZoneSetInputs,
                         testing::Values(SetInputsCase{"PartIdZero", 0, true, eKIBNoError},
                                         SetInputsCase{"NullMesh", 4, false, eKIBNoError},
                                         SetInputsCase{"NegativePartId", -1, true, eKIBInvalidInput}),
                         [](const testing::TestParamInfo<SetInputsCase>& i) { return std::string(i.param.m_Name); });

TEST(SupportZonePair, HoldsTopThenBottomWithTheirOwnReferences) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = BoxMesh();
  VELTORSupportZonePairList pairs;
  pairs.push_back({VELTORSupportZone(mesh.Get(), ZoneId(ZoneId::Top, 0)),
                   VELTORSupportZone(mesh.Get(), ZoneId(ZoneId::Bottom, 0))});
  // Copies an element of the same vector while it may grow, which std::vector supports.
  pairs.push_back(pairs.front());
  // One local pointer plus two zones in each of two pairs: 1 + 2 * 2 = 5. The temporaries used to
  // build the first pair have already released theirs.
  EXPECT_EQ(mesh->GetRefCount(), 5u);
  EXPECT_EQ(pairs[1][1].GetZoneId().GetTypeStr(), "Bottom");
  pairs.clear();
  EXPECT_EQ(mesh->GetRefCount(), 1u);
}
