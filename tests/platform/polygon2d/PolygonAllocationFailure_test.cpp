// Allocation failures inside polygon edits: every edit either succeeds or reports E_OUTOFMEMORY,
// and the polygon stays a valid complex either way. The global operator new of this test binary
// can be told to fail after a given number of allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/PolygonFixtures.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIO2D.h"

// The replacement pairs malloc with free on purpose; GCC cannot see that every delete of this
// binary comes here and warns at the inlined deletes.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Allocations left before the next one fails; negative: never fail.
std::atomic<long> g_AllocationsBeforeFailure{-1};
}  // namespace

void* operator new(std::size_t iSize) {
  if (g_AllocationsBeforeFailure.load(std::memory_order_relaxed) >= 0 &&
      g_AllocationsBeforeFailure.fetch_sub(1, std::memory_order_relaxed) == 0) {
    g_AllocationsBeforeFailure.store(-1);
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(iSize ? iSize : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* iMemory) noexcept { std::free(iMemory); }
void operator delete(void* iMemory, std::size_t) noexcept { std::free(iMemory); }

using namespace vel::testing;

namespace {

long g_Allowed = -1;    // allocations the next armed call may make
bool g_Injected = false;  // whether the last armed call saw an allocation fail

// Runs the polygon call with the allocator armed, and only it: the test's own arguments are
// built before.
template <class F>
HRESULT Armed(F&& iCall) {
  g_AllocationsBeforeFailure.store(g_Allowed);
  const HRESULT result = iCall();
  g_Injected = g_AllocationsBeforeFailure.load() < 0;
  g_AllocationsBeforeFailure.store(-1);
  return result;
}

struct AllocationCase {
  const char* Name;
  std::function<HRESULT(VELPolyPolygon2D&, const VELPolyPolygon2D& source)> Edit;
  bool Allocates;     // false: the edit must not allocate here (no growth, or room left), so it cannot fail
  HRESULT Failure;    // the code of a failed allocation
};

// Counts callbacks without allocating, so that every failure the test injects hits the polygon.
class CountingObserver : public VELPolyPolygonObserver2D {
public:
  HRESULT ReactToAddBar(VELPolyBar2D*) override { return Count(); }
  HRESULT PrepareToRemoveBar(VELPolyBar2D*) override { return Count(); }
  HRESULT PrepareToRemoveLoop(VELPolyLoop2D*) override { return Count(); }
  HRESULT PrepareToRemoveWire(VELPolyWire2D*) override { return Count(); }
  HRESULT PrepareToMergeBars(VELPolyBar2D*, VELPolyBar2D*) override { return Count(); }
  HRESULT ReactToSplitBar(VELPolyBar2D*, VELPolyVertex2D*, VELPolyBar2D*) override { return Count(); }
  int Calls = 0;

private:
  HRESULT Count() {
    ++Calls;
    return S_OK;
  }
};

// A polygon with enough cells that the edits below reuse and split bars, and a wire of 1000
// more vertices, so that the first chunks of the vertex, bar and use arenas (1024 cells each)
// are nearly full: an edit of 40 cells must allocate new chunks, one of 4 finds room.
void Prepare(VELPolyPolygon2D& ioPolygon) {
  AddSquareAnnulus(ioPolygon);
  std::vector<VELPolyVertex2D*> w = AddVertices(ioPolygon, {{20, 0}, {21, 0}, {21, 1}});
  VELPolyWire2D* wire = nullptr;
  ioPolygon.AddWire(w, wire);
  PointList far;
  for (int i = 0; i < 1000; ++i) far.push_back({30.0 + i, 0});
  ioPolygon.AddWire(AddVertices(ioPolygon, far), wire);
}

std::vector<VELPolyVertex2D*> FortyVertices(const VELPolyPolygon2D& iPolygon) {
  std::vector<VELPolyVertex2D*> v;
  for (int i = 0; i < 40; ++i) v.push_back(iPolygon.GetVertex(11 + i));
  return v;
}

std::vector<AllocationCase> AllocationCases() {
  return {
      {"AddFaceFromVertices",
       [](VELPolyPolygon2D& p, const VELPolyPolygon2D&) {
         VELPolyFace2D* f = nullptr;
         const std::vector<VELPolyVertex2D*> v = FortyVertices(p);
         return Armed([&] { return p.AddFace(v, f); });
       },
       true, E_OUTOFMEMORY},
      {"AddWireFromVertices",
       [](VELPolyPolygon2D& p, const VELPolyPolygon2D&) {
         VELPolyWire2D* w = nullptr;
         const std::vector<VELPolyVertex2D*> v = FortyVertices(p);
         return Armed([&] { return p.AddWire(v, w); });
       },
       true, E_OUTOFMEMORY},
      {"AddLoopOnExistingBars",
       [](VELPolyPolygon2D& p, const VELPolyPolygon2D&) {
         // The annulus's outer loop run backwards, on its own bars: bar uses come from the arena.
         VELPolyLoop2D* l = nullptr;
         const std::vector<VELPolyVertex2D*> v = {p.GetVertex(0), p.GetVertex(3), p.GetVertex(2), p.GetVertex(1)};
         return Armed([&] { return p.AddLoop(v, l); });
       },
       false, S_OK},
      {"SplitBar",
       [](VELPolyPolygon2D& p, const VELPolyPolygon2D&) {
         VELPolyBar2D* b = nullptr;
         return Armed([&] { return p.SplitBar(p.FindBar(p.GetVertex(0), p.GetVertex(1)), p.GetVertex(11), b); });
       },
       true, E_OUTOFMEMORY},
      {"MergeVertices", [](VELPolyPolygon2D& p, const VELPolyPolygon2D&) { return Armed([&] { return p.MergeVertices(p.GetVertex(0), p.GetVertex(9)); }); },
       true, E_OUTOFMEMORY},
      {"RemoveVertex", [](VELPolyPolygon2D& p, const VELPolyPolygon2D&) { return Armed([&] { return p.RemoveVertex(p.GetVertex(1)); }); }, false,
       S_OK},
      {"RemoveFace",
       [](VELPolyPolygon2D& p, const VELPolyPolygon2D&) {
         VELPolyFace2D* f = p.GetVertex(0)->GetFirstBar()->GetFirstUse()->GetLoop()->GetFace();
         return Armed([&] { return p.RemoveFace(f); });
       },
       false, S_OK},
      {"Copy", [](VELPolyPolygon2D& p, const VELPolyPolygon2D& source) { return Armed([&] { return VELPolyCopyOper2D().Run(source, p); }); },
       true, E_OUTOFMEMORY},
      // A stream swallows the failure of its own buffer and turns bad: the writer reports E_FAIL.
      {"Write",
       [](VELPolyPolygon2D& p, const VELPolyPolygon2D&) {
         std::ostringstream out;
         return Armed([&] { return VELPolyPolygonIO2D().Write(p, out); });
       },
       true, E_FAIL},
  };
}

class PolygonAllocationFailure : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(PolygonAllocationFailure, EveryEditSucceedsOrFailsCleanly) {
  const AllocationCase& c = GetParam();
  VELPolyPolygon2D source;
  AddSquareAnnulus(source);
  int failures = 0;
  bool succeeded = false;
  for (long allowed = 0; allowed < 2000 && !succeeded; ++allowed) {
    VELPolyPolygon2D polygon;
    Prepare(polygon);
    CountingObserver observer;
    polygon.RegisterObserver(&observer);
    g_Allowed = allowed;
    const HRESULT result = c.Edit(polygon, source);
    const bool injected = g_Injected;
    polygon.UnregisterObserver(&observer);
    ASSERT_EQ(CheckPolygonInvariants(polygon), "") << "after " << allowed << " allocations";
    succeeded = result == S_OK;
    if (!succeeded) {
      ASSERT_EQ(result, c.Failure) << "after " << allowed << " allocations";
      ASSERT_TRUE(injected) << "a failure without an allocation failure";
      ++failures;
    }
  }
  EXPECT_TRUE(succeeded);
  if (c.Allocates) {
    EXPECT_GT(failures, 0) << "vacuity guard: the edit allocates";
  } else {
    EXPECT_EQ(failures, 0) << "the edit must not depend on allocations";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PolygonAllocationFailure, ::testing::ValuesIn(AllocationCases()),
                         [](const ::testing::TestParamInfo<AllocationCase>& i) { return std::string(i.param.Name); });

}  // namespace
