/*
 * Checks a stopwatch against a clock moved by hand, so that expected times are exact figures; only
 * the last test uses real time. Start and Stop return absolute times, while the getters give the
 * last interval, the sum of intervals and the span from first start to last stop. Each fixture
 * test gets a new watch and a clock of its own.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "VELKIBTimeMeasure.h"

namespace {

// A counter that moves only when the test says so: 1000 ticks per second.
class ManualClock : public VELKIBTimeMeasureClock {
public:
  std::int64_t GetTicks() const override { return m_Ticks; }
  std::int64_t GetFrequency() const override { return 1000; }
  // Starting above zero tells an absolute time (5000 / 1000 = 5.0) from an empty interval (0.0).
  std::int64_t m_Ticks = 5000;
};

class TimeMeasure : public ::testing::Test {
protected:
  // Must stay ahead of m_Watch: members are built in the order they are declared, and the watch is
  // given this clock.
  ManualClock m_Clock;
  VELKIBTimeMeasure m_Watch{VELUnicodeString(), m_Clock};
};

}  // namespace

TEST_F(TimeMeasure, NewStopwatchIsNotStarted) {
  EXPECT_FALSE(m_Watch.isAlreadyStarted());
  EXPECT_EQ(m_Watch.GetWallTime(), 0.0);
  EXPECT_EQ(m_Watch.GetAccumulatedWallTime(), 0.0);
  EXPECT_EQ(m_Watch.GetWallTimeBetweenFirstStartAndLastStop(), 0.0);
}

TEST_F(TimeMeasure, StartAndStopReturnAbsoluteTimes) {
  EXPECT_DOUBLE_EQ(m_Watch.Start(), 5.0);
  EXPECT_TRUE(m_Watch.isAlreadyStarted());
  EXPECT_EQ(m_Watch.GetWallTime(), 0.0);  // started, not stopped
  m_Clock.m_Ticks += 250;
  EXPECT_DOUBLE_EQ(m_Watch.Stop(), 5.25);
  EXPECT_DOUBLE_EQ(m_Watch.GetWallTime(), 0.25);
  EXPECT_TRUE(m_Watch.isAlreadyStarted());  // also after Stop
}

TEST_F(TimeMeasure, IntervalsAccumulateAndTheSpanIncludesGaps) {
  m_Watch.Start();
  m_Clock.m_Ticks += 1000;
  m_Watch.Stop();
  m_Clock.m_Ticks += 3000;  // gap, not timed
  m_Watch.Start();
  m_Clock.m_Ticks += 500;
  m_Watch.Stop();
  EXPECT_DOUBLE_EQ(m_Watch.GetWallTime(), 0.5);
  EXPECT_DOUBLE_EQ(m_Watch.GetAccumulatedWallTime(), 1.5);
  // From tick 5000 to tick 9500 is 4.5 s: the intervals of 1.0 and 0.5 plus the gap of 3.0.
  EXPECT_DOUBLE_EQ(m_Watch.GetWallTimeBetweenFirstStartAndLastStop(), 4.5);
}

TEST_F(TimeMeasure, SecondStartRestartsTheIntervalAndKeepsTheFirstStart) {
  m_Watch.Start();
  m_Clock.m_Ticks += 2000;
  // Drops the 2 s running since the first Start. The interval is 7000 to 7100, while the span
  // still counts from 5000 and gives 2.1.
  m_Watch.Start();
  m_Clock.m_Ticks += 100;
  m_Watch.Stop();
  EXPECT_DOUBLE_EQ(m_Watch.GetWallTime(), 0.1);
  EXPECT_DOUBLE_EQ(m_Watch.GetAccumulatedWallTime(), 0.1);
  EXPECT_DOUBLE_EQ(m_Watch.GetWallTimeBetweenFirstStartAndLastStop(), 2.1);
}

// Stop before any Start changes nothing: no interval from counter zero is counted.
TEST_F(TimeMeasure, StopBeforeStartChangesNothing) {
  m_Clock.m_Ticks = 9000;
  // The absolute time is returned even though nothing is recorded.
  EXPECT_DOUBLE_EQ(m_Watch.Stop(), 9.0);
  EXPECT_FALSE(m_Watch.isAlreadyStarted());
  EXPECT_EQ(m_Watch.GetWallTime(), 0.0);
  EXPECT_EQ(m_Watch.GetAccumulatedWallTime(), 0.0);
  EXPECT_EQ(m_Watch.GetWallTimeBetweenFirstStartAndLastStop(), 0.0);
  m_Watch.Start();
  m_Clock.m_Ticks += 400;
  m_Watch.Stop();
  EXPECT_DOUBLE_EQ(m_Watch.GetAccumulatedWallTime(), 0.4);
  EXPECT_DOUBLE_EQ(m_Watch.GetWallTimeBetweenFirstStartAndLastStop(), 0.4);
}

TEST_F(TimeMeasure, CopiesAreIndependentValues) {
  m_Watch.Start();
  m_Clock.m_Ticks += 300;
  m_Watch.Stop();
  VELKIBTimeMeasure copy(m_Watch);
  EXPECT_DOUBLE_EQ(copy.GetWallTime(), 0.3);
  EXPECT_TRUE(copy.isAlreadyStarted());
  copy.Start();
  m_Clock.m_Ticks += 700;
  copy.Stop();
  // The copy brings 0.3 with it and adds 0.7 from the same manual clock.
  EXPECT_DOUBLE_EQ(copy.GetAccumulatedWallTime(), 1.0);
  EXPECT_DOUBLE_EQ(m_Watch.GetAccumulatedWallTime(), 0.3);  // the original is untouched
  VELKIBTimeMeasure assigned(VELUnicodeString("other"));
  assigned = copy;
  EXPECT_DOUBLE_EQ(assigned.GetWallTimeBetweenFirstStartAndLastStop(), 1.0);
  // Assignment replaces the name as well: "other" is gone.
  EXPECT_EQ(assigned.GetName(), VELUnicodeString());
}

TEST(TimeMeasureSteady, RealClockMovesForward) {
  VELKIBTimeMeasure watch(VELUnicodeString("steady"));
  const double start = watch.Start();
  const double stop = watch.Stop();
  // Two readings may fall on the same tick, so equal times are allowed.
  EXPECT_GE(stop, start);
  EXPECT_GE(watch.GetWallTime(), 0.0);
  EXPECT_EQ(watch.GetName(), VELUnicodeString("steady"));
}
