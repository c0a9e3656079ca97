#pragma once
/// The two sides of a ribbon made by Polygon2D3DOper::DoRubban, and the chains of ribbon vertices
/// along one side: shared by the shrink tools and the flat extrapolator.
#include <map>
#include <set>
#include <vector>

#include "Polygon2D3DOper.h"
#include "polygon2d/VELPolyPolygon2D.h"

namespace VELTORWireSupportCommon {

/// First side: the values (iUseValues) or the keys of iFirst; second side: the same of iSecond.
Polygon2D3DOper::RubbanSides_st MakeRubbanSides(const std::map<int, int>& iFirst, const std::map<int, int>& iSecond,
                                                bool iUseValues);

/// A run of ribbon vertex indices along one side; closed when it is a whole loop.
struct SideChain {
  std::vector<int> _Vertices;
  bool _Closed = false;
};

/// For every face (all faces) and every loop in order: a loop whose vertices all lie on iSide is
/// one closed chain; otherwise the loop is read from a vertex that starts a run on the side (its
/// predecessor is off the side), and every maximal run of side vertices is an open chain. Loops
/// with no vertex on the side give nothing.
std::vector<SideChain> CollectSideChains(const VELPolyPolygon2D& iPolygon, const std::set<int>& iSide);

}  // namespace VELTORWireSupportCommon
