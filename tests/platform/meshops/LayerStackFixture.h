// A closed mesh shaped like a melted stack of layers, as the stock exports it: every layer is a
// prism over its own outline (vertical wall strips of one layer's height), and the caps between
// consecutive layers are the flat rings between their outlines. Shared by the decimation tests
// and the decimation benchmark (header-only, so the benchmark needs no test library).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "mesh/VELPolyMeshImpl.h"

namespace vel::fixtures {

/// iLayers layers of height iLayerHeight, layer l spanning [l h, (l + 1) h] over the outline of
/// iSides points at angles a = 2 pi k / iSides and radii (1 + 0.1 sin(5 a)) s(l), where the
/// scale s(l) = 1 - 0.4 floor(l / iLayersPerStep) / floor(iLayers / iLayersPerStep) steps down
/// every iLayersPerStep layers: the walls of the layers of one step stand over the same outline
/// (a vertex row at every layer height, as the stock builds them), and at each step a flat ring
/// joins the wider outline below to the narrower one above. Bottom and top caps are fans about
/// the axis; all triangles face outward.
inline rpl::SharedPtr<VELPolyMeshImpl> LayerStack(int iSides, int iLayers, double iLayerHeight = 0.05,
                                                  int iLayersPerStep = 4) {
  std::vector<VELMathPoint> points;
  std::vector<std::array<int, 3>> faces;
  const int nbSteps = std::max(1, iLayers / iLayersPerStep);
  auto scale = [&](int l) { return 1.0 - 0.4 * (l / iLayersPerStep) / nbSteps; };
  auto addRow = [&](int l, int j) {
    const int first = static_cast<int>(points.size());
    for (int k = 0; k < iSides; ++k) {
      const double a = 2 * M_PI * k / iSides, r = (1.0 + 0.1 * std::sin(5 * a)) * scale(l);
      points.emplace_back(r * std::cos(a), r * std::sin(a), j * iLayerHeight);
    }
    return first;
  };
  auto at = [&](int row, int k) { return row + (k % iSides); };
  // The wall of each layer between the row at its bottom and the row at its top.
  int below = addRow(0, 0);
  const int firstRow = below;
  for (int l = 0; l < iLayers; ++l) {
    const int above = addRow(l, l + 1);
    for (int k = 0; k < iSides; ++k) {
      faces.push_back({at(below, k), at(below, k + 1), at(above, k + 1)});
      faces.push_back({at(below, k), at(above, k + 1), at(above, k)});
    }
    below = above;
    if (l + 1 < iLayers && scale(l + 1) != scale(l)) {
      // A step: the ring from this outline (outer) in to the next one, facing up.
      const int inner = addRow(l + 1, l + 1);
      for (int k = 0; k < iSides; ++k) {
        faces.push_back({at(above, k), at(above, k + 1), at(inner, k + 1)});
        faces.push_back({at(above, k), at(inner, k + 1), at(inner, k)});
      }
      below = inner;
    }
  }
  const int bottom = static_cast<int>(points.size()), top = bottom + 1;
  points.emplace_back(0, 0, 0);
  points.emplace_back(0, 0, iLayers * iLayerHeight);
  for (int k = 0; k < iSides; ++k) {
    faces.push_back({bottom, at(firstRow, k + 1), at(firstRow, k)});
    faces.push_back({top, at(below, k), at(below, k + 1)});
  }
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  int id = 0;
  for (const VELMathPoint& p : points) mesh->AddVertex(p, id);
  for (const auto& f : faces) mesh->AddTriangle(f[0] + 1, f[1] + 1, f[2] + 1, id);
  return mesh;
}

}  // namespace vel::fixtures
