// The wire-support interface: the default ComputeBodys on a stub support, the observer's counts,
// and the collision options' sharing of their callback.
#include <gtest/gtest.h>

#include "VELTORWireSupport.h"
#include "mesh/VELPolyMeshImpl.h"

namespace {

// A support whose ComputeMeshes hands out the given meshes (one new reference each) and code.
class StubSupport final : public VELTORWireSupport {
public:
  // The list may hold null entries. For its whole life the stub keeps one reference on each mesh,
  // which the counts in the tests below include.
  StubSupport(std::vector<rpl::SharedPtr<VELIPolyMesh>> iMeshes, VELKIBErrorTypes iCode)
      : m_Meshes(std::move(iMeshes)), m_Code(iCode) {}

  // Appends to the list without clearing it, and returns the preset code whatever the meshes are,
  // so a caller can get an error together with usable meshes.
  VELKIBErrorTypes ComputeMeshes(std::vector<VELIPolyMesh*>& oMeshes) override {
    for (const auto& mesh : m_Meshes) {
      // The list carries raw pointers, so each needs a reference of its own that the receiver must
      // release. A null entry is still pushed, to let the caller meet it.
      if (mesh) mesh->AddRef();
      oMeshes.push_back(mesh.Get());
    }
    return m_Code;
  }

  // Apart from the two collision option methods, the overrides from here on are inert: they leave
  // their output arguments untouched and return eKIBNoError, false, 0 or an empty list.
  // ComputeBodys is not overridden, so the tests run the default of the interface.
  VELKIBErrorTypes Run() override { return eKIBNoError; }
  VELKIBErrorTypes ComputeEnveloppe(VELIPolyMesh*&) override { return eKIBNoError; }
  VELKIBErrorTypes ComputeEnveloppes(std::vector<VELIPolyMesh*>&) override { return eKIBNoError; }
  VELKIBErrorTypes ComputeMesh(VELIPolyMesh*&) override { return eKIBNoError; }
  VELKIBErrorTypes Compute3DPoints(std::vector<std::vector<VELMathPoint>>&) override { return eKIBNoError; }
  VELKIBErrorTypes ComputeSlices(const std::vector<double>&,
                                 std::vector<std::vector<std::vector<VELMathPoint2D>>>&) override {
    return eKIBNoError;
  }
  VELKIBErrorTypes GetBoundingBox(VELMathBox&) override { return eKIBNoError; }
  VELKIBErrorTypes AddFace(const std::vector<VELMathPoint>&, const std::vector<VELMathPoint>&) override {
    return eKIBNoError;
  }
  void Clear() override {}
  void SetSurfaces(rpl::SharedPtr<VELIPolyMesh>&, rpl::SharedPtr<VELIPolyMesh>&) override {}
  void GetSurfaces(rpl::SharedPtr<VELIPolyMesh>&, rpl::SharedPtr<VELIPolyMesh>&) override {}
  void SetTransformations(const VELMathTransformation&, const VELMathTransformation&) override {}
  void GetTransformations(VELMathTransformation&, VELMathTransformation&) override {}
  void SetAutoAdjustSpacingAndShiftForTransfo(bool) override {}
  bool GetAutoAdjustSpacingAndShiftForTransfo() override { return false; }
  void SetDrivingMode(int) override {}
  int GetDrivingMode() override { return 0; }
  void SetThickness(double, double) override {}
  void GetThickness(double&, double&) override {}
  void SetMargins(const double&, const double&) override {}
  void SetPerforation(VELTORSupportPerforation*) override {}
  void SetTopHeightAndPenetration(const double&, const double&) override {}
  void SetBottomHeightAndPenetration(const double&, const double&) override {}
  void SetTopAnchor(VELTORSupportAnchor*) override {}
  void SetBottomAnchor(VELTORSupportAnchor*) override {}
  void SetShrinkTop(double) override {}
  void SetShrinkBottom(double) override {}
  void SetDoRemoveDisconnectedAnchor(bool) override {}
  bool GetAllFacesArePlanar() override { return false; }
  void SetAllFacesArePlanar(bool) override {}
  bool GetUniqueDirTopToBottom() override { return false; }
  void SetUniqueDirTopToBottom(bool) override {}
  bool GetAllPerforations() override { return false; }
  void SetAllPerforations(bool) override {}
  VELKIBErrorTypes CheckInputs() override { return eKIBNoError; }
  bool IsHealingTimeLimitReached() override { return false; }
  // Returns a copy, which holds one more reference on the callback until the caller's object is
  // destroyed.
  CollisionOptions GetCollisionOptions() override { return m_Options; }
  void SetCollisionOptions(const CollisionOptions& iOptions) override { m_Options = iOptions; }
  std::vector<VELPolyPolygon2D*> GetResultPolygons() override { return {}; }

private:
  std::vector<rpl::SharedPtr<VELIPolyMesh>> m_Meshes;
  VELKIBErrorTypes m_Code;
  CollisionOptions m_Options;
};

// An observer that counts its calls.
class CountingObserver final : public VELTORWireSupport::ComputeBodysObserver {
public:
  // All five stages share one counter, so a count of 0 shows that none of them was reported.
  void OnThickenDone(rpl::SharedPtr<VELPolyBody>) override { ++m_Calls; }
  void OnRelimitationDone(rpl::SharedPtr<VELPolyBody>) override { ++m_Calls; }
  void OnShrinkDone(rpl::SharedPtr<VELPolyBody>) override { ++m_Calls; }
  void OnAnchorDone(rpl::SharedPtr<VELPolyBody>) override { ++m_Calls; }
  void OnPerforationDone(rpl::SharedPtr<VELPolyBody>) override { ++m_Calls; }
  int m_Calls = 0;
};

class CountingCallBack final : public VELTORHealingUserCallBack {
public:
  // Leaves the output mesh alone and reports success; the tests here use this class only for its
  // reference count.
  bool Run(VELIPolyMesh*, rpl::SharedPtr<VELIPolyMesh>&, VELTORWireSupport*) override { return true; }
};

// AddVertex hands back the ids that AddTriangle needs, so the vertices must come first. The caller
// receives the sole reference, which is where the counts below start.
rpl::SharedPtr<VELIPolyMesh> OneTriangleMesh() {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  int a, b, c, t;
  mesh->AddVertex({0, 0, 0}, a);
  mesh->AddVertex({1, 0, 0}, b);
  mesh->AddVertex({0, 1, 0}, c);
  mesh->AddTriangle(a, b, c, t);
  return mesh;
}

}  // namespace

// [m1, null, m2] with code 47: two bodies appended, the null entry skipped, the code passed on,
// the observer never called and its count back, and the list's mesh references released.
TEST(WireSupportComputeBodys, DefaultMakesOneBodyPerMeshAndReturnsTheMeshesCode) {
  rpl::SharedPtr<VELIPolyMesh> m1 = OneTriangleMesh(), m2 = OneTriangleMesh();
  // The braced list holds references of its own, but they are gone at the end of this statement,
  // leaving m1 with two: the test's and the stub's.
  StubSupport support({m1, nullptr, m2}, eKIBInvalidInputs);
  rpl::SharedPtr<CountingObserver> observer = rpl::MakeShared<CountingObserver>();
  std::vector<rpl::SharedPtr<VELPolyBody>> bodies;
  // An error code does not discard the bodies, so callers must look at the list as well as at the
  // code.
  EXPECT_EQ(support.ComputeBodys(bodies, observer), eKIBInvalidInputs);
  ASSERT_EQ(bodies.size(), 2u);
  // The pointers are equal because the face holds the given mesh itself, so the mesh stays shared
  // with its other owners.
  EXPECT_EQ(bodies[0]->GetFace(0)->GetMesh(), m1.Get());
  EXPECT_EQ(bodies[1]->GetFace(0)->GetMesh(), m2.Get());
  EXPECT_EQ(observer->m_Calls, 0);
  EXPECT_EQ(observer->GetRefCount(), 1u);
  // Traced for m1: 2 before the call, 3 once ComputeMeshes has added the list's reference, 4 with
  // the body's face, and 3 after the list's reference is released. A leak would leave 4.
  EXPECT_EQ(m1->GetRefCount(), 3u) << "held by the test, the stub and its body's face only";
  // The list is not emptied: a second call appends as many bodies again.
  EXPECT_EQ(support.ComputeBodys(bodies, nullptr), eKIBInvalidInputs);
  EXPECT_EQ(bodies.size(), 4u);
  // Two of the four bodies hold m1, one from each call, so its count falls from 4 to 2.
  bodies.clear();
  EXPECT_EQ(m1->GetRefCount(), 2u);
}

TEST(WireSupportComputeBodys, ObserverCopiesStartWithACountOfOne) {
  rpl::SharedPtr<CountingObserver> source = rpl::MakeShared<CountingObserver>();
  rpl::SharedPtr<CountingObserver> other = source;
  // The source must have two owners here: with a count of 1, a wrongly copied count could not be
  // told from a fresh one.
  ASSERT_EQ(source->GetRefCount(), 2u);
  // The count lives inside the object. Copied along with it, it would start at 2 with a single
  // owner, and the copy would never reach 0 and be freed.
  rpl::SharedPtr<CountingObserver> copy = rpl::MakeShared<CountingObserver>(*source);
  EXPECT_EQ(copy->GetRefCount(), 1u);
  *copy = *source;  // assignment copies no count
  EXPECT_EQ(copy->GetRefCount(), 1u);
  EXPECT_EQ(source->GetRefCount(), 2u);
}

TEST(WireSupportCollisionOptions, DefaultsAndCallBackReferences) {
  const VELTORWireSupport::CollisionOptions defaults;
  EXPECT_EQ(defaults.mode, 3);
  EXPECT_EQ(defaults.wrappringLength, 0.0);
  EXPECT_EQ(defaults.healingTimeLimit, 0.0);
  EXPECT_FALSE(defaults.healingUserCallBack);

  rpl::SharedPtr<CountingCallBack> first = rpl::MakeShared<CountingCallBack>();
  rpl::SharedPtr<CountingCallBack> second = rpl::MakeShared<CountingCallBack>();
  VELTORWireSupport::CollisionOptions a;
  a.mode = VELTORWireSupport::CollisionModeUserCallBack;
  a.wrappringLength = 0.5;
  a.healingTimeLimit = 2000.0;
  a.healingUserCallBack = first;
  // The two owners are the local pointer and the options record.
  EXPECT_EQ(first->GetRefCount(), 2u);
  {
    VELTORWireSupport::CollisionOptions copy = a;  // one more reference
    EXPECT_EQ(first->GetRefCount(), 3u);
    VELTORWireSupport::CollisionOptions b;
    b.healingUserCallBack = second;
    // Before this line first has three owners and second has two; afterwards first is held by the
    // local pointer, a, copy and b, and second by its local pointer alone.
    b = a;  // releases second, takes first
    EXPECT_EQ(second->GetRefCount(), 1u);
    EXPECT_EQ(first->GetRefCount(), 4u);
    EXPECT_EQ(b.mode, a.mode);
    EXPECT_EQ(b.wrappringLength, 0.5);
    EXPECT_EQ(b.healingTimeLimit, 2000.0);
    const VELTORWireSupport::CollisionOptions& self = b;
    // A self-assignment must neither drop nor add a reference. The other owners keep the callback
    // alive here, so only the count can reveal a mistake.
    b = self;  // the same callback: no change
    EXPECT_EQ(first->GetRefCount(), 4u);
  }
  // Leaving the block destroyed copy and b, which takes the count from 4 back to 2.
  EXPECT_EQ(first->GetRefCount(), 2u);
  // Through a support: set and get copy the record.
  StubSupport support({}, eKIBNoError);
  support.SetCollisionOptions(a);
  // The record returned by the getter is a temporary whose extra reference ends with this
  // statement, so the next line counts only the local pointer, a and the support.
  EXPECT_EQ(support.GetCollisionOptions().healingUserCallBack.Get(), first.Get());
  EXPECT_EQ(first->GetRefCount(), 3u);
}
