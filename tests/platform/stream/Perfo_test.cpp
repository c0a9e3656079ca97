/*
 * Timers and counters of a VELKIBPerfo are checked through their totals, with both kinds addressed
 * by a category and a name. Most timer tests pass in a hand-moved clock, so that the expected
 * seconds are exact and no test has to sleep. The flow is start, advance the clock, stop, then
 * read back the total and the number of completed intervals.
 */
#include <gtest/gtest.h>

#include <functional>

#include "stream/VELKIBPerfo.h"

namespace {
// The returned function holds a pointer to this object, so the clock has to outlive the spy that
// uses it. The tests declare it before the spy for that reason.
struct ManualClock {
  double m_Now = 100.0;
  VELKIBPerfo::Clock AsClock() {
    return [this] { return m_Now; };
  }
};
}  // namespace

TEST(KIBPerfo, TimersAccumulateCompletedIntervals) {
  ManualClock clock;
  VELKIBPerfo spy(clock.AsClock());
  double seconds = -1.0;
  int count = -1;
  EXPECT_FALSE(spy.GetTimer("Run", "TotalTime", seconds, count));
  // A failed lookup leaves the output argument as it was.
  EXPECT_EQ(seconds, -1.0);

  spy.StartTimer("Run", "TotalTime", 0);
  clock.m_Now += 2.0;
  EXPECT_TRUE(spy.StopTimer("Run", "TotalTime"));
  clock.m_Now += 10.0;  // not timed
  spy.StartTimer("Run", "TotalTime", 0);
  clock.m_Now += 0.5;
  EXPECT_TRUE(spy.StopTimer("Run", "TotalTime"));
  ASSERT_TRUE(spy.GetTimer("Run", "TotalTime", seconds, count));
  // 2.0 from the first interval plus 0.5 from the second; the 10 seconds between them fall outside
  // both.
  EXPECT_DOUBLE_EQ(seconds, 2.5);
  EXPECT_EQ(count, 2);
}

TEST(KIBPerfo, KeysAreCategoryAndName) {
  ManualClock clock;
  VELKIBPerfo spy(clock.AsClock());
  spy.StartTimer("Run", "CheckInputs", 0);
  spy.StartTimer("VELTORWireSupport", "CheckInputs", 0);
  clock.m_Now += 1.0;
  EXPECT_TRUE(spy.StopTimer("Run", "CheckInputs"));
  // The same name under another category is a separate timer, so stopping the first leaves this
  // one running.
  EXPECT_TRUE(spy.IsTimerRunning("VELTORWireSupport", "CheckInputs"));
  EXPECT_FALSE(spy.IsTimerRunning("Run", "CheckInputs"));
}

TEST(KIBPerfo, StopWithoutStartChangesNothing) {
  ManualClock clock;
  VELKIBPerfo spy(clock.AsClock());
  EXPECT_FALSE(spy.StopTimer("Run", "Never"));
  spy.StartTimer("Run", "Once", 0);
  clock.m_Now += 1.0;
  spy.StopTimer("Run", "Once");
  clock.m_Now += 5.0;
  // The second stop comes 5 seconds after the first and is refused, so the total stays at 1.0 and
  // the count at 1.
  EXPECT_FALSE(spy.StopTimer("Run", "Once"));
  double seconds = 0.0;
  int count = 0;
  ASSERT_TRUE(spy.GetTimer("Run", "Once", seconds, count));
  EXPECT_DOUBLE_EQ(seconds, 1.0);
  EXPECT_EQ(count, 1);
}

// A timer left running by a failed step keeps its total; a new start restarts the interval.
TEST(KIBPerfo, RestartDropsTheUnfinishedInterval) {
  ManualClock clock;
  VELKIBPerfo spy(clock.AsClock());
  spy.StartTimer("Run", "Cut", 0);
  clock.m_Now += 3.0;
  spy.StartTimer("Run", "Cut", 0);
  clock.m_Now += 1.0;
  spy.StopTimer("Run", "Cut");
  double seconds = 0.0;
  int count = 0;
  ASSERT_TRUE(spy.GetTimer("Run", "Cut", seconds, count));
  // The 3 seconds before the second start are discarded and only the last second counts, as a
  // single interval.
  EXPECT_DOUBLE_EQ(seconds, 1.0);
  EXPECT_EQ(count, 1);
}

TEST(KIBPerfo, CountersCombine) {
  VELKIBPerfo spy;
  std::int64_t value = -1;
  EXPECT_FALSE(spy.GetCounterInt("FinalPolygons", "vertices", value));
  spy.UpdateCounterInt("FinalPolygons", "vertices", 12, std::plus<std::int64_t>());
  spy.UpdateCounterInt("FinalPolygons", "vertices", 30, std::plus<std::int64_t>());
  // The first update must store its value as it is. Combined with an initial 0, the maximum would
  // be 0 and not the expected -4.
  spy.UpdateCounterInt("FinalPolygons", "bars", -4, [](std::int64_t a, std::int64_t b) { return std::max(a, b); });
  spy.UpdateCounterInt("FinalPolygons", "bars", -9, [](std::int64_t a, std::int64_t b) { return std::max(a, b); });
  ASSERT_TRUE(spy.GetCounterInt("FinalPolygons", "vertices", value));
  EXPECT_EQ(value, 42);
  ASSERT_TRUE(spy.GetCounterInt("FinalPolygons", "bars", value));
  EXPECT_EQ(value, -4);
  spy.Clear();
  // Clear removes the counter itself, so the lookup fails where a counter set to zero would still
  // be found.
  EXPECT_FALSE(spy.GetCounterInt("FinalPolygons", "vertices", value));
}

// The real clock: a stopped timer has a non-negative total.
TEST(KIBPerfo, SteadyClockByDefault) {
  VELKIBPerfo spy;
  spy.StartTimer("Run", "TotalTime", 0);
  spy.StopTimer("Run", "TotalTime");
  double seconds = -1.0;
  int count = 0;
  ASSERT_TRUE(spy.GetTimer("Run", "TotalTime", seconds, count));
  EXPECT_GE(seconds, 0.0);
}
