// Exact predicates on doubles: CGAL's filtered predicates (interval filter, exact fallback) for
// the classic signs, and an interval filter with an exact Mpzf fallback for the sums of products
// (determinants, polygon areas). No answer depends on rounding.
#include "exact/VELPolyExactArithmetic.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Interval_nt.h>
#include <CGAL/Mpzf.h>

#include <cmath>

#include "exact/VELMathExactPredicates.h"
#include "exact/VELPolyExactSums.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point2 = Kernel::Point_2;
using Point3 = Kernel::Point_3;

Point2 ToCgal(const VELMathPoint2D& iPoint) { return Point2(iPoint.x, iPoint.y); }
Point3 ToCgal(const VELMathPoint& iPoint) { return Point3(iPoint.x, iPoint.y, iPoint.z); }

bool IsFinite(const VELMathPoint2D& iPoint) { return std::isfinite(iPoint.x) && std::isfinite(iPoint.y); }

// The grid step of mode eGrid for a maximum coordinate: 2^e / 2^kGridBits, 2^e the smallest power
// of two not below kGridHeadroom * maxCoord.
double GridStepFor(double iMaxCoord) {
  const double reach = VELPolyExactArithmetic::kGridHeadroom * iMaxCoord;
  int exponent = 0;
  const double mantissa = std::frexp(reach, &exponent);  // reach = mantissa * 2^exponent, mantissa in [0.5, 1)
  if (mantissa == 0.5) --exponent;                        // reach is itself a power of two
  return std::ldexp(1.0, exponent - VELPolyExactArithmetic::kGridBits);
}

}  // namespace

int VELPolyExactOrientation2D(const VELMathPoint2D& iA, const VELMathPoint2D& iB, const VELMathPoint2D& iC) {
  if (!IsFinite(iA) || !IsFinite(iB) || !IsFinite(iC)) return 0;
  return static_cast<int>(CGAL::orientation(ToCgal(iA), ToCgal(iB), ToCgal(iC)));
}

VELPolyExactArithmetic::VELPolyExactArithmetic(Mode iMode) : m_Mode(iMode), m_GridStep(GridStepFor(kDefaultMaxCoord)) {}

HRESULT VELPolyExactArithmetic::SetMaxCoord(double iMaxCoord) {
  if (!std::isfinite(iMaxCoord) || iMaxCoord <= 0.0 || !std::isfinite(kGridHeadroom * iMaxCoord)) return E_INVALIDARG;
  const double step = GridStepFor(iMaxCoord);
  if (!std::isnormal(step)) return E_INVALIDARG;  // a step that underflows cannot snap anything
  m_MaxCoord = iMaxCoord;
  m_GridStep = step;
  return S_OK;
}

double VELPolyExactArithmetic::Normalize(double iCoordinate) const {
  if (m_Mode != eGrid || !std::isfinite(iCoordinate)) return iCoordinate;
  // From 2^53 steps on, a double is a multiple of the step already (and the quotient could
  // overflow): nothing to round.
  if (std::fabs(iCoordinate) >= std::ldexp(m_GridStep, 53)) return iCoordinate;
  // Division and multiplication by a power of two are exact; nearbyint rounds half to even.
  return std::nearbyint(iCoordinate / m_GridStep) * m_GridStep;
}

VELMathPoint2D VELPolyExactArithmetic::Normalize(const VELMathPoint2D& iPoint) const {
  return {Normalize(iPoint.x), Normalize(iPoint.y)};
}

int VELPolyExactArithmetic::Orientation2D(const VELMathPoint2D& iA, const VELMathPoint2D& iB,
                                          const VELMathPoint2D& iC) const {
  return VELPolyExactOrientation2D(iA, iB, iC);
}

int VELPolyExactArithmetic::InCircle(const VELMathPoint2D& iA, const VELMathPoint2D& iB, const VELMathPoint2D& iC,
                                     const VELMathPoint2D& iD) const {
  if (!IsFinite(iA) || !IsFinite(iB) || !IsFinite(iC) || !IsFinite(iD)) return 0;
  return static_cast<int>(CGAL::side_of_oriented_circle(ToCgal(iA), ToCgal(iB), ToCgal(iC), ToCgal(iD)));
}

bool VELPolyExactArithmetic::AreColinear(const VELMathPoint2D& iA, const VELMathPoint2D& iB,
                                         const VELMathPoint2D& iC) const {
  return VELPolyExactOrientation2D(iA, iB, iC) == 0;
}

bool VELPolyExactArithmetic::AreColinear(const VELMathPoint& iA, const VELMathPoint& iB, const VELMathPoint& iC) const {
  for (const VELMathPoint* p : {&iA, &iB, &iC}) {
    if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return false;
  }
  return CGAL::collinear(ToCgal(iA), ToCgal(iB), ToCgal(iC));
}

int VELPolyExactArithmetic::Orientation3D(const VELMathPoint& iA, const VELMathPoint& iB, const VELMathPoint& iC,
                                          const VELMathPoint& iD) const {
  for (const VELMathPoint* p : {&iA, &iB, &iC, &iD}) {
    if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return 0;
  }
  // CGAL's orientation of four points is the sign of det(b - a, c - a, d - a).
  return static_cast<int>(CGAL::orientation(ToCgal(iA), ToCgal(iB), ToCgal(iC), ToCgal(iD)));
}

int VELPolyExactArithmetic::SignOfArea(const VELMathPoint2D* iPoints, std::size_t iNbPoints) const {
  return VELPolyExactSignOfArea(iPoints, iNbPoints);
}

int VELExpSignOfDeterminant(double a, double b, double c, double d, double e, double f, double g, double h) {
  for (double v : {a, b, c, d, e, f, g, h}) {
    if (!std::isfinite(v)) return 0;
  }
  {
    CGAL::Protect_FPU_rounding<true> protection;
    using Interval = CGAL::Interval_nt<false>;
    const Interval det = (Interval(c) - a) * (Interval(h) - f) - (Interval(d) - b) * (Interval(g) - e);
    if (det.inf() > 0.0) return 1;
    if (det.sup() < 0.0) return -1;
  }
  const CGAL::Mpzf det = (CGAL::Mpzf(c) - CGAL::Mpzf(a)) * (CGAL::Mpzf(h) - CGAL::Mpzf(f)) -
                         (CGAL::Mpzf(d) - CGAL::Mpzf(b)) * (CGAL::Mpzf(g) - CGAL::Mpzf(e));
  return static_cast<int>(CGAL::sign(det));
}

int VELPolyExactSignOfArea(const VELMathPoint2D* iPoints, std::size_t iNbPoints) {
  if (!iPoints || iNbPoints < 3) return 0;
  for (std::size_t i = 0; i < iNbPoints; ++i) {
    if (!IsFinite(iPoints[i])) return 0;
  }
  // Twice the signed area: sum of (x_i - x_0)(y_{i+1} - y_0) - (x_{i+1} - x_0)(y_i - y_0), first in
  // intervals, then exactly when the interval holds 0.
  {
    CGAL::Protect_FPU_rounding<true> protection;
    using Interval = CGAL::Interval_nt<false>;
    Interval sum(0.0);
    const Interval x0(iPoints[0].x), y0(iPoints[0].y);
    for (std::size_t i = 1; i + 1 < iNbPoints; ++i) {
      const Interval xi = Interval(iPoints[i].x) - x0, yi = Interval(iPoints[i].y) - y0;
      const Interval xj = Interval(iPoints[i + 1].x) - x0, yj = Interval(iPoints[i + 1].y) - y0;
      sum += xi * yj - xj * yi;
    }
    if (sum.inf() > 0.0) return 1;
    if (sum.sup() < 0.0) return -1;
  }
  CGAL::Mpzf sum(0);
  const CGAL::Mpzf x0(iPoints[0].x), y0(iPoints[0].y);
  for (std::size_t i = 1; i + 1 < iNbPoints; ++i) {
    const CGAL::Mpzf xi = CGAL::Mpzf(iPoints[i].x) - x0, yi = CGAL::Mpzf(iPoints[i].y) - y0;
    const CGAL::Mpzf xj = CGAL::Mpzf(iPoints[i + 1].x) - x0, yj = CGAL::Mpzf(iPoints[i + 1].y) - y0;
    sum = sum + (xi * yj - xj * yi);
  }
  return static_cast<int>(CGAL::sign(sum));
}
