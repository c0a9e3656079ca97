#pragma once
/// Exact 2D and 3D predicates on double coordinates, and the coordinate grid of the fixed-grid
/// mode.
///
/// Every predicate below answers the sign of the exact real expression on the doubles it is
/// given: it never depends on rounding (filtered exact predicates: an interval filter, then exact
/// arithmetic when the filter cannot decide). This holds in every mode: the mode does not change
/// what a predicate answers for given doubles.
///
/// Modes:
/// - `eDouble` (2): coordinates are used as they are; `Normalize` returns its argument.
/// - `eGrid` (0): coordinates live on a grid whose step is a power of two fixed by
///   `SetMaxCoord`: step = 2^e / 2^kGridBits with 2^e the smallest power of two not below
///   kGridHeadroom x maxCoord. A coordinate up to kGridHeadroom times the maximum coordinate thus
///   lands on an integer grid of at most 2^kGridBits steps (so that coordinates somewhat beyond
///   the box, such as laser sweeps around its border, stay on the grid and exact), and
///   `Normalize` rounds a coordinate to the nearest grid point (ties to even). Rounding to the
///   grid is exact arithmetic on doubles for any |coordinate| < 2^53 steps. Before any
///   `SetMaxCoord`, the maximum coordinate is kDefaultMaxCoord.
///
/// Orientation signs: +1 when the points turn counter-clockwise (left turn), -1 when clockwise,
/// 0 when collinear (coincident points are collinear).
///
/// Thread-safety: a constant object may be used by any number of threads at once; the object
/// holds no mutable state. Copies are independent.
#include <cstddef>

#include "math/VELMathPoint.h"
#include "math/VELMathPoint2D.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyExactArithmetic {
public:
  enum Mode : int { eGrid = 0, eDouble = 2 };

  /// Number of binary digits of the integer grid of mode eGrid (coordinates up to the headroom).
  static constexpr int kGridBits = 40;
  /// How far beyond the maximum coordinate the grid still holds kGridBits digits.
  static constexpr double kGridHeadroom = 4.0;
  /// Maximum coordinate used by mode eGrid until SetMaxCoord is called (mm: a 10 m plate).
  static constexpr double kDefaultMaxCoord = 1.0e4;

  explicit VELPolyExactArithmetic(Mode iMode = eDouble);

  Mode GetMode() const { return m_Mode; }

  /// Sets the largest absolute coordinate the grid must hold (mode eGrid; stored in every mode).
  /// A value that is not finite and positive, whose headroom overflows (above DBL_MAX / 4), or so
  /// small that the grid step would underflow (below about 1e-296) is refused (E_INVALIDARG), the
  /// previous one kept.
  HRESULT SetMaxCoord(double iMaxCoord);
  double GetMaxCoord() const { return m_MaxCoord; }
  /// The grid step of mode eGrid; 0.0 in mode eDouble.
  double GetGridStep() const { return m_Mode == eGrid ? m_GridStep : 0.0; }

  /// The point snapped to the grid (mode eGrid), or the point itself (mode eDouble). A
  /// coordinate that is not finite is returned unchanged.
  VELMathPoint2D Normalize(const VELMathPoint2D& iPoint) const;
  double Normalize(double iCoordinate) const;

  /// Exact orientation of (a, b, c): +1 counter-clockwise, -1 clockwise, 0 collinear.
  int Orientation2D(const VELMathPoint2D& iA, const VELMathPoint2D& iB, const VELMathPoint2D& iC) const;
  /// Exact position of d against the circle through a, b, c: +1 when d lies on the positive side
  /// of the oriented circle (inside when a, b, c turn counter-clockwise), -1 on the negative side,
  /// 0 on the circle; 0 as well when a, b, c are collinear and d on their line.
  int InCircle(const VELMathPoint2D& iA, const VELMathPoint2D& iB, const VELMathPoint2D& iC,
               const VELMathPoint2D& iD) const;
  /// True when the three points lie on one line (exactly); coincident points are collinear.
  bool AreColinear(const VELMathPoint2D& iA, const VELMathPoint2D& iB, const VELMathPoint2D& iC) const;
  /// The same for 3D points.
  bool AreColinear(const VELMathPoint& iA, const VELMathPoint& iB, const VELMathPoint& iC) const;
  /// Exact orientation of four 3D points: the sign of det(b - a, c - a, d - a); +1 when d lies
  /// on the positive side of the plane (a, b, c) (the side towards which (b - a) x (c - a) points).
  int Orientation3D(const VELMathPoint& iA, const VELMathPoint& iB, const VELMathPoint& iC,
                    const VELMathPoint& iD) const;
  /// Exact sign of twice the signed area of the closed point list (the last point joins the
  /// first; no point repeated): +1 for counter-clockwise, -1 clockwise, 0 for zero area or fewer
  /// than three points.
  int SignOfArea(const VELMathPoint2D* iPoints, std::size_t iNbPoints) const;

private:
  Mode m_Mode;
  double m_MaxCoord = kDefaultMaxCoord;
  double m_GridStep = 0.0;
};

/// Mode-independent exact orientation of three 2D points (the predicate behind
/// `VELPolyExactArithmetic::Orientation2D`), for code that holds no arithmetic object.
int VELPolyExactOrientation2D(const VELMathPoint2D& iA, const VELMathPoint2D& iB, const VELMathPoint2D& iC);
