/*
 * Even-numbered lines are streamed straight into VELRPLOutput and odd-numbered ones go through
 * VEL_LOG_INFO, so both routes compete for the same captured text. Once the threads are joined,
 * the text is split at its newlines and each line is parsed back into thread, index, fill and end
 * mark. A counter for each thread then shows whether a line was lost, doubled or moved.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"
#include "stream/VELRPLOutputCapture.h"

// Eight threads log at once, each line built from many insertions; every captured line must be
// one whole line of one thread, and each thread's lines must arrive complete and in its order.
TEST(LogLinesConcurrency, EightThreadsNeverInterleave) {
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  VELRPLOutputCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        if (i % 2 == 0) {
          // The fill grows with the thread number, from 7 characters for thread 0 to 56 for thread
          // 7, so a piece taken from another thread's line gives a wrong length.
          VELRPLOutput::GetOut() << "T" << t << " L" << i << " " << std::string(static_cast<std::size_t>(t + 1) * 7, 'x')
                                 << " end" << std::endl;
        } else {
          VEL_LOG_INFO("T" << t << " L" << i << " " << std::string(static_cast<std::size_t>(t + 1) * 7, 'y') << " end");
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::istringstream lines(capture.GetText());
  std::map<int, int> nextLine;
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    const bool info = line.rfind("[i] ", 0) == 0;
    std::istringstream fields(info ? line.substr(4) : line);
    char tag = 0, l = 0;
    int thread = -1, index = -1;
    std::string fill, end;
    fields >> tag >> thread >> l >> index >> fill >> end;
    ASSERT_EQ(tag, 'T') << line;
    ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
    // The map starts each thread at 0, so the first line accepted from a thread must be L0. The
    // range check above comes first so that a garbled number adds no key.
    ASSERT_EQ(index, nextLine[thread]) << line;
    ASSERT_EQ(info, index % 2 == 1) << line;
    ASSERT_EQ(fill, std::string(static_cast<std::size_t>(thread + 1) * 7, info ? 'y' : 'x')) << line;
    ASSERT_EQ(end, "end") << line;
    ++nextLine[thread];
  }
  EXPECT_EQ(count, kThreads * kLines);
}
