#pragma once
/// Builds one face from a list of points, and one wire from a list of points.
///
/// VELPolyBuildSimplePolygonOper2D::Run(n, points, closed, observer) adds to the target polygon
/// one vertex per kept point, a loop through them in the given order (no reorientation) and a
/// face of that loop (not a hole, layer 0). VELPolyBuildSimpleWireOper2D::Run does the same with
/// a wire. Points are kept in order, except that a point equal to the previous kept point is
/// skipped (no zero-length bar) and, for a face, trailing points equal to the first point are
/// skipped too (a list that repeats its first point at its end is closed by the builder anyway).
/// The closed flag (face builder only): 1 means the list repeats its first point at its end and
/// the last point is left out before the rule above; 0 means it does not.
///
/// The observer's Map(point index, vertex) is called once per created vertex, in point order,
/// with the index of the input point the vertex was made from.
///
/// Results: S_OK; E_POINTER for null points with n > 0; E_INVALIDARG when a point is not finite
/// or fewer than 3 (face) or 2 (wire) points are left: nothing is added then. The failure seams
/// "VELPolyBuildSimplePolygonOper2D::Run" and "VELPolyBuildSimpleWireOper2D::Run" fail with
/// E_OUTOFMEMORY before adding anything. The target's
/// orientation label is not changed.
///
/// Target: the polygon given to the constructor; without one, Run creates a new polygon, which
/// the builder owns until ReleasePolygon() hands it to the caller. GetPolygon() returns the
/// target (borrowed). A second Run adds to the same target.
#include <memory>
#include <vector>

#include "math/VELMathPoint2D.h"
#include "polygon2d/VELPolyPolygon2D.h"

class VELPolyBuildSimplePolygonOper2D {
public:
  class Observer {
  public:
    virtual ~Observer() = default;
    /// The vertex iVertex was made from input point iPointIndex.
    virtual void Map(int iPointIndex, VELPolyVertex2D* iVertex) {}
  };

  explicit VELPolyBuildSimplePolygonOper2D(VELPolyPolygon2D* iTarget = nullptr) : m_Target(iTarget) {}
  VELPolyBuildSimplePolygonOper2D(const VELPolyBuildSimplePolygonOper2D&) = delete;
  VELPolyBuildSimplePolygonOper2D& operator=(const VELPolyBuildSimplePolygonOper2D&) = delete;

  HRESULT Run(int iNbPoints, const VELMathPoint2D* iPoints, int iClosed = 0, Observer* iObserver = nullptr);
  HRESULT Run(const std::vector<VELMathPoint2D>& iPoints, int iClosed = 0, Observer* iObserver = nullptr) {
    return Run(static_cast<int>(iPoints.size()), iPoints.data(), iClosed, iObserver);
  }

  /// The target polygon (borrowed), null before the first Run when none was given.
  VELPolyPolygon2D* GetPolygon() const { return m_Target ? m_Target : m_Owned.get(); }
  /// The polygon the builder created, handed to the caller (null when a target was given).
  VELPolyPolygon2D* ReleasePolygon() { return m_Owned.release(); }
  /// The face made by the last successful Run (null otherwise).
  VELPolyFace2D* GetFace() const { return m_Face; }

private:
  VELPolyPolygon2D* m_Target = nullptr;
  std::unique_ptr<VELPolyPolygon2D> m_Owned;
  VELPolyFace2D* m_Face = nullptr;
};

class VELPolyBuildSimpleWireOper2D {
public:
  class Observer {
  public:
    virtual ~Observer() = default;
    virtual void Map(int iPointIndex, VELPolyVertex2D* iVertex) {}
  };

  explicit VELPolyBuildSimpleWireOper2D(VELPolyPolygon2D* iTarget = nullptr) : m_Target(iTarget) {}
  VELPolyBuildSimpleWireOper2D(const VELPolyBuildSimpleWireOper2D&) = delete;
  VELPolyBuildSimpleWireOper2D& operator=(const VELPolyBuildSimpleWireOper2D&) = delete;

  HRESULT Run(int iNbPoints, const VELMathPoint2D* iPoints, Observer* iObserver = nullptr);
  HRESULT Run(const std::vector<VELMathPoint2D>& iPoints, Observer* iObserver = nullptr) {
    return Run(static_cast<int>(iPoints.size()), iPoints.data(), iObserver);
  }

  VELPolyPolygon2D* GetPolygon() const { return m_Target ? m_Target : m_Owned.get(); }
  VELPolyPolygon2D* ReleasePolygon() { return m_Owned.release(); }
  VELPolyWire2D* GetWire() const { return m_Wire; }

private:
  VELPolyPolygon2D* m_Target = nullptr;
  std::unique_ptr<VELPolyPolygon2D> m_Owned;
  VELPolyWire2D* m_Wire = nullptr;
};
