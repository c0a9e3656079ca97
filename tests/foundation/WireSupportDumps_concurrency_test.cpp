// Eight threads dumping at once, run by tests.cmake with TORDumpFacesSupport set: every call gets
// a number of its own, so the files are distinct and each holds what its call wrote.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "VELTORProcessStatics.h"
#include "VELTORWireSupportCommonDebug.h"
#include "WireSupportDumpsTestSupport.h"

namespace dbg = VELTORWireSupportCommonDebug;
using wiredumptest::WireSupportDumpsOn;
using wiredumptest::ParseFile;

namespace {
constexpr int kThreads = 8;
constexpr int kDumpsPerThread = 12;

HOVSysJSONValue ValueOf(int iThread, int iDump) {
  HOVSysJSONObject object;
  object.Add("thread", iThread);
  object.Add("dump", iDump);
  return object;
}
}  // namespace

TEST_F(WireSupportDumpsOn, EightThreadsWriteDistinctIntactFiles) {
  VELTORProcessStatics::GetWireSupportDumpCounter().store(0);
  std::vector<std::vector<std::string>> paths(kThreads);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of paths.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&paths, t] {
      for (int d = 0; d < kDumpsPerThread; ++d) {
        paths[t].push_back(dbg::DUMPJSON(ValueOf(t, d), "Concurrent.json"));
        dbg::DUMPCURVES({{{double(t), double(d), 0.0}}}, "Curve.json");
      }
    });
  for (std::thread& thread : threads) thread.join();

  std::set<std::string> distinct;
  for (int t = 0; t < kThreads; ++t)
    for (int d = 0; d < kDumpsPerThread; ++d) {
      distinct.insert(paths[t][d]);
      EXPECT_EQ(ParseFile(paths[t][d]), ValueOf(t, d)) << paths[t][d];
    }
  EXPECT_EQ(distinct.size(), std::size_t(kThreads * kDumpsPerThread));
  std::size_t nbFiles = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder())) ++nbFiles;
  EXPECT_EQ(nbFiles, std::size_t(2 * kThreads * kDumpsPerThread));
  EXPECT_EQ(VELTORProcessStatics::GetWireSupportDumpCounter().load(), 2 * kThreads * kDumpsPerThread);
}
