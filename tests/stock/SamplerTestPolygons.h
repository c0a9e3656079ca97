#pragma once
// 2D polygons for the sampler tests: squares and a square with a square hole.
#include <memory>
#include <vector>

#include "VELTORSPowderBedExtrudedPolygonSampler.h"
#include "polygon2d/VELPolyPolygon2D.h"

namespace vel::samplertests {

inline VELPolyLoop2D* AddLoop(VELPolyPolygon2D& ioPolygon, const std::vector<VELMathPoint2D>& iPoints) {
  std::vector<VELPolyVertex2D*> vertices;
  for (const VELMathPoint2D& p : iPoints) {
    VELPolyVertex2D* v = nullptr;
    ioPolygon.AddVertex(p, v);
    vertices.push_back(v);
  }
  VELPolyLoop2D* loop = nullptr;
  ioPolygon.AddLoop(vertices, loop);
  return loop;
}

/// The square [x0, x0 + side] x [y0, y0 + side], counter-clockwise, one face.
inline std::unique_ptr<VELPolyPolygon2D> Square(double x0, double y0, double side) {
  auto polygon = std::make_unique<VELPolyPolygon2D>();
  VELPolyFace2D* face = nullptr;
  polygon->AddFace(AddLoop(*polygon, {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}}), face);
  polygon->SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  return polygon;
}

/// The square [0, 8]^2 with the hole [2, 6]^2 (inner loop clockwise).
inline std::unique_ptr<VELPolyPolygon2D> SquareWithHole() {
  auto polygon = std::make_unique<VELPolyPolygon2D>();
  VELPolyFace2D* face = nullptr;
  polygon->AddFace(AddLoop(*polygon, {{0, 0}, {8, 0}, {8, 8}, {0, 8}}), face);
  polygon->FaceAddLoop(face, AddLoop(*polygon, {{2, 2}, {2, 6}, {6, 6}, {6, 2}}));
  polygon->SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  return polygon;
}

using ExtrudedPolygon = VELTORSPowderBedLayerAbstractMesherPriv::Input::ExtrudedPolygon;

inline ExtrudedPolygon Slab(const VELPolyPolygon2D* iPolygon, double iZLow, double iZHigh, bool iBottom, bool iTop, bool iWall) {
  ExtrudedPolygon input;
  input.WallPolygon = input.BottomPolygon = input.TopPolygon1 = iPolygon;
  input.ZLow = iZLow;
  input.ZHigh = iZHigh;
  input.SampleBottom = iBottom;
  input.SampleTop = iTop;
  input.SampleWall = iWall;
  return input;
}

}  // namespace vel::samplertests
