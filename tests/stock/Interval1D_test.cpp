/*
 * Checks closed one-dimensional intervals, the variant that carries a list of ids, and the sweep
 * that cuts overlapping intervals into ordered pieces, each with the ids of the inputs covering
 * it. The overlay is driven through its public fields: m_Input is filled, ComputeIntervals writes
 * m_Output, and RemoveShortIntervals may then edit that output. Hand-made tables fix the edge
 * cases, and a random comparison with a plain pointwise count covers the rest. Interval ends are
 * compared exactly, without a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>

#include "VELTORInterval1D.h"
#include "VELTOROverlay1D.h"

using Interval = VELTORAbstractInterval1D<double>;
using Decorated = VELTORDecoratedInterval1D<unsigned int, double>;
using Overlay = VELTOROverlay1D<unsigned int, double>;

namespace {

std::string Describe(const std::vector<Decorated>& iIntervals) {
  std::ostringstream text;
  for (const Decorated& d : iIntervals) {
    text << "[" << d.m_Low << "," << d.m_High << "]{";
    for (unsigned id : d.m_Ids) text << id << " ";
    text << "} ";
  }
  return text.str();
}

// A negative iMinLength means that RemoveShortIntervals is not called at all, which differs from
// calling it with 0. It has to come after ComputeIntervals, since it works on the output that call
// produces.
std::vector<Decorated> RunOverlay(std::vector<Decorated> iInput, double iMinLength = -1.0) {
  Overlay overlay;
  overlay.m_Input = std::move(iInput);
  overlay.ComputeIntervals();
  if (iMinLength >= 0.0) overlay.RemoveShortIntervals(iMinLength);
  return overlay.m_Output;
}

}  // namespace

TEST(Interval1D, Operations) {
  const Interval a(0, 1), b(1, 2);
  // Intervals that only touch give (0, 0), not (1, 1), so the position of an empty intersection
  // carries no meaning.
  EXPECT_EQ(a.Intersection(b), Interval(0, 0));
  EXPECT_EQ(Interval(0, 2).Intersection(Interval(1, 3)), Interval(1, 2));
  // The flag asks for a strict test: sharing just the end point 1 counts without it and does not
  // count with it.
  EXPECT_TRUE(a.Intersects(b, false));
  EXPECT_FALSE(a.Intersects(b, true));
  EXPECT_TRUE(a.Intersects(Interval(0, 1), true));  // equal intervals intersect even strictly
  EXPECT_TRUE(Interval(0, 3).Intersects(Interval(1, 2), true));
  EXPECT_TRUE(Interval(3, 3).IsEmpty());
  EXPECT_FALSE(a.IsEmpty());
  Interval grown = a;
  grown.Extend(5.0);
  EXPECT_EQ(grown, Interval(0, 5));
  grown = a;
  grown.Extend(-1.0);
  EXPECT_EQ(grown, Interval(-1, 1));
  grown = a;
  grown.Extend(Interval(-2, 4));
  EXPECT_EQ(grown, Interval(-2, 4));
  EXPECT_TRUE(Interval(0.5, 1).IsIncludedIn(a));
  EXPECT_FALSE(Interval(0.5, 1.5).IsIncludedIn(a));
  EXPECT_TRUE(a.Contains(1.0, false));
  EXPECT_FALSE(a.Contains(1.0, true));
  // NaN compares false with everything, so containment has to be tested as "inside both ends"; a
  // test for being outside would let NaN through.
  EXPECT_FALSE(a.Contains(std::nan(""), false));
}

TEST(Interval1D, DecoratedIntersectionAndEquality) {
  const Decorated a(0, 2, {1, 3, 4}), b(1, 3, {3, 4, 9});
  const Decorated common = a.Intersection(b);
  EXPECT_EQ(common, Decorated(1, 2, {3, 4}));
  // Both operands carry id 1, but their ranges are apart, so the result must drop the ids along
  // with the extent.
  const Decorated apart = Decorated(0, 1, {1}).Intersection(Decorated(2, 3, {1}));
  EXPECT_EQ(apart, Decorated(0, 0));
  EXPECT_TRUE(apart.m_Ids.empty());
  EXPECT_FALSE(Decorated(0, 1, {1}) == Decorated(0, 1, {2}));
  EXPECT_TRUE(Decorated(0, 1, {1}) != Decorated(0, 1, {2}));
  EXPECT_TRUE(Decorated(0, 1, {1}) == Decorated(0, 1, {1}));
}

TEST(Overlay1D, Table) {
  struct Case {
    const char* name;
    std::vector<Decorated> input;
    double minLength;  // < 0: no RemoveShortIntervals
    std::vector<Decorated> expected;
  };
  // In "short removed" the sweep yields [0, 1], [1, 1.0005] and [1.0005, 2]. The middle piece,
  // 0.0005 long, is dropped and the first is stretched to 1.0005. Stretching up to the next start
  // also closes real gaps, however wide, as "gap closed" shows. A piece exactly as long as the
  // limit stays. Neighbouring pieces with equal ids are not merged, and an input of zero length
  // adds no id but still cuts an interval that it lies inside.
  const Case cases[] = {
      {"empty", {}, -1, {}},
      {"touching", {{0, 1, {1}}, {1, 2, {2}}}, -1, {{0, 1, {1}}, {1, 2, {2}}}},
      {"touching reversed", {{1, 2, {2}}, {0, 1, {1}}}, -1, {{0, 1, {1}}, {1, 2, {2}}}},
      {"same id twice", {{0, 2, {5}}, {1, 3, {5}}}, -1, {{0, 1, {5}}, {1, 2, {5}}, {2, 3, {5}}}},
      {"gap", {{0, 1, {1}}, {2, 3, {2}}}, -1, {{0, 1, {1}}, {2, 3, {2}}}},
      {"gap closed", {{0, 1, {1}}, {2, 3, {2}}}, 0.001, {{0, 2, {1}}, {2, 3, {2}}}},
      {"short removed", {{0, 1.0005, {1}}, {1, 2, {2}}}, 0.001, {{0, 1.0005, {1}}, {1.0005, 2, {2}}}},
      {"short kept at the limit", {{0, 0.001, {1}}}, 0.001, {{0, 0.001, {1}}}},
      {"nested ids sorted", {{0, 4, {7}}, {1, 2, {3}}, {1, 3, {5}}},
       -1,
       {{0, 1, {7}}, {1, 2, {3, 5, 7}}, {2, 3, {5, 7}}, {3, 4, {7}}}},
      {"zero length alone", {{1, 1, {3}}}, -1, {}},
      {"zero length inside", {{0, 2, {1}}, {1, 1, {3}}}, -1, {{0, 1, {1}}, {1, 2, {1}}}},
      {"zero length at an end", {{0, 2, {1}}, {2, 2, {3}}, {0, 0, {4}}}, -1, {{0, 2, {1}}}},
      {"identical", {{0, 1, {2}}, {0, 1, {1}}}, -1, {{0, 1, {1, 2}}}},
  };
  for (const Case& c : cases) {
    const std::vector<Decorated> output = RunOverlay(c.input, c.minLength);
    EXPECT_EQ(output, c.expected) << c.name << ": " << Describe(output);
  }
}

TEST(Overlay1D, InvertedOrNaNInputIsRejectedBeforeTheSweep) {
  const std::vector<std::vector<Decorated>> inputs = {
      {{2, 1, {1}}},
      {{0, 5, {1}}, {3, 2, {2}}},
      {{0, 1, {1}}, {std::nan(""), 1, {2}}},
  };
  for (const auto& input : inputs) {
    Overlay overlay;
    overlay.m_Input = input;
    // A marker left in the output beforehand: the input has to be rejected before the old result
    // is cleared or partly overwritten.
    overlay.m_Output.push_back(Decorated(-5, -4, {9}));
    try {
      overlay.ComputeIntervals();
      ADD_FAILURE() << "no error for " << Describe(input);
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "unable to match interval end points !!!");
    }
    ASSERT_EQ(overlay.m_Output.size(), 1u);  // left as it was
  }
}

// Randomised: every output interval's ids are exactly the inputs covering its midpoint, outputs
// are ordered and disjoint, and their union is the union of the inputs of positive length.
TEST(Overlay1D, RandomAgainstPointwiseCoverage) {
  // The fixed seed repeats the same rounds on one standard library, but the distribution's
  // algorithm is not standardised, so another library may draw other intervals.
  std::mt19937 random(42);
  std::uniform_int_distribution<int> grid(0, 40);
  for (int round = 0; round < 200; ++round) {
    std::vector<Decorated> input;
    const int n = 1 + round % 12;
    for (int i = 0; i < n; ++i) {
      int a = grid(random), b = grid(random);
      if (a > b) std::swap(a, b);
      // Ends are multiples of 0.25 from 0 to 10, exact in double, so many coincide and no
      // tolerance is needed. Zero-length inputs can occur, and with just six ids, duplicates are
      // frequent.
      input.emplace_back(a * 0.25, b * 0.25, std::vector<unsigned>{static_cast<unsigned>(grid(random) % 6)});
    }
    const std::vector<Decorated> output = RunOverlay(input);
    for (std::size_t k = 0; k < output.size(); ++k) {
      const Decorated& o = output[k];
      ASSERT_LT(o.m_Low, o.m_High) << "seed 42 round " << round;
      if (k > 0) {
        ASSERT_LE(output[k - 1].m_High, o.m_Low);
      }
      const double middle = 0.5 * (o.m_Low + o.m_High);
      std::vector<unsigned> covering;
      for (const Decorated& in : input) {
        // Strict comparisons leave out zero-length inputs. Each input was given exactly one id, so
        // the first is enough.
        if (in.m_Low < middle && middle < in.m_High) covering.push_back(in.m_Ids[0]);
      }
      // Output ids come sorted and without repeats, so the expected list is brought into the same
      // form.
      std::sort(covering.begin(), covering.end());
      covering.erase(std::unique(covering.begin(), covering.end()), covering.end());
      EXPECT_EQ(o.m_Ids, covering) << "seed 42 round " << round << ": " << Describe(output);
    }
    for (int step = 0; step < 160; ++step) {  // covered points lie in some output
      // Odd multiples of 0.125 can never hit an interval end. Past 10 there is no input, and the
      // output must be empty there too.
      const double x = step * 0.25 + 0.125;
      bool covered = false, inOutput = false;
      for (const Decorated& in : input) covered = covered || (in.m_Low < x && x < in.m_High);
      for (const Decorated& o : output) inOutput = inOutput || (o.m_Low < x && x < o.m_High);
      EXPECT_EQ(covered, inOutput) << "seed 42 round " << round << " x " << x;
    }
  }
}
