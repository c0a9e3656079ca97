// The exact union of capsules rounds its vertices from their exact values, so that every build
// gives the same bits: a debug build (its CGAL assertions compute exact values that a release
// build leaves as interval approximations) once gave coordinates a few units in the last place
// apart, and meshes built on them then differed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "offset2d/VELMfgCapsuleUnion2D.h"

namespace {

using VELMfg::internal::SweptSegment2D;

/// FNV-1a over the bytes of every extremity of every object of every contour, in order.
std::uint64_t HashOf(const VELMfg::OffsetContourList2D& iContours) {
  std::uint64_t hash = 1469598103934665603ull;
  auto mix = [&](double iValue) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&iValue);
    for (std::size_t k = 0; k < sizeof iValue; ++k) hash = (hash ^ bytes[k]) * 1099511628211ull;
  };
  for (const auto& contour : iContours)
    for (const auto& object : contour) {
      mix(object->extr1_x());
      mix(object->extr1_y());
      mix(object->extr2_x());
      mix(object->extr2_y());
    }
  return hash;
}

struct RoundingCase {
  const char* m_Name;
  std::vector<SweptSegment2D> (*m_Build)();
  double m_Radius;
  std::uint64_t m_Hash;  // of the release build; every build must give it
};

/// Hatches across a round layer: capsules whose flanks and caps cross at irrational points.
std::vector<SweptSegment2D> Hatches() {
  std::vector<SweptSegment2D> segments;
  for (int k = -6; k <= 6; ++k) {
    const double y = 0.13 * k, half = std::sqrt(std::max(0.0, 1.0 - y * y));
    segments.push_back({{-half, y}, {half, y}});
  }
  return segments;
}

/// A contour of a circle of radius 0.8 in 48 chords, and a disc on it.
std::vector<SweptSegment2D> RoundContour() {
  std::vector<SweptSegment2D> segments;
  for (int k = 0; k < 48; ++k) {
    const double a = 2 * std::numbers::pi * k / 48, b = 2 * std::numbers::pi * (k + 1) / 48;
    segments.push_back({{0.8 * std::cos(a), 0.8 * std::sin(a)}, {0.8 * std::cos(b), 0.8 * std::sin(b)}});
  }
  segments.push_back({{0.8, 0.0}, {0.8, 0.0}});
  return segments;
}

class CapsuleUnionRounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(CapsuleUnionRounding, GivesTheSameBitsInEveryBuild) {
  const RoundingCase& c = GetParam();
  VELMfg::OffsetContourList2D contours;
  VELMfg::internal::BuildCapsuleUnion(c.m_Build(), c.m_Radius, contours);
  ASSERT_FALSE(contours.empty());
  // A change of the union's algorithm may change the constant: take it from the release build,
  // and the sanitizer build must then agree.
  EXPECT_EQ(HashOf(contours), c.m_Hash) << std::hex << "hash 0x" << HashOf(contours);
}

INSTANTIATE_TEST_SUITE_P(Cases, CapsuleUnionRounding,
                         ::testing::Values(RoundingCase{"Hatches", &Hatches, 0.05, 0x5f0aef1eb5d60f63ull},
                                           RoundingCase{"RoundContour", &RoundContour, 0.05, 0xbc0bf7586de873abull}),
                         [](const auto& info) { return std::string(info.param.m_Name); });

}  // namespace
