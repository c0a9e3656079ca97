// Decimations of different meshes on several threads at once give, mesh by mesh, the same bytes
// as one after the other: the slabs of a layer stack, as the stock decimates them in parallel.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <thread>
#include <vector>

#include "DecimateTestSupport.h"
#include "LayerStackFixture.h"
#include "mesh/VELPolyMeshCopier.h"
#include "meshops/VELPolyDecimateOper.h"

namespace {

constexpr double kLayer = 0.05;
constexpr double kDeviation = 5e-4;
constexpr int kThreads = 4;

/// Slabs of two stacks cut at several layer heights inside steps of their outlines.
std::vector<rpl::SharedPtr<VELPolyMeshImpl>> Slabs() {
  std::vector<rpl::SharedPtr<VELPolyMeshImpl>> slabs;
  for (int sides : {24, 40}) {
    rpl::SharedPtr<VELPolyMeshImpl> stack = vel::fixtures::LayerStack(sides, 16);
    for (int layer : {2, 6, 10, 14}) {
      for (auto& slab : vel::fixtures::SplitAtHeight(*stack, layer * kLayer)) slabs.push_back(slab);
    }
  }
  return slabs;
}

HRESULT Decimate(VELPolyMeshImpl& ioMesh) {
  VELPolyDecimateOper oper(&ioMesh);
  oper.SetChordalDeviation(kDeviation);
  oper.SetFreezeBoundary(true);
  return oper.Run();
}

}  // namespace

TEST(DecimateConcurrency, SlabsOnSeveralThreadsGiveTheSerialBytes) {
  const std::vector<rpl::SharedPtr<VELPolyMeshImpl>> inputs = Slabs();
  auto copies = [&] {
    std::vector<rpl::SharedPtr<VELPolyMeshImpl>> meshes;
    for (const auto& input : inputs) {
      meshes.push_back(VELPolyMeshImpl::New());
      VELPolyMeshCopier::Copy(*input, *meshes.back(), nullptr, nullptr, true);
    }
    return meshes;
  };
  std::vector<rpl::SharedPtr<VELPolyMeshImpl>> serial = copies();
  std::vector<std::uint64_t> expected;
  for (auto& mesh : serial) {
    ASSERT_EQ(Decimate(*mesh), S_OK);
    expected.push_back(vel::fixtures::HashOf(*mesh));
  }
  std::vector<rpl::SharedPtr<VELPolyMeshImpl>> parallel = copies();
  std::vector<HRESULT> codes(parallel.size(), E_FAIL);
  // Each thread decimates the meshes k, k + kThreads, ... and writes only their codes: no two
  // threads touch one mesh or one slot.
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t k = static_cast<std::size_t>(t); k < parallel.size(); k += kThreads) codes[k] = Decimate(*parallel[k]);
    });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t k = 0; k < parallel.size(); ++k) {
    EXPECT_EQ(codes[k], S_OK) << "slab " << k;
    EXPECT_EQ(vel::fixtures::HashOf(*parallel[k]), expected[k]) << "slab " << k;
  }
}
