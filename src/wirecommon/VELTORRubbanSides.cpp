/*
 * Turns pairs of matched vertex indices into the two sides of a band, and finds where such a side
 * runs along the loops of a polygon. A side is a plain collection of indices without order; the
 * order is recovered by walking each loop and gathering neighbouring vertices that belong to the
 * side.
 */
#include "VELTORRubbanSides.h"

#include "polygon2d/VELPolyPolygonIterators2D.h"

namespace VELTORWireSupportCommon {

// With iFirst holding 3 to 10 and 4 to 11, the first side gets 3 and 4, or 10 and 11 when
// iUseValues is set.
Polygon2D3DOper::RubbanSides_st MakeRubbanSides(const std::map<int, int>& iFirst, const std::map<int, int>& iSecond,
                                                bool iUseValues) {
  Polygon2D3DOper::RubbanSides_st sides;
  for (const auto& [key, value] : iFirst) sides._First.insert(iUseValues ? value : key);
  for (const auto& [key, value] : iSecond) sides._Second.insert(iUseValues ? value : key);
  return sides;
}

std::vector<SideChain> CollectSideChains(const VELPolyPolygon2D& iPolygon, const std::set<int>& iSide) {
  std::vector<SideChain> chains;
  VELPolyFaceIter2D faces;
  for (VELPolyFace2D* face = FaceIter2DBegin(faces, 0, iPolygon); face; face = faces.Next()) {
    VELPolyFaceLoopIter2D loops(face);
    for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
      std::vector<int> indices;
      VELPolyLoopVertexIter2D vertices(loop);
      for (VELPolyVertex2D* v = vertices.Current(); v; v = vertices.Next())
        indices.push_back(static_cast<int>(v->GetIndex()));
      const size_t n = indices.size();
      std::vector<bool> onSide(n);
      size_t count = 0;
      for (size_t i = 0; i < n; ++i) count += (onSide[i] = iSide.count(indices[i]) > 0) ? 1 : 0;
      if (count == 0) continue;
      // A loop that lies wholly on the side has no start of a run, so the search below would never
      // end; it is stored whole and flagged true instead.
      if (count == n) {
        chains.push_back({indices, true});
        continue;
      }
      // Start where a run begins, so that no run is cut in two by the loop's own start.
      size_t start = 0;
      while (!(onSide[start] && !onSide[(start + n - 1) % n])) ++start;
      SideChain* current = nullptr;
      for (size_t step = 0; step < n; ++step) {
        const size_t i = (start + step) % n;
        if (!onSide[i]) {
          current = nullptr;
          continue;
        }
        // The pointer is used only until its run ends, and chains grows only when a new run
        // begins, so a reallocation leaves no old pointer in use.
        if (!current) current = &chains.emplace_back();
        current->_Vertices.push_back(indices[i]);
      }
    }
  }
  return chains;
}

}  // namespace VELTORWireSupportCommon
