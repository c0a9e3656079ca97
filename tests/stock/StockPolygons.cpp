/*
 * Turns nested lists of points into polygons for tests: the square and ring builders only arrange
 * corner loops, and PolygonFrom inserts them.
 */
#include "StockPolygons.h"

#include <algorithm>

namespace vel::stocktest {

std::unique_ptr<VELPolyPolygon2D> PolygonFrom(const std::vector<Face>& iFaces) {
  auto polygon = std::make_unique<VELPolyPolygon2D>();
  for (const Face& face : iFaces) {
    // Declared outside the loop over l because loop 0 fills it and each later loop is attached to
    // it as a hole; a face without loops adds nothing.
    VELPolyFace2D* made = nullptr;
    for (std::size_t l = 0; l < face.size(); ++l) {
      std::vector<VELPolyVertex2D*> vertices;
      for (const VELMathPoint2D& p : face[l]) {
        VELPolyVertex2D* v = nullptr;
        polygon->AddVertex(p, v);
        vertices.push_back(v);
      }
      if (l == 0) {
        polygon->AddFace(vertices, made);
      } else {
        VELPolyLoop2D* loop = nullptr;
        polygon->AddLoop(vertices, loop);
        polygon->FaceAddLoop(made, loop);
      }
    }
  }
  polygon->SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  return polygon;
}

Loop Square(double iX, double iY, double iSide) {
  // For corner (1, 2) and side 3: (1, 2), (4, 2), (4, 5), (1, 5).
  return {{iX, iY}, {iX + iSide, iY}, {iX + iSide, iY + iSide}, {iX, iY + iSide}};
}

Loop Reversed(Loop iLoop) {
  std::reverse(iLoop.begin(), iLoop.end());
  return iLoop;
}

std::unique_ptr<VELPolyPolygon2D> SquarePolygon(double iX, double iY, double iSide) {
  return PolygonFrom({{Square(iX, iY, iSide)}});
}

std::unique_ptr<VELPolyPolygon2D> RingPolygon(double iX, double iY, double iSide, double iHoleX, double iHoleY,
                                              double iHoleSide) {
  // Both loops go into one face, outer first, so the second becomes its hole; reversing makes it
  // clockwise for a positive side.
  return PolygonFrom({{Square(iX, iY, iSide), Reversed(Square(iHoleX, iHoleY, iHoleSide))}});
}

double FilledArea(const VELPolyPolygon2D& iPolygon) { return Poly::GetArea(iPolygon); }

}  // namespace vel::stocktest
