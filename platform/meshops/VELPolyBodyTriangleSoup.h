#pragma once
/// The triangles of a body as one indexed soup, and the weld of points within a tolerance: the
/// shared ground of the body checks, the sliver remover, the healer, the join-decimate builder
/// and the volumes convertor (internal to the platform).
///
/// Soup. Every live triangle of every face, face after face in the body's order and in ascending
/// triangle id within a face. Vertices are identified by position: two mesh vertices (of one face
/// or of two faces) at exactly the same coordinates (== on x, y and z, so 0.0 and -0.0 are one)
/// are one soup vertex, numbered from 0 in order of first use. Isolated mesh vertices take no
/// part. Triangles are kept as they are (degenerate ones included).
///
/// Weld. Points closer than the tolerance (Euclidean distance <= tolerance) are joined, and
/// joining is transitive (a chain of close points becomes one cluster, however long). Every
/// point's representative is the smallest index of its cluster, so the result does not depend on
/// hash or thread order. Tolerance 0 joins exactly coincident points only. Exactly coincident
/// points are joined first through a hash of their coordinates; the distinct positions are then
/// hashed into a grid of cells four tolerances wide, each point comparing itself with the points
/// of the cells its tolerance box touches, and joined by union-find: O(n) expected time and
/// memory for n points. Distances are compared in double precision (|p - q|^2 <= t^2).
///
/// Thread-safety: free functions without state; inputs are read only.
#include <array>
#include <vector>

#include "body/VELPolyBody.h"
#include "math/VELMathPoint.h"
#include "system/VELKIBErrorTypes.h"

namespace vel::meshops {

struct TriangleSoup {
  std::vector<VELMathPoint> m_Positions;          ///< soup vertex -> position
  std::vector<std::array<int, 3>> m_Triangles;    ///< soup vertex indices, in the mesh's order
  std::vector<int> m_FaceOfTriangle;              ///< body face index of each triangle
  std::vector<int> m_IdOfTriangle;                ///< triangle id in its face's mesh
  /// Per face, the soup vertex of each mesh vertex id (-1 for ids without triangles).
  std::vector<std::vector<int>> m_VertexOfFaceVertex;
};

/// The soup of a body (see above). S_OK; E_INVALIDARG when a coordinate is not finite.
HRESULT BuildTriangleSoup(const VELPolyBody& iBody, TriangleSoup& oSoup);

/// The representative of every point (see above) in oRepresentative. S_OK; E_INVALIDARG for a
/// negative or non-finite tolerance, a non-finite coordinate, or coordinates that leave the
/// grid's range (|coordinate| / tolerance above 2^60).
HRESULT WeldPoints(const std::vector<VELMathPoint>& iPoints, double iTolerance, std::vector<int>& oRepresentative);

/// True when the three points are collinear (or two coincide), decided exactly.
bool IsExactlyDegenerate(const VELMathPoint& iA, const VELMathPoint& iB, const VELMathPoint& iC);

}  // namespace vel::meshops
