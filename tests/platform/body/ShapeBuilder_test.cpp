// Box bodies: closed, outward, with the box's volume; bad boxes give null and one error line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "body/VELPolyBodyShapeBuilder.h"
#include "fixtures/MeshChecks.h"
#include "meshops/VELPolyBodyGeoChecker.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

TEST(ShapeBuilder, BoxIsAClosedOutwardSolidOfTheBoxVolume) {
  // The second box measures 2.5 by 0.25 by 30, a volume of 18.75; unequal sides and negative
  // coordinates would expose swapped axes or sign errors. The third is tiny and far from the
  // origin.
  const VELMathBox boxes[] = {VELMathBox({0, 0, 0}, {1, 1, 1}), VELMathBox({-3.5, 2, 10}, {-1, 2.25, 40}),
                              VELMathBox({1e3, 1e3, 1e3}, {1e3 + 1e-3, 1e3 + 2e-3, 1e3 + 3e-3})};
  for (const VELMathBox& box : boxes)
    for (bool withVolume : {false, true}) {
      SCOPED_TRACE(testing::Message() << box.GetLow().x << " with volume " << withVolume);
      rpl::SharedPtr<VELPolyBody> body = VELPolyBodyShapeBuilder::BuildBox(box, withVolume);
      ASSERT_TRUE(body);
      EXPECT_TRUE(Poly::IsSolid(*body));
      // The whole box is a single face, not six. Asking for a volume adds only the volume cell;
      // the body is solid either way.
      ASSERT_EQ(body->GetNbFaces(), 1);
      EXPECT_EQ(body->GetNbVolumes(), withVolume ? 1 : 0);
      const VELMathVector size = box.GetSize();
      const double volume = size.x * size.y * size.z;
      // The signed volume sums tetrahedra on the origin: its rounding grows with the cube of the
      // coordinates.
      const double reach = std::max(std::abs(box.GetLow().x), std::abs(box.GetHigh().z)) + 1.0;
      EXPECT_NEAR(vel::fixtures::SignedVolume(*body->GetFace(0)->GetSurface()), volume, 1e-13 * reach * reach * reach);
      EXPECT_EQ(vel::fixtures::DescribeClosedOrientedDefect(*body->GetFace(0)->GetSurface()), "");
      VELPolyBodyGeoChecker checker;
      EXPECT_EQ(checker.FullCheck(*body, 0.0), S_OK);
      VELMathBox bounds;
      body->GetBoundingBox(bounds);
      // The bounds are compared exactly, so the corners must be the box's own coordinates without
      // rounding.
      EXPECT_EQ(bounds.GetLow().x, box.GetLow().x);
      EXPECT_EQ(bounds.GetHigh().z, box.GetHigh().z);
    }
}

TEST(ShapeBuilder, BadBoxGivesNullAndOneLine) {
  const double nan = std::nan("");
  // NaN makes ordered comparisons false, so a check such as high <= low would let it through, and
  // infinity passes such a check too.
  const VELMathBox boxes[] = {VELMathBox(), VELMathBox({0, 0, 0}, {1, 0, 1}), VELMathBox({0, 0, nan}, {1, 1, 1}),
                              VELMathBox({0, 0, 0}, {1, 1, INFINITY})};
  for (const VELMathBox& box : boxes) {
    // A fresh capture for each box keeps the line count per call.
    VELRPLOutputCapture capture;
    EXPECT_FALSE(VELPolyBodyShapeBuilder::BuildBox(box, true));
    const std::string text = capture.GetText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
}

}  // namespace
