#pragma once
/// Thickening of a body's open surfaces into closed ones: every face (a wall) becomes one closed
/// surface between an outer copy offset by the outer thickness along the vertex normals and an
/// inner copy offset by the inner thickness against them, joined by side walls along the face's
/// borders.
///
/// Per input face, on the triangles of its mesh:
///  - every vertex used by a triangle gives exactly two result vertices: its outer copy
///    P + out * n and its inner copy P - in * n, n the unit vertex normal. Outer copies take the
///    result ids 1..k in ascending input id, inner copies k+1..2k in the same order. Vertices no
///    triangle uses give none;
///  - every input triangle gives one outer and one inner triangle; every border edge (held by
///    one triangle) gives one quad of two triangles joining the outer and inner copies of its
///    two ends. The side walls make no vertex of their own, so moving a vertex's two copies
///    (a taper that pulls them together) moves the walls with them and never opens a crack;
///  - the surface is oriented outward (positive enclosed volume).
/// A flat face whose normals are its plane's normal gives a prism of volume area x (in + out).
///
/// Normals: the surface's vertex normal layer where it holds a finite non-zero normal (it is
/// normalised; callers that want horizontal offsets zero the normals' z before the run);
/// elsewhere the area-weighted sum of the vertex's triangle normals. The normals are expected
/// to point to one side of the face throughout: where they turn over, the two copies cross and
/// the result self-intersects (the thick cleaner's check finds it).
///
/// Observer protocol (VELPolyBodyUnaryObserver.h), per result surface: OnSurfaceBegin(input
/// face); for every result vertex in ascending result id, OnSurfaceVertex(input vertex id,
/// {cell: the input face, index: the result vertex id, side: eOuter or eInner}), so every input
/// vertex is reported exactly twice per face, once per side; then OnSurfaceEnd(result face,
/// input face). On this platform body faces carry no link to the body's edges and vertices, so
/// the cell is always the input face.
///
/// Results of `Run(body, transformation, observer)`:
///   S_OK: every face with triangles became one closed, consistently oriented surface (checked
///     before returning), one face each, appended to the output body in the input's order, with
///     one volume per face; the output body is typed solid. Faces without triangles give nothing
///     (an empty input gives an empty solid body).
///   E_INVALIDARG (one error line, output body untouched, observer told nothing): thickness
///     values not finite or whose sum is not positive; a face whose mesh has a triangle with a
///     repeated vertex, an edge held by more than two triangles or twice in one direction, a
///     non-finite coordinate or normal, or a vertex without any usable normal.
///   E_FAIL (one error line): a result surface that is not closed (cannot happen for accepted
///     input; it is checked all the same), memory running out, or the failure seam
///     "VELPolyBodyThicknessOperator::Run".
/// The offsets are made in the body's frame; the transformation, when given, then places the
/// result vertices (so thicknesses are measured before a scaling).
/// Intersections between the two copies (a fold tighter than the thickness) are not removed: the
/// result is closed, not necessarily free of self-intersections.
/// Units: thicknesses in the body's length unit.
/// Outputs: `GetResult()` after S_OK: the output body (a new reference); null otherwise.
/// Ownership: the output body set by `SetOutputPolyBody` is shared with the caller; without one
///   a new native body is made. The input body is only read.
/// Thread-safety: one operator, one thread. Cost: O(n log n) for n triangles.
#include "body/VELPolyBody.h"
#include "body/VELPolyBodyUnaryObserver.h"
#include "math/VELMathTransformation.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyBodyThicknessOperator {
public:
  VELPolyBodyThicknessOperator() = default;

  void SetOutputPolyBody(rpl::SharedPtr<VELPolyBody> iBody) { m_Output = std::move(iBody); }
  /// The inner and outer thicknesses (offsets against and along the normals).
  void SetThicknessValues(double iInner, double iOuter) {
    m_Inner = iInner;
    m_Outer = iOuter;
  }

  HRESULT Run(const VELPolyBody& iBody, const VELMathTransformation* iTransformation = nullptr,
              VELPolyBodyUnaryObserver* iObserver = nullptr);
  rpl::SharedPtr<VELPolyBody> GetResult() const { return m_Result; }

private:
  HRESULT Thicken(const VELPolyBody& iBody, const VELMathTransformation* iTransformation,
                  VELPolyBodyUnaryObserver* iObserver);

  rpl::SharedPtr<VELPolyBody> m_Output;
  rpl::SharedPtr<VELPolyBody> m_Result;
  double m_Inner = 0.0;
  double m_Outer = 0.0;
};
