/*
 * SetProgress turns a fraction and a scale into a position inside the callback's own range and
 * hands it to OnProgress. Recorder overrides OnProgress to keep the positions and to choose the
 * answer, while the plain base class passes progress on to a parent if it has one. The tests
 * follow a value along that path, including the return code that comes back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "stream/VELProgressCallback.h"
#include "system/VELPolyRefCounted.h"

namespace {
class Recorder : public VELProgressCallback {
public:
  using VELProgressCallback::VELProgressCallback;
  bool OnProgress(double iPercentage) override {
    m_Seen.push_back(iPercentage);
    return m_Answer;
  }
  std::vector<double> m_Seen;
  bool m_Answer = true;
};
}  // namespace

TEST(ProgressCallback, FractionOfScaleMapsIntoTheRange) {
  auto recorder = rpl::MakeShared<Recorder>();
  struct Case { double fraction, scale, expected; };
  // With the default range of 0 to 100, 0.5 on a scale of 50 gives 25, and results outside the
  // range are cut to its ends.
  const Case cases[] = {
      {5.0 / 7.0, 100.0, 500.0 / 7.0}, {1.0, 100.0, 100.0}, {0.0, 100.0, 0.0},
      {0.5, 50.0, 25.0},               {1.4, 100.0, 100.0},  // more tasks than planned: the end
      {-0.2, 100.0, 0.0},
  };
  for (const Case& c : cases) {
    recorder->m_Seen.clear();
    EXPECT_EQ(recorder->SetProgress(c.fraction, c.scale), S_OK);
    ASSERT_EQ(recorder->m_Seen.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder->m_Seen[0], c.expected) << c.fraction << " of " << c.scale;
  }
}

TEST(ProgressCallback, StopRequestAndBadInput) {
  auto recorder = rpl::MakeShared<Recorder>(nullptr, 10.0, 20.0);
  recorder->m_Answer = false;
  EXPECT_EQ(recorder->SetProgress(0.5, 100.0), S_FALSE);
  // The range runs from 10 to 20, so half of it is 10 + 0.5 x 10 = 15. The false answer of
  // OnProgress comes back as S_FALSE.
  EXPECT_DOUBLE_EQ(recorder->m_Seen.back(), 15.0);
  const std::size_t calls = recorder->m_Seen.size();
  // NaN is refused before OnProgress is called, so the number of recorded calls does not change.
  EXPECT_EQ(recorder->SetProgress(std::numeric_limits<double>::quiet_NaN(), 100.0), E_INVALIDARG);
  EXPECT_EQ(recorder->m_Seen.size(), calls);
}

TEST(ProgressCallback, ForwardsToTheParent) {
  auto parent = rpl::MakeShared<Recorder>();
  auto child = rpl::MakeShared<VELProgressCallback>(parent.Get(), 50.0, 100.0);
  EXPECT_EQ(child->SetProgress(0.5, 100.0), S_OK);  // position 75 = half of the child's range
  ASSERT_EQ(parent->m_Seen.size(), 1u);
  EXPECT_DOUBLE_EQ(parent->m_Seen[0], 50.0);
  auto orphan = rpl::MakeShared<VELProgressCallback>();
  // With no parent to ask, nothing can request a stop and the result is S_OK.
  EXPECT_EQ(orphan->SetProgress(0.3, 100.0), S_OK);
}
