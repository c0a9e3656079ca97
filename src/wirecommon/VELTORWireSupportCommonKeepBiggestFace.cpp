/*
 * Reduces a polygon to its face of largest area, then drops the very small loops of that face. The
 * loops and vertices of the winning face are gathered first as keep sets, and whatever is not in
 * them is removed from the polygon: vertices, then loops, then the other faces. The small loops go
 * last, together with their vertices. A polygon with fewer than two faces is returned untouched,
 * small loops included.
 */
#include "VELTORWireSupportCommonKeepBiggestFace.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "polygon2d/VELPolyPolygonIterators2D.h"

namespace VELTORWireSupportCommon {

void KeepBiggestFace(VELPolyPolygon2D& ioPolygon) {
  if (ioPolygon.GetNbFaces(1) < 2) return;
  VELPolyFace2D* kept = nullptr;
  double keptArea = -1.0;
  VELPolyFaceIter2D faces(ioPolygon, 1);
  for (VELPolyFace2D* face = faces.Current(); face; face = faces.Next()) {
    const double area = Poly::GetArea(*face);
    // The strict comparison keeps the first of equal faces: areas 4, 9, 9 keep the second face.
    // Starting from -1 lets a face of area 0 be chosen too.
    if (area > keptArea) {
      keptArea = area;
      kept = face;
    }
  }
  std::unordered_set<const VELPolyLoop2D*> keptLoops;
  std::unordered_set<const VELPolyVertex2D*> keptVertices;
  VELPolyFaceLoopIter2D loops(kept);
  for (VELPolyLoop2D* loop = loops.Current(); loop; loop = loops.Next()) {
    keptLoops.insert(loop);
    VELPolyLoopVertexIter2D vertices(loop);
    for (VELPolyVertex2D* v = vertices.Current(); v; v = vertices.Next()) keptVertices.insert(v);
  }
  // Collect before removing: every removal edits the lists being walked.
  std::vector<VELPolyVertex2D*> vertices;
  VELPolyVertexIter2D allVertices(ioPolygon);
  for (VELPolyVertex2D* v = allVertices.Current(); v; v = allVertices.Next())
    if (!keptVertices.count(v)) vertices.push_back(v);
  for (VELPolyVertex2D* v : vertices) ioPolygon.RemoveVertex(v);
  std::vector<VELPolyLoop2D*> otherLoops;
  VELPolyLoopIter2D allLoops(ioPolygon);
  for (VELPolyLoop2D* loop = allLoops.Current(); loop; loop = allLoops.Next())
    if (!keptLoops.count(loop)) otherLoops.push_back(loop);
  for (VELPolyLoop2D* loop : otherLoops) ioPolygon.RemoveLoop(loop);
  std::vector<VELPolyFace2D*> otherFaces;
  VELPolyFaceIter2D allFaces(ioPolygon, 0);
  for (VELPolyFace2D* face = allFaces.Current(); face; face = allFaces.Next())
    if (face != kept) otherFaces.push_back(face);
  for (VELPolyFace2D* face : otherFaces) ioPolygon.RemoveFace(face);

  std::vector<VELPolyLoop2D*> tinyLoops;
  VELPolyFaceLoopIter2D keptFaceLoops(kept);
  for (VELPolyLoop2D* loop = keptFaceLoops.Current(); loop; loop = keptFaceLoops.Next()) {
    VELMathBox2D box;
    // A loop whose box cannot be computed or is empty is left in place.
    if (Poly::ComputeBoundingBox(loop, box) != S_OK || box.IsEmpty()) continue;
    const VELMathVector2D size = box.GetSize();
    // Both sides must be below the limit, so a long thin loop stays.
    if (std::max(size.x, size.y) < kTinyLoopSize) tinyLoops.push_back(loop);
  }
  for (VELPolyLoop2D* loop : tinyLoops) {
    // Indices, not pointers: a vertex the loop visits twice is removed once.
    std::vector<Poly::Index> loopVertices;
    std::unordered_set<Poly::Index> seen;
    VELPolyLoopVertexIter2D walk(loop);
    for (VELPolyVertex2D* v = walk.Current(); v; v = walk.Next())
      if (seen.insert(v->GetIndex()).second) loopVertices.push_back(v->GetIndex());
    ioPolygon.RemoveLoop(loop);
    // The vertices are looked up again by index after the loop is gone, and an index that no
    // longer gives a vertex is skipped.
    for (Poly::Index index : loopVertices)
      if (VELPolyVertex2D* v = ioPolygon.GetVertex(index)) ioPolygon.RemoveVertex(v);
  }
}

}  // namespace VELTORWireSupportCommon
