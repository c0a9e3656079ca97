/*
 * Checks how the 3D and 2D boxes grow, inflate, unite and intersect, above all when a box is
 * empty. Most cases come down to one rule: an empty box has no extent, so it adds nothing to a
 * union, has no center and meets nothing, however large the tolerance.
 */
#include <gtest/gtest.h>

#include "math/VELMathBox.h"
#include "math/VELMathBox2D.h"

// The emptiness flag is independent of the corners.
TEST(MathBox, EmptinessIsAFlag) {
  VELMathBox box;
  EXPECT_TRUE(box.IsEmpty());
  box.AddInside(VELMathPoint(1, 2, 3));
  EXPECT_FALSE(box.IsEmpty());
  EXPECT_EQ(box.GetLow(), box.GetHigh());  // a single point is a non-empty box
  // Each coordinate is treated on its own: (1, 2, 3) and (-1, 5, 0) give the low corner (-1, 2,
  // 0), which is neither of the points added.
  box.AddInside(VELMathPoint(-1, 5, 0));
  box.SetEmpty();
  EXPECT_TRUE(box.IsEmpty());
  EXPECT_EQ(box.GetLow(), VELMathPoint(-1, 2, 0));  // corners kept
  box.AddInside(VELMathPoint(7, 7, 7));          // restarts from the point, not the old corners
  EXPECT_EQ(box.GetLow(), VELMathPoint(7, 7, 7));
  EXPECT_EQ(box.GetHigh(), VELMathPoint(7, 7, 7));

  // The corners are in order and span a unit cube, yet the false argument alone makes the box
  // empty.
  const VELMathBox flagged(VELMathPoint(0, 0, 0), VELMathPoint(1, 1, 1), false);
  EXPECT_TRUE(flagged.IsEmpty());
  EXPECT_EQ(flagged, VELMathBox());
}

TEST(MathBox, CenterOfAnEmptyBoxFailsAndKeepsTheOutput) {
  VELMathPoint center(9, 9, 9);
  EXPECT_EQ(VELMathBox().GetBoxCenter(center), E_FAIL);
  EXPECT_EQ(center, VELMathPoint(9, 9, 9));
  // The corners would give (1, 2, 3), but the flag decides, so the call fails.
  const VELMathBox corners(VELMathPoint(0, 0, 0), VELMathPoint(2, 4, 6), false);
  EXPECT_EQ(corners.GetBoxCenter(center), E_FAIL);
  EXPECT_EQ(center, VELMathPoint(9, 9, 9));
  // Corners passed in reverse order do not make the box empty, and the center is the same.
  EXPECT_EQ(VELMathBox(VELMathPoint(2, 4, 6), VELMathPoint(0, 0, 0)).GetBoxCenter(center), S_OK);
  EXPECT_EQ(center, VELMathPoint(1, 2, 3));

  VELMathPoint2D center2D(9, 9);
  EXPECT_EQ(VELMathBox2D().GetBoxCenter(center2D), E_FAIL);
  EXPECT_EQ(center2D, VELMathPoint2D(9, 9));
  EXPECT_EQ(VELMathBox2D(0, 0, 4, 2).GetBoxCenter(center2D), S_OK);
  EXPECT_EQ(center2D, VELMathPoint2D(2, 1));
}

// Inflate is a margin per side; an empty box stays empty; shrinking past itself empties it.
TEST(MathBox, InflateIsAMarginPerSide) {
  struct Case { double margin; bool empty; double lowX, highX; };
  // The box is 2 wide in x. A margin of -1.0 brings both sides to x = 1, a flat box that is still
  // not empty; -1.5 would put the low side at 1.5 and the high side at 0.5, so the box becomes
  // empty. The last two numbers of that row are not read.
  const Case cases[] = {{1.0, false, -1.0, 3.0}, {0.0, false, 0.0, 2.0}, {-0.5, false, 0.5, 1.5},
                        {-1.0, false, 1.0, 1.0}, {-1.5, true, 0.0, 0.0}};
  for (const Case& c : cases) {
    VELMathBox box(VELMathPoint(0, 0, 0), VELMathPoint(2, 10, 10));
    VELMathBox2D box2D(0, 0, 2, 10);
    box.Inflate(c.margin);
    box2D.Inflate(c.margin);
    EXPECT_EQ(box.IsEmpty(), c.empty) << c.margin;
    EXPECT_EQ(box2D.IsEmpty(), c.empty) << c.margin;
    if (!c.empty) {
      EXPECT_EQ(box.GetLow().x, c.lowX);
      EXPECT_EQ(box.GetHigh().x, c.highX);
      EXPECT_EQ(box.GetLow().z, -c.margin);
      EXPECT_EQ(box2D.GetLow().x, c.lowX);
      EXPECT_EQ(box2D.GetHigh().y, 10 + c.margin);
    }
  }
  VELMathBox empty;
  empty.Inflate(5.0);
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(MathBox, EmptyOperandsOfUnionAndTests) {
  VELMathBox box(VELMathPoint(0, 0, 0), VELMathPoint(1, 1, 1));
  const VELMathBox before = box;
  // The empty box is neutral on either side of a union: as the argument it changes nothing, and as
  // the target it becomes the other box.
  box.SetToUnion(VELMathBox());
  EXPECT_EQ(box, before);
  VELMathBox grown;
  grown.SetToUnion(box);
  EXPECT_EQ(grown, box);
  EXPECT_FALSE(VELMathBox().IsIntersecting(box, 100.0));
  EXPECT_FALSE(VELMathBox().IsInside(VELMathPoint(), 100.0));
  // Touching counts; a gap within the tolerance counts.
  EXPECT_TRUE(box.IsIntersecting(VELMathBox(VELMathPoint(1, 0, 0), VELMathPoint(2, 1, 1))));
  // The gap in x runs from 1 to 1.5. It separates the boxes without a tolerance, and a tolerance
  // of exactly 0.5 closes it, so the limit is inclusive.
  EXPECT_FALSE(box.IsIntersecting(VELMathBox(VELMathPoint(1.5, 0, 0), VELMathPoint(2, 1, 1))));
  EXPECT_TRUE(box.IsIntersecting(VELMathBox(VELMathPoint(1.5, 0, 0), VELMathPoint(2, 1, 1)), 0.5));
  // These squares share just the corner (1, 1), which is enough to count as touching.
  EXPECT_TRUE(VELMathBox2D(0, 0, 1, 1).IsIntersecting(VELMathBox2D(1, 1, 2, 2)));
  EXPECT_FALSE(VELMathBox2D().IsIntersecting(VELMathBox2D(0, 0, 1, 1), 10.0));
}
