#pragma once
/// Faces that enclose no area because their loop walks a polyline out and back (a curve closed by
/// walking back over its own points): how to recognise them, how to merge their doubled bars, and
/// the band an outward offset gives around them.
///
/// A polygon overlay reads faces even-odd, so such a face has no cell and would vanish; the
/// polygons with heights keep it instead as a loop that uses each of its bars once in each
/// direction, and offset it as the polyline it stands for.
#include <map>
#include <vector>

#include "math/VELMathPoint2D.h"
#include "polygon2d/VELPolyPolygon2D.h"

namespace VELTORWireSupportCommon {

/// True when the closed point list (read cyclically, consecutive equal points skipped) walks every
/// segment as often in one direction as in the other, comparing positions exactly, and holds at
/// least one segment: the loop then encloses no area whatever its shape.
bool IsWalkedBackLoop(const std::vector<VELMathPoint2D>& iPoints);

/// True when the face is not a hole, has loops, and each bar of its loops is used by them exactly
/// as many times forward as reversed (topology only: no coordinate is compared).
bool IsWalkedBackFace(const VELPolyFace2D& iFace);

/// Merges, in the face's loops, every vertex into the first vertex met at the same exact position;
/// the bars that become parallel are merged by the polygon, so each bar of a walked-back loop ends
/// used once forward and once reversed. Observers of the polygon hear the merges.
void MergeRepeatedVertices(VELPolyPolygon2D& ioPolygon, VELPolyFace2D& ioFace);

/// The walked-back faces (not holes) of the polygon, in face order.
std::vector<VELPolyFace2D*> CollectWalkedBackFaces(const VELPolyPolygon2D& iPolygon);

/// Where a band vertex comes from: the bar of the polyline nearest to it and the parameter of its
/// projection on that bar (0 at the bar's start, 1 at its end).
struct BandVertexOrigin {
  VELPolyVertex2D* m_Start = nullptr;
  VELPolyVertex2D* m_End = nullptr;
  double m_Parameter = 0.0;
};

/// Builds into ioResult the region within iDistance (> 0) of the bars of the given faces (round
/// ends and joins, arcs drawn as chords within iSag of the true arc), one face per connected
/// region with its holes, and gives each new vertex's origin (indexed by the result vertex index).
/// Returns S_OK (also for no bar), or the failing code of the sweep with one error line.
HRESULT BuildBandAroundFaces(const std::vector<VELPolyFace2D*>& iFaces, double iDistance, double iSag,
                             VELPolyPolygon2D& ioResult, std::map<int, BandVertexOrigin>& oOrigins);

}  // namespace VELTORWireSupportCommon
