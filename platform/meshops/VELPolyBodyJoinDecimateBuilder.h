#pragma once
/// Joins bodies into one new body whose vertices are welded within a tolerance.
///
/// `Run` reads every face of every added body (in the order added, faces in their order), each
/// vertex placed by its body's transformation when one was given, and builds:
/// - the weld: with stitching on (`DoStitching(true, t)`), every vertex of every face is joined
///   with every vertex closer than t, transitively (vel::meshops::WeldPoints: grid hashing and
///   union-find, linear cost); t = 0 joins exactly coincident vertices only. With stitching off
///   and `DoStitchingInsideFaces(true, t)`, the same within each face only. With both off, no
///   vertex is joined. A joined vertex takes the position of its cluster's first vertex (in
///   reading order): no new coordinate is made;
/// - the triangles: every input triangle on the joined vertices, in reading order and with its
///   orientation, except those left with a repeated vertex or with collinear corners (exact
///   test), which are dropped;
/// - the faces: with `DoMergeFaces(true, ...)` one face holding every triangle; otherwise one
///   face per input face that keeps at least one triangle, in reading order. Each face is a new
///   VELPolyMeshImpl (double precision) whose vertices are numbered in order of first use.
/// The new body carries volumes (`IsWithVolumes`) when an added body does, and the type of the
/// first added body; it holds no edge, vertex or volume cell (callers type and convert it).
/// Units: tolerances in the bodies' length unit. Options: DoStitching (off, 0), stitching inside
///   faces (off, 0), DoStitchDifferentNormals (kept for the callers: the weld never looks at
///   normals, so both values weld alike), DoMergeFaces (off; the angle is not used: merging
///   makes one face whatever the normals).
/// Preconditions: finite tolerances of 0 or more and finite coordinates, mesh type 0 or 1 (both
///   make double-precision meshes); otherwise `Run` returns null with one error line.
/// Outputs: `Run` returns a new body (the caller's reference), or null: with one error line when
///   a precondition fails or on the failure seam "VELPolyBodyJoinDecimateBuilder::Run"; without
///   line when there is nothing to build (no body added, or no triangle left).
/// Ownership: `AddPolyBody` takes a reference on the body until the builder dies; added bodies
///   are read, never changed. Observers are accepted for the callers' signatures and not called.
/// Thread-safety: one builder, one thread; bodies may be read by other threads meanwhile.
/// Cost: O(n) expected time and memory for n vertices and triangles (hashing only, no sort).
#include <vector>

#include "body/VELPolyBody.h"
#include "math/VELMathTransformation.h"
#include "system/VELKIBErrorTypes.h"

/// Observer of a join (no notification: kept for the callers' signatures).
class VELPolyBodyJoinDecimateBuilderObserver {
public:
  virtual ~VELPolyBodyJoinDecimateBuilderObserver() = default;
};

class VELPolyBodyJoinDecimateBuilder {
public:
  explicit VELPolyBodyJoinDecimateBuilder(VELPolyBodyJoinDecimateBuilderObserver* iObserver = nullptr) {}
  VELPolyBodyJoinDecimateBuilder(const VELPolyBodyJoinDecimateBuilder&) = delete;
  VELPolyBodyJoinDecimateBuilder& operator=(const VELPolyBodyJoinDecimateBuilder&) = delete;

  void DoStitching(bool iStitch, double iTolerance) { m_Stitch = iStitch, m_StitchTolerance = iTolerance; }
  void DoStitchingInsideFaces(bool iStitch, double iTolerance) {
    m_StitchInsideFaces = iStitch, m_InsideFacesTolerance = iTolerance;
  }
  void DoStitchDifferentNormals(bool iStitch) { m_StitchDifferentNormals = iStitch; }
  void DoMergeFaces(bool iMerge, double iAngle) { m_MergeFaces = iMerge; }

  /// S_OK; the transformation (may be null) is copied.
  HRESULT AddPolyBody(const VELPolyBody& iBody, const VELMathTransformation* iTransformation = nullptr,
                      VELPolyBodyJoinDecimateBuilderObserver* iObserver = nullptr, bool iFlag = false);

  rpl::SharedPtr<VELPolyBody> Run(VELPolyBodyJoinDecimateBuilderObserver* iObserver = nullptr, int iMeshType = 0);

private:
  rpl::SharedPtr<VELPolyBody> Join(int iMeshType);

  struct Input {
    rpl::SharedPtr<VELPolyBody> m_Body;
    bool m_HasTransformation = false;
    VELMathTransformation m_Transformation;
  };
  std::vector<Input> m_Inputs;
  bool m_Stitch = false;
  double m_StitchTolerance = 0.0;
  bool m_StitchInsideFaces = false;
  double m_InsideFacesTolerance = 0.0;
  bool m_StitchDifferentNormals = false;
  bool m_MergeFaces = false;
};
