#pragma once
/// Internal engine of the polygon and wire offsets, on plain data: Clipper's offset on a 1 nm
/// grid, then the recovery of which input vertex each result vertex comes from. Kept apart from
/// the polygon model so that only its translation unit pulls in Clipper.
#include <vector>

#include "math/VELMathPoint2D.h"

namespace vel::offset2d {

/// Coordinates are scaled by this for Clipper: 1 nm on millimetre coordinates.
constexpr double kClipperScale = 1e6;
/// Largest coordinate accepted (mm): its scaled value stays well inside Clipper's range.
constexpr double kMaxCoordinate = 1e9;

struct InputLoop2D {
  std::vector<VELMathPoint2D> m_Points;
  std::vector<int> m_Ids;  ///< one caller id per point (>= 0)
};
/// A face: its loops read even-odd.
using InputFace2D = std::vector<InputLoop2D>;

enum OffsetJoin2D : int {
  eRoundJoin = 0,  ///< convex corners rounded: chords within m_ArcTolerance of the true arc
  eMiterJoin = 1,  ///< convex corners mitred; a miter longer than m_MiterLimit * |d| is squared off
  eSquareJoin = 2, ///< convex corners squared off at |d| from their vertex
};

struct OffsetSettings2D {
  OffsetJoin2D m_Join = eRoundJoin;
  double m_ArcTolerance = 0.1;  ///< same unit as the coordinates, > 0
  double m_MiterLimit = 2.0;    ///< >= 1
  double m_CleanDistance = 0.0; ///< result vertices within this distance of a neighbour are dropped
};

/// Where a result vertex comes from.
struct ResultVertex2D {
  VELMathPoint2D m_Position;
  int m_Origin = -1;            ///< the input id it is an offset of (on its arc, at the end of a
                                ///< flank, the mitre or concave corner of its two bars, or an end
                                ///< of its square); -1 when none
  int m_BarStart = -1;          ///< with m_Origin -1: the input bar (start id, end id) on whose
  int m_BarEnd = -1;            ///< offset flank it lies, when one is found; -1 otherwise
  double m_BarParameter = 0.0;  ///< its projection on that bar, from start (0) to end (1)
};

/// An outer loop (counter-clockwise) and hole loops (clockwise).
using ResultFace2D = std::vector<std::vector<ResultVertex2D>>;

enum OffsetResult2D : int {
  eOffsetOk = 0,
  eOffsetBadSettings = 1,       ///< distance, tolerance or limit not finite or out of range
  eOffsetCoordinateRange = 2,   ///< a coordinate is not finite or beyond kMaxCoordinate
  eOffsetInternal = 3,          ///< Clipper threw
};

/// Offsets the union of the faces (each read even-odd) by iDistance (> 0 outwards, < 0
/// inwards). Faces are ordered by their lowest vertex, loops of a face likewise after the
/// outer one; every loop starts at its lowest vertex, so the result does not depend on the
/// order Clipper builds it in. A region that vanishes gives no face.
int OffsetFaces(const std::vector<InputFace2D>& iFaces, double iDistance, const OffsetSettings2D& iSettings,
                std::vector<ResultFace2D>& oFaces);

/// The region within iDistance (> 0) of open chains: round ends and round joins, as faces.
int SweepChains(const std::vector<InputLoop2D>& iChains, double iDistance, double iArcTolerance,
                std::vector<ResultFace2D>& oFaces);

/// The one-sided offset of an open chain: the part of the boundary of the chain's band (the
/// points within |iDistance| of it, with butt ends and round joins drawn within iArcTolerance)
/// that runs beside the chain on its left (iDistance > 0) or on its right (iDistance < 0), from
/// the offset of the chain's first point to the offset of its last, in the chain's direction.
/// Concave corners are cut where the offsets of their bars meet, and loops that the offset of a
/// tight turn would make are cut away with the band's union. iDistance 0 gives the chain's own
/// points. oChain is empty when the chain has no bar of non-zero length, and when the side lies
/// inside the band (the boundary walk from the first offset point to the last would go round an
/// end of the band: a turn tighter than 2 |iDistance| on that side).
int OffsetChainOneSide(const InputLoop2D& iChain, double iDistance, double iArcTolerance,
                       std::vector<VELMathPoint2D>& oChain);

}  // namespace vel::offset2d
