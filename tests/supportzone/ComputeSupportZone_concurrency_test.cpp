// Factories called from eight threads at once: every computation gets an instance number of its
// own and the dump number advances once per factory call, none lost.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "VELTORComputeSupportZone.h"
#include "VELTORComputeSupportZoneCounters.h"
#include "VELTORComputeSupportZoneImplQIN.h"

TEST(ComputeSupportZoneConcurrency, FactoriesOnEightThreadsNumberEveryObject) {
  constexpr int kThreads = 8;
  constexpr int kObjectsPerThread = 25;
  const std::int32_t dumpNumber = VELTORComputeSupportZoneCounters::GetDumpCounter().load();
  std::vector<std::vector<std::int32_t>> instanceNumbers(kThreads);
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of instanceNumbers.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&instanceNumbers, t] {
      for (int i = 0; i < kObjectsPerThread; ++i) {
        std::unique_ptr<VELTORComputeSupportZone> object(VELTORCreateComputeSupportZoneQIN());
        object->SetMinimumAreaTolerance(0.5);
        instanceNumbers[t].push_back(dynamic_cast<VELTORComputeSupportZoneImplQIN&>(*object).GetInstanceNumber());
      }
    });
  for (std::thread& thread : threads) thread.join();
  const std::string printed = testing::internal::GetCapturedStdout();

  std::set<std::int32_t> distinct;
  for (const auto& numbers : instanceNumbers) distinct.insert(numbers.begin(), numbers.end());
  EXPECT_EQ(distinct.size(), std::size_t(kThreads * kObjectsPerThread));
  EXPECT_EQ(VELTORComputeSupportZoneCounters::GetDumpCounter().load(), dumpNumber + kThreads * kObjectsPerThread);
  // Each notice is printed whole, once per call.
  const std::string notice = "Using VELTORComputeSupportZoneImplQIN \n";
  int nbNotices = 0;
  for (std::size_t at = printed.find(notice); at != std::string::npos; at = printed.find(notice, at + notice.size()))
    ++nbNotices;
  EXPECT_EQ(nbNotices, kThreads * kObjectsPerThread);
}
