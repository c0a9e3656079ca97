// The contact sweep of the Boolean's results: each kind of contact on a small fixture, and on
// many segments the sorted scan and the grid find every contact that testing all pairs one by
// one finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "boolean2d/VELPolySegmentContacts2D.h"

using namespace vel::boolean2d;

namespace {

struct ContactCase {
  const char* m_Name;
  std::vector<VELMathPoint2D> m_Points;
  std::vector<std::pair<int, int>> m_Segments;
  bool m_Crossing;
  std::vector<std::pair<int, int>> m_Splits;
  size_t m_Duplicates;
};

TEST(SegmentContacts, FindsEachKindOfContact) {
  const ContactCase cases[] = {
      {"proper crossing", {{0, 0}, {2, 2}, {0, 2}, {2, 0}}, {{0, 1}, {2, 3}}, true, {}, 0},
      {"disjoint", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 1}, {2, 3}}, false, {}, 0},
      {"shared end", {{0, 0}, {1, 0}, {1, 1}}, {{0, 1}, {1, 2}}, false, {}, 0},
      {"T-junction", {{0, 0}, {2, 0}, {1, 0}, {1, 1}}, {{0, 1}, {2, 3}}, false, {{0, 2}}, 0},
      {"collinear overlap", {{0, 0}, {2, 0}, {1, 0}, {3, 0}}, {{0, 1}, {2, 3}}, false, {{0, 2}, {1, 1}}, 0},
      {"neighbours folding back", {{0, 0}, {2, 0}, {1, 0}}, {{0, 1}, {1, 2}}, false, {{0, 2}}, 0},
      {"same ends twice", {{0, 0}, {1, 1}}, {{0, 1}, {1, 0}}, false, {}, 1},
      {"touching within an ulp is no contact", {{0, 0}, {1, 0}, {0.5, 0x1p-60}, {0.5, 1}}, {{0, 1}, {2, 3}}, false, {}, 0},
  };
  for (const ContactCase& c : cases) {
    SegmentContacts2D contacts;
    FindSegmentContacts2D(c.m_Points, c.m_Segments, false, contacts);
    EXPECT_EQ(contacts.m_Crossing, c.m_Crossing) << c.m_Name;
    EXPECT_EQ(contacts.m_Splits, c.m_Splits) << c.m_Name;
    EXPECT_EQ(contacts.m_Duplicates.size(), c.m_Duplicates) << c.m_Name;
    SegmentContacts2D first;
    FindSegmentContacts2D(c.m_Points, c.m_Segments, true, first);
    EXPECT_EQ(first.IsClean(), contacts.IsClean()) << c.m_Name;
  }
}

// The contacts of every pair tested alone, gathered: the oracle of the sweeps.
SegmentContacts2D ContactsOfEveryPair(const std::vector<VELMathPoint2D>& iPoints,
                                      const std::vector<std::pair<int, int>>& iSegments) {
  SegmentContacts2D expected;
  for (size_t s = 0; s < iSegments.size(); ++s)
    for (size_t t = s + 1; t < iSegments.size(); ++t) {
      SegmentContacts2D pair;
      FindSegmentContacts2D(iPoints, {iSegments[s], iSegments[t]}, false, pair);
      expected.m_Crossing = expected.m_Crossing || pair.m_Crossing;
      for (const auto& [segment, point] : pair.m_Splits) expected.m_Splits.emplace_back(segment == 0 ? int(s) : int(t), point);
      expected.m_Duplicates.insert(expected.m_Duplicates.end(), pair.m_Duplicates.begin(), pair.m_Duplicates.end());
    }
  std::sort(expected.m_Splits.begin(), expected.m_Splits.end());
  expected.m_Splits.erase(std::unique(expected.m_Splits.begin(), expected.m_Splits.end()), expected.m_Splits.end());
  return expected;
}

void ExpectSameContacts(const std::vector<VELMathPoint2D>& iPoints, const std::vector<std::pair<int, int>>& iSegments,
                        const std::string& iName) {
  SegmentContacts2D all;
  FindSegmentContacts2D(iPoints, iSegments, false, all);
  const SegmentContacts2D expected = ContactsOfEveryPair(iPoints, iSegments);
  EXPECT_EQ(all.m_Crossing, expected.m_Crossing) << iName;
  EXPECT_EQ(all.m_Splits, expected.m_Splits) << iName;
  EXPECT_EQ(all.m_Duplicates.size(), expected.m_Duplicates.size()) << iName;
  EXPECT_FALSE(expected.m_Splits.empty()) << iName << ": the fixture makes T-junctions";
  SegmentContacts2D first;
  FindSegmentContacts2D(iPoints, iSegments, true, first);
  EXPECT_EQ(first.IsClean(), expected.IsClean()) << iName;
}

// Long and short segments, some on shared points, some along the axes, some ending on others:
// the whole set's contacts are the union of every pair's, on a small set (the sorted scan in
// two bands, its static filter on or, at extreme scales, off) and a larger one (the grid).
TEST(SegmentContacts, SweepsFindWhatEveryPairFinds) {
  struct SweepCase {
    const char* m_Name;
    int m_Count;
    double m_Scale;
    double m_Offset;
  };
  const SweepCase cases[] = {
      {"sorted scan", 120, 1, 0},
      {"sorted scan far from the origin", 120, 1, 1e8},
      {"sorted scan, tiny coordinates", 120, 1e-140, 0},
      {"sorted scan, huge coordinates", 120, 1e140, 0},
      {"grid", 400, 1, 0},
  };
  for (const SweepCase& c : cases)
    for (unsigned seed = 1; seed <= 3; ++seed) {
      std::mt19937 random(seed);
      std::uniform_real_distribution<double> unit(0, 1);
      std::vector<VELMathPoint2D> points;
      std::vector<std::pair<int, int>> segments;
      const auto at = [&](double x, double y) { return VELMathPoint2D{c.m_Offset + c.m_Scale * x, c.m_Offset + c.m_Scale * y}; };
      for (int s = 0; s < c.m_Count; ++s) {
        const int kind = int(random() % 4);
        const double x = 100 * unit(random), y = 100 * unit(random);
        const double length = kind == 0 ? 60 : 3;
        const double dx = length * (unit(random) - 0.5), dy = kind == 1 ? 0 : length * (unit(random) - 0.5);
        const int first = int(points.size());
        points.push_back(at(x, y));
        points.push_back(at(x + dx, y + dy));  // kind 1: along an axis
        segments.emplace_back(first, first + 1);
        if (kind == 2 && first > 0) {  // from a point of the previous segment to the middle of it
          const VELMathPoint2D& p = points[size_t(first - 2)];
          const VELMathPoint2D& q = points[size_t(first - 1)];
          points.push_back({p.x + (q.x - p.x) / 2, p.y + (q.y - p.y) / 2});
          segments.emplace_back(first, int(points.size()) - 1);
        }
        if (kind == 3 && first > 0) segments.emplace_back(first - 1, first);  // a shared end
      }
      ExpectSameContacts(points, segments, std::string(c.m_Name) + ", seed " + std::to_string(seed));
    }
}

// Segments ending on, lying along and crossing the line at mid-height, where the sorted scan
// splits its boxes into two bands: a contact there is found once, whichever bands hold the two.
TEST(SegmentContacts, SortedScanFindsContactsOnItsBandBorder) {
  std::vector<VELMathPoint2D> points;
  std::vector<std::pair<int, int>> segments;
  const auto add = [&](VELMathPoint2D a, VELMathPoint2D b) {
    points.push_back(a);
    points.push_back(b);
    segments.emplace_back(int(points.size()) - 2, int(points.size()) - 1);
  };
  add({0, 0}, {0, 10});  // the box of all runs from height 0 to 10: the border is at 5
  for (int k = 0; k < 12; ++k) {
    const double x = 1 + 3 * k;
    add({x, 5}, {x + 2, 5});              // along the border
    add({x + 1, 5}, {x + 1, 8});          // from its middle upwards: a T-junction on the border
    add({x + 1.5, 2}, {x + 1.5, 5});      // from below, ending on it
    add({x + 0.5, 4}, {x + 0.5, 6});      // across it
    if (k % 2 == 0) add({x, 5}, {x + 1, 5});  // half of it again: a collinear overlap
  }
  ASSERT_GT(segments.size(), 32u);  // the sorted scan, not the test of every pair
  ASSERT_LE(segments.size(), 256u);
  ExpectSameContacts(points, segments, "band border");
}

}  // namespace

namespace {

// Far from the origin the shoelace sum in doubles cancels to noise: the sign must still be the
// exact one (the quick bound declines, the exact sum decides), and plain loops stay plain.
TEST(SegmentContacts, LoopOrientationIsExactUnderCancellation) {
  struct OrientationCase {
    const char* m_Name;
    std::vector<VELMathPoint2D> m_Points;
    int m_Orientation;
  };
  const double far = 1e8;
  const OrientationCase cases[] = {
      {"counter-clockwise square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1},
      {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, -1},
      {"flat", {{0, 0}, {1, 1}, {2, 2}}, 0},
      {"thin, far out", {{far, far}, {far + 1, far + 1}, {far + 2, far + 2 + 0x1p-25}}, 1},
      {"thin, far out, reversed", {{far + 2, far + 2 + 0x1p-25}, {far + 1, far + 1}, {far, far}}, -1},
      {"flat, far out", {{far, far}, {far + 1, far + 1}, {far + 2, far + 2}}, 0},
      // The shoelace sum in doubles comes out -1 here, the exact one +7.2e-7.
      {"sum of the wrong sign", {{93982757.5, 93982757.5}, {93982760.5, 93982758.5}, {93982763.5, 93982759.50000024}}, 1},
      {"sum of the wrong sign, reversed", {{93982763.5, 93982759.50000024}, {93982760.5, 93982758.5}, {93982757.5, 93982757.5}}, -1},
  };
  for (const OrientationCase& c : cases) {
    std::vector<int> loop(c.m_Points.size());
    for (size_t i = 0; i < loop.size(); ++i) loop[i] = int(i);
    EXPECT_EQ(LoopOrientation2D(c.m_Points, loop), c.m_Orientation) << c.m_Name;
  }
}

}  // namespace
