#pragma once
/// Offset of the faces of a VELPolyPolygon2D: the region within |distance| of the polygon's fill
/// (distance > 0, outwards) or the part of the fill farther than |distance| from its boundary
/// (distance < 0, inwards), as a new polygon.
///
/// What is offset: the faces that are not hole faces, each read even-odd (its loops bound the
/// region inside an odd number of them, whatever their orientation), united. Wires, isolated
/// vertices and hole faces are not read. The input polygon is only read.
///
/// Behaviour (how convex corners of the offset are made):
/// - VELPolyRoundedOffsetBehavior2D(sag): arcs of radius |distance| about the corner's vertex,
///   drawn as chords whose distance to the true arc is at most the sag (> 0, same unit as the
///   coordinates). `Run(distance, sag, result)` is the same as a run with this behaviour.
/// - VELPolySharpOffsetBehavior2D(tolerance, flag): corners mitred (the two offset bars meet);
///   a mitre longer than kSharpMiterLimit x |distance| from its vertex is squared off there.
///   With a flag other than 0 every convex corner is squared off at |distance| from its vertex
///   instead. Result vertices nearer than the tolerance (>= 0) to their loop neighbours, or
///   nearly on the line through them, are dropped: a face whose offset is thinner than about the
///   tolerance loses its vertices and vanishes.
/// Concave corners are always sharp (the offset bars are cut where they meet).
///
/// Units/frame: the polygon's coordinates and unit (mm for the library). Coordinates are put on
/// a 1 nm grid (vel::offset2d::kClipperScale) for the computation and come back from it: a
/// result vertex is within 0.5 nm of its exact position per coordinate, and an inward offset may
/// keep a sliver narrower than a few nm. |coordinates| and |distance| must not exceed 1e9.
///
/// Result polygon (new, owned by the caller, who deletes it): one face per connected region
/// (outer loop, then its holes as inner loops), no hole faces, no wires, layer 0. Its
/// orientation label is the input's; with label 2 outer loops run clockwise and inner loops
/// counter-clockwise, otherwise (labels 0 and 1) outer loops run counter-clockwise and inner
/// loops clockwise. Faces come in the order of their lowest vertex (smallest x, then y), inner
/// loops likewise, and each loop starts at its lowest vertex (for label 2 it then runs the
/// other way), so the result does not depend on the input's cell order beyond its geometry.
/// An offset that leaves nothing (a strip thinner than 2 |distance| offset inwards, an empty
/// input) is a success with an empty polygon: never a null result on success.
///
/// Provenance: a result vertex comes from an input vertex when it is an offset of it (on the
/// arc or at the mitre or square of its corner, or at the end of one of its bars' offsets);
/// otherwise, where the union of the offset made it, it lies on the offset of an input bar.
/// GetOriginVertex answers the first; the observer hears both (below).
///
/// Observer (VELPolyOffsetObserver2D, optional, not owned): registered on the result polygon
/// for the whole build, then unregistered, so it hears every edit of the build as a
/// VELPolyPolygonObserver2D, plus the offset callbacks. The build, in order:
/// 1. face by face, loop by loop: the loop's vertices (ReactToAddVertex), then the loop and face
///    (ReactToAddBar per bar, ReactToAddLoop, ReactToAddFace / ReactToFaceAddLoop);
/// 2. for the loop just made, each maximal run of consecutive result vertices coming from one
///    input vertex: one vertex: ReactToOffsetVertexToVertex; two: ReactToOffsetVertexToBar with
///    the result bar joining them; three or more: ReactToOffsetVertexToVertices with the run
///    in loop order. Then each result bar whose two ends come from the two ends of one input
///    bar: ReactToOffsetBar;
/// 3. for each result vertex v of the loop that lies on the offset of an input bar s -> e: two
///    vertices S' and E' are added at the offsets of s and e on that bar's offset line
///    (ReactToOffsetVertexToVertex(s, S'), (e, E')), a free bar S' -> E' is added and split at
///    v (PrepareToSplitBar(bar, v), ReactToSplitBar), then S' and E' are removed with their
///    bars (PrepareToRemoveVertex, PrepareToRemoveBar). An observer that carries values along
///    the input bars (heights, say) interpolates them at the split as along the input bar, and
///    forgets S' and E' when they are removed. Their indices are not reused.
///
/// Results of Run: S_OK (0) with a new polygon; on failure a negative code and a null result,
/// with one error line: E_INVALIDARG (distance or sag not finite, sag not > 0, |distance| above
/// 1e9, a tolerance below 0), E_FAIL (a coordinate not finite or out of range; the computation
/// threw; or the failure seam "VELPolyOffsetOper2D::Run" is armed), E_OUTOFMEMORY.
/// Getters after a failure: GetOriginVertex answers null.
///
/// Thread-safety: one operator per thread; many operators may read one polygon at once while
/// nobody edits it. Cost: Clipper's offset, O(n log n) for n input vertices, then the provenance
/// search in hash grids of cell |distance| (input vertices, their corner points, and the input
/// bars' offset bands): about 1 to 3 times Clipper's own time (bench/offset2d).
#include <vector>

#include "math/VELTolerance.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonObserver2D.h"
#include "stream/VELSoftwareConfiguration.h"

/// Mitres longer than this many |distance| from their vertex are squared off.
constexpr double kSharpMiterLimit = 2.0;

/// How convex corners of an offset are made (see VELPolyOffsetOper2D.h).
class VELPolyOffsetBehavior2D {
public:
  virtual ~VELPolyOffsetBehavior2D() = default;
  /// True for round corners (arcs drawn within GetSag), false for sharp ones.
  bool IsRounded() const { return m_IsRounded; }
  /// Distance from the chords of a round corner to the true arc (rounded behaviour).
  double GetSag() const { return m_Sag; }
  /// Result vertices nearer than this to their neighbours are dropped (sharp behaviour; 0: none).
  double GetTolerance() const { return m_Tolerance; }
  /// Sharp behaviour: 0 mitres corners (squared beyond kSharpMiterLimit), other values square them.
  int GetFlag() const { return m_Flag; }

protected:
  VELPolyOffsetBehavior2D(bool iIsRounded, double iSag, double iTolerance, int iFlag)
      : m_IsRounded(iIsRounded), m_Sag(iSag), m_Tolerance(iTolerance), m_Flag(iFlag) {}

private:
  bool m_IsRounded;
  double m_Sag;
  double m_Tolerance;
  int m_Flag;
};

class VELPolyRoundedOffsetBehavior2D final : public VELPolyOffsetBehavior2D {
public:
  /// iSag > 0: the largest distance from a chord of a round corner to its arc.
  explicit VELPolyRoundedOffsetBehavior2D(double iSag) : VELPolyOffsetBehavior2D(true, iSag, 0.0, 0) {}
};

class VELPolySharpOffsetBehavior2D final : public VELPolyOffsetBehavior2D {
public:
  /// iTolerance >= 0: result vertices nearer than this to their neighbours are dropped.
  /// iFlag 0: mitred corners (squared beyond kSharpMiterLimit x |distance|); other: squared.
  VELPolySharpOffsetBehavior2D(double iTolerance, int iFlag)
      : VELPolyOffsetBehavior2D(false, 0.1, iTolerance, iFlag) {}
};

/// Observer of an offset's build (see VELPolyOffsetOper2D.h for when each callback comes).
/// Inputs are cells of the input polygon; results are cells of the result polygon. The defaults
/// do nothing and return S_OK; the operator ignores the values returned.
class VELPolyOffsetObserver2D : public VELPolyPolygonObserver2D {
public:
  /// The input vertex is reproduced as one result vertex.
  virtual HRESULT ReactToOffsetVertexToVertex(VELPolyVertex2D* iInput, VELPolyVertex2D* iResult) { return S_OK; }
  /// The input vertex is reproduced as a result bar (both its ends come from the vertex).
  virtual HRESULT ReactToOffsetVertexToBar(VELPolyVertex2D* iInput, VELPolyBar2D* iResult) { return S_OK; }
  /// The input vertex is reproduced as three or more result vertices (a round corner), in order.
  virtual HRESULT ReactToOffsetVertexToVertices(VELPolyVertex2D* iInput, const std::vector<VELPolyVertex2D*>& iResult) {
    return S_OK;
  }
  /// The result bar lies on the offset of the input bar, between the offsets of its two ends.
  virtual HRESULT ReactToOffsetBar(VELPolyBar2D* iInput, VELPolyBar2D* iResult) { return S_OK; }
};

class VELPolyOffsetOper2D {
public:
  /// iPolygon is read by Run (not owned; it must outlive the operator). iTolerance (may be null:
  /// the default tolerance) and iConfiguration (may be null) are kept for the host's signature:
  /// the offset's own grid is finer than any tolerance, so neither changes the result.
  explicit VELPolyOffsetOper2D(const VELPolyPolygon2D& iPolygon, const VELTolerance* iTolerance = nullptr,
                               VELSoftwareConfiguration* iConfiguration = nullptr);
  VELPolyOffsetOper2D(const VELPolyOffsetOper2D&) = delete;
  VELPolyOffsetOper2D& operator=(const VELPolyOffsetOper2D&) = delete;

  /// The observer of the next runs (null: none).
  void SetObserver(VELPolyOffsetObserver2D* iObserver) { m_Observer = iObserver; }

  /// Offset with round corners drawn within iSag. oResult: a new polygon (S_OK) or null.
  HRESULT Run(double iDistance, double iSag, VELPolyPolygon2D*& oResult);
  /// Offset with the given behaviour. oResult: a new polygon (S_OK) or null.
  HRESULT Run(double iDistance, const VELPolyOffsetBehavior2D& iBehavior, VELPolyPolygon2D*& oResult);

  /// After a successful Run: the input vertex the result vertex comes from, or null (a vertex
  /// made by the union of the offset, a vertex of another polygon, or after a failed Run).
  /// Borrowed pointers; valid while both polygons live unedited.
  VELPolyVertex2D* GetOriginVertex(const VELPolyVertex2D* iResultVertex) const;

private:
  const VELPolyPolygon2D& m_Polygon;
  const VELTolerance* m_Tolerance;
  [[maybe_unused]] VELSoftwareConfiguration* m_Configuration;  // kept for the interface, read by nobody yet
  VELPolyOffsetObserver2D* m_Observer = nullptr;
  const VELPolyPolygon2D* m_Result = nullptr;       // the last result, for GetOriginVertex
  std::vector<VELPolyVertex2D*> m_OriginByResultIndex;
};
