#include <gtest/gtest.h>

#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"

TEST(PolygonModel, SquareFaceHasFourVerticesBarsAndUnitArea) {
  VELPolyPolygon2D polygon;
  std::vector<VELPolyVertex2D*> vertices;
  for (const VELMathPoint2D& p : {VELMathPoint2D(0, 0), VELMathPoint2D(1, 0), VELMathPoint2D(1, 1), VELMathPoint2D(0, 1)}) {
    VELPolyVertex2D* v = nullptr;
    ASSERT_EQ(polygon.AddVertex(p, v), S_OK);
    vertices.push_back(v);
  }
  VELPolyFace2D* face = nullptr;
  ASSERT_EQ(polygon.AddFace(vertices, face), S_OK);
  EXPECT_EQ(polygon.GetNbBars(), 4);
  EXPECT_DOUBLE_EQ(Poly::GetArea(polygon), 1.0);
}
