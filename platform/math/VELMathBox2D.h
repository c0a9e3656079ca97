#pragma once
/// Axis-aligned 2D box with an explicit emptiness flag; the same rules as VELMathBox:
/// - a default box is empty; adding a point or a non-empty box makes it non-empty;
/// - `GetBoxCenter` on an empty box fails (E_FAIL) and leaves its output unchanged;
/// - `Inflate(m)` moves every side outwards by m (nothing on an empty box; shrinking past
///   itself empties it);
/// - `IsIntersecting` and `IsInside` answer false on an empty box.
/// A box built from four doubles reads them as low x, low y, high x, high y.
#include <algorithm>

#include "math/VELMathPoint2D.h"
#include "system/VELKIBErrorTypes.h"

class VELMathBox2D {
public:
  VELMathBox2D() = default;
  /// The box of two corners, taken in any order; iNotEmpty = false builds an empty box.
  VELMathBox2D(const VELMathPoint2D& iLow, const VELMathPoint2D& iHigh, bool iNotEmpty = true)
      : m_Low(std::min(iLow.x, iHigh.x), std::min(iLow.y, iHigh.y)),
        m_High(std::max(iLow.x, iHigh.x), std::max(iLow.y, iHigh.y)),
        m_Empty(!iNotEmpty) {}
  /// Low x, low y, high x, high y.
  VELMathBox2D(double iLowX, double iLowY, double iHighX, double iHighY)
      : VELMathBox2D(VELMathPoint2D(iLowX, iLowY), VELMathPoint2D(iHighX, iHighY)) {}

  bool IsEmpty() const { return m_Empty; }
  void SetEmpty() { m_Empty = true; }

  const VELMathPoint2D& GetLow() const { return m_Low; }
  const VELMathPoint2D& GetHigh() const { return m_High; }
  VELMathVector2D GetSize() const { return m_High - m_Low; }

  void AddInside(const VELMathPoint2D& iPoint) {
    if (m_Empty) {
      m_Low = m_High = iPoint;
      m_Empty = false;
      return;
    }
    m_Low = {std::min(m_Low.x, iPoint.x), std::min(m_Low.y, iPoint.y)};
    m_High = {std::max(m_High.x, iPoint.x), std::max(m_High.y, iPoint.y)};
  }
  void AddInside(const VELMathBox2D& iBox) {
    if (iBox.m_Empty) return;
    AddInside(iBox.m_Low);
    AddInside(iBox.m_High);
  }
  void SetToUnion(const VELMathBox2D& iBox) { AddInside(iBox); }

  void Inflate(double iMargin) {
    if (m_Empty) return;
    m_Low = {m_Low.x - iMargin, m_Low.y - iMargin};
    m_High = {m_High.x + iMargin, m_High.y + iMargin};
    if (m_Low.x > m_High.x || m_Low.y > m_High.y) m_Empty = true;
  }

  HRESULT GetBoxCenter(VELMathPoint2D& oCenter) const {
    if (m_Empty) return E_FAIL;
    oCenter = m_Low.Lerp(m_High, 0.5);
    return S_OK;
  }

  bool IsIntersecting(const VELMathBox2D& iBox, double iTolerance = 0.0) const {
    if (m_Empty || iBox.m_Empty) return false;
    return !(m_Low.x > iBox.m_High.x + iTolerance || iBox.m_Low.x > m_High.x + iTolerance ||
             m_Low.y > iBox.m_High.y + iTolerance || iBox.m_Low.y > m_High.y + iTolerance);
  }
  bool IsInside(const VELMathPoint2D& iPoint, double iTolerance = 0.0) const {
    if (m_Empty) return false;
    return iPoint.x >= m_Low.x - iTolerance && iPoint.x <= m_High.x + iTolerance &&
           iPoint.y >= m_Low.y - iTolerance && iPoint.y <= m_High.y + iTolerance;
  }

  /// A non-empty box with exactly these corners, not reordered: an inverted box (low above
  /// high) stays inverted. For callers whose contract fixes the corners verbatim.
  static VELMathBox2D FromCornersAsGiven(const VELMathPoint2D& iLow, const VELMathPoint2D& iHigh) {
    VELMathBox2D box;
    box.m_Low = iLow;
    box.m_High = iHigh;
    box.m_Empty = false;
    return box;
  }

  bool operator==(const VELMathBox2D& iBox) const {
    if (m_Empty || iBox.m_Empty) return m_Empty == iBox.m_Empty;
    return m_Low == iBox.m_Low && m_High == iBox.m_High;
  }

private:
  VELMathPoint2D m_Low;
  VELMathPoint2D m_High;
  bool m_Empty = true;
};
