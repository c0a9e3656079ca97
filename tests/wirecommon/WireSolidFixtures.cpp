/*
 * Makes geometry from a few numbers and measures what comes back, so that tests can compare a
 * result with values worked out by hand. Loops are left open: the last point does not repeat the
 * first, and LoopArea joins the two by wrapping its index. Facing is carried only by the order of
 * a triangle's corners, counter-clockwise when seen from the side it faces. Sheet and Box give
 * meshes, BodyOf makes them the faces of a body that is not solid yet, and DescribeSolidDefect
 * turns such a body down until it is typed solid.
 */
#include "WireSolidFixtures.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "fixtures/MeshChecks.h"
#include "fixtures/MeshFixtures.h"
#include "meshops/VELPolyBodyGeoChecker.h"

namespace vel::wirefixtures {

Loop SquareLoop(double iHalfSide, double iZ, bool iClockwise, int iPointsPerSide) {
  const double h = iHalfSide;
  const VELMathPoint corners[4] = {{-h, -h, iZ}, {h, -h, iZ}, {h, h, iZ}, {-h, h, iZ}};
  Loop loop;
  for (int side = 0; side < 4; ++side) {
    const VELMathPoint& a = corners[side];
    const VELMathPoint& b = corners[(side + 1) % 4];
    // The end corner b is left to the next side, which emits it at k = 0. With h = 1 and 2 points
    // per side the loop starts (-1, -1), (0, -1), (1, -1), (1, 0) and has 8 points.
    for (int k = 0; k < iPointsPerSide; ++k) {
      const double t = static_cast<double>(k) / iPointsPerSide;
      loop.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), iZ});
    }
  }
  if (iClockwise) std::reverse(loop.begin(), loop.end());
  return loop;
}

Loop OnPlane(Loop iLoop, double iZ0, double iSlope) {
  for (VELMathPoint& p : iLoop) p.z = iZ0 + iSlope * p.x;
  return iLoop;
}

rpl::SharedPtr<VELPolyMeshImpl> Sheet(double iHalfSide, double iZ0, double iSlope, bool iDown, int iCells) {
  std::vector<VELMathPoint> points;
  std::vector<std::array<int, 3>> triangles;
  // A cell count below 1 is raised to 1, which also keeps the divisions by n below valid.
  const int n = std::max(1, iCells);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const double x = -iHalfSide + 2.0 * iHalfSide * i / n;
      const double y = -iHalfSide + 2.0 * iHalfSide * j / n;
      points.push_back({x, y, iZ0 + iSlope * x});
    }
  // Vertex numbers start at 1 and follow the order in which the points were pushed, row by row:
  // with n = 2, id(0, 1) is 4.
  auto id = [n](int i, int j) { return j * (n + 1) + i + 1; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      std::array<int, 3> t1{id(i, j), id(i + 1, j), id(i + 1, j + 1)};
      std::array<int, 3> t2{id(i, j), id(i + 1, j + 1), id(i, j + 1)};
      // Swapping two corners reverses the winding, so the sheet faces down over the same points.
      if (iDown) {
        std::swap(t1[1], t1[2]);
        std::swap(t2[1], t2[2]);
      }
      triangles.push_back(t1);
      triangles.push_back(t2);
    }
  return vel::fixtures::MeshFrom(points, triangles);
}

rpl::SharedPtr<VELPolyMeshImpl> Box(const VELMathPoint& iLow, const VELMathPoint& iHigh) {
  const double x0 = iLow.x, y0 = iLow.y, z0 = iLow.z, x1 = iHigh.x, y1 = iHigh.y, z1 = iHigh.z;
  // Vertices 1 to 4 go round the bottom and 5 to 8 stand above them in the same order. The normals
  // point outwards only if iLow is below iHigh on each axis; exchanging one coordinate turns the
  // box inside out.
  return vel::fixtures::MeshFrom({{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                  {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
                                 {{1, 3, 2}, {1, 4, 3}, {5, 6, 7}, {5, 7, 8}, {1, 2, 6}, {1, 6, 5},
                                  {2, 3, 7}, {2, 7, 6}, {3, 4, 8}, {3, 8, 7}, {4, 1, 5}, {4, 5, 8}});
}

rpl::SharedPtr<VELPolyBody> BodyOf(const std::vector<rpl::SharedPtr<VELPolyMeshImpl>>& iMeshes) {
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(false);
  for (const rpl::SharedPtr<VELPolyMeshImpl>& mesh : iMeshes) body->MakeFace(*mesh);
  return body;
}

double BodyVolume(const VELPolyBody& iBody) {
  double volume = 0.0;
  for (int f = 0; f < iBody.GetNbFaces(); ++f) volume += vel::fixtures::SignedVolume(*iBody.GetFace(f)->GetSurface());
  return volume;
}

double LoopArea(const Loop& iLoop) {
  double twice = 0.0;
  for (size_t i = 0; i < iLoop.size(); ++i) {
    const VELMathPoint& a = iLoop[i];
    // The modulo supplies the closing edge. For the square with h = 1 each edge adds 2, so twice
    // is 8 and the area 4.
    const VELMathPoint& b = iLoop[(i + 1) % iLoop.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2.0;
}

double SignedSquareDistance(const VELMathPoint& iPoint, double iCx, double iCy, double iHalfSide) {
  // Each value is how far the point lies beyond the side on that axis, negative within it. With
  // half side 2 about the origin, (5, 6) gives 3 and 4, hence 5 from the corner; (1, 0) gives -1
  // and -2, hence -1, the nearest side.
  const double dx = std::abs(iPoint.x - iCx) - iHalfSide, dy = std::abs(iPoint.y - iCy) - iHalfSide;
  if (dx > 0 || dy > 0) return std::hypot(std::max(dx, 0.0), std::max(dy, 0.0));
  return std::max(dx, dy);
}

std::vector<VELMathPoint> SurfaceVertices(const VELIPolySurface& iSurface) {
  std::vector<VELMathPoint> points;
  // Zero both starts the walk and ends it, so it can never be a vertex id.
  for (int v = iSurface.GetNextVertex(0); v != 0; v = iSurface.GetNextVertex(v)) {
    VELMathPoint p;
    iSurface.GetVertexPosition(v, p);
    points.push_back(p);
  }
  return points;
}

double SurfaceArea(const VELIPolySurface& iSurface) {
  double area = 0.0;
  for (int t = iSurface.GetNextTriangle(0); t != 0; t = iSurface.GetNextTriangle(t)) {
    std::array<int, 3> v;
    iSurface.GetTriangle(t, v);
    VELMathPoint a, b, c;
    iSurface.GetVertexPosition(v[0], a);
    iSurface.GetVertexPosition(v[1], b);
    iSurface.GetVertexPosition(v[2], c);
    const VELMathVector u = b - a, w = c - a;
    area += 0.5 * std::sqrt(std::pow(u.y * w.z - u.z * w.y, 2) + std::pow(u.z * w.x - u.x * w.z, 2) +
                            std::pow(u.x * w.y - u.y * w.x, 2));
  }
  return area;
}

std::string DescribeSolidDefect(const VELPolyBody& iBody) {
  if (!Poly::IsSolid(iBody)) return "not typed solid";
  // A face of its own must be closed; faces that close only together are left to the checker.
  if (iBody.GetNbFaces() == 1) {
    const std::string defect = vel::fixtures::DescribeClosedOrientedDefect(*iBody.GetFace(0)->GetSurface());
    if (!defect.empty()) return defect;
  }
  VELPolyBodyGeoChecker checker;
  const HRESULT hr = checker.FullCheck(iBody, 0.0);
  // Comparing with S_OK, not testing for failure, makes a success code such as S_FALSE count as a
  // defect too.
  if (hr != S_OK) return "the geometric checker found " + std::to_string(checker.GetDefects().size()) + " defects";
  return {};
}

}  // namespace vel::wirefixtures
