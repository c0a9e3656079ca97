#pragma once
/// Axis-aligned 3D box with an explicit emptiness flag.
///
/// Emptiness is a flag of its own, independent of the corners: a default box is empty, adding a
/// point or a non-empty box makes it non-empty, and `SetEmpty` makes it empty again without
/// touching the corners. Operations on an empty box:
/// - `GetBoxCenter` fails (E_FAIL) and leaves its output unchanged;
/// - `Inflate` does nothing (an empty box stays empty);
/// - `IsIntersecting` and `IsInside` answer false;
/// - `SetToUnion` with an empty operand keeps the other one.
/// `Inflate(m)` moves every side outwards by m (the box grows by 2m along each axis); a negative
/// margin shrinks it, and a box shrunk past itself becomes empty.
#include <algorithm>

#include "math/VELMathPoint.h"
#include "system/VELKIBErrorTypes.h"

class VELMathBox {
public:
  /// An empty box.
  VELMathBox() = default;
  /// The box of two corners, taken in any order; iNotEmpty = false builds an empty box that keeps
  /// the corners.
  VELMathBox(const VELMathPoint& iLow, const VELMathPoint& iHigh, bool iNotEmpty = true)
      : m_Low(std::min(iLow.x, iHigh.x), std::min(iLow.y, iHigh.y), std::min(iLow.z, iHigh.z)),
        m_High(std::max(iLow.x, iHigh.x), std::max(iLow.y, iHigh.y), std::max(iLow.z, iHigh.z)),
        m_Empty(!iNotEmpty) {}

  bool IsEmpty() const { return m_Empty; }
  void SetEmpty() { m_Empty = true; }

  const VELMathPoint& GetLow() const { return m_Low; }
  const VELMathPoint& GetHigh() const { return m_High; }
  /// Extent along each axis (high minus low); meaningless on an empty box.
  VELMathVector GetSize() const { return m_High - m_Low; }

  /// Grows the box to contain iPoint.
  void AddInside(const VELMathPoint& iPoint) {
    if (m_Empty) {
      m_Low = m_High = iPoint;
      m_Empty = false;
      return;
    }
    for (int i = 0; i < 3; ++i) {
      m_Low[i] = std::min(m_Low[i], iPoint[i]);
      m_High[i] = std::max(m_High[i], iPoint[i]);
    }
  }
  /// Grows the box to contain iBox (nothing when iBox is empty).
  void AddInside(const VELMathBox& iBox) {
    if (iBox.m_Empty) return;
    AddInside(iBox.m_Low);
    AddInside(iBox.m_High);
  }
  /// This box becomes the union of itself and iBox.
  void SetToUnion(const VELMathBox& iBox) { AddInside(iBox); }

  /// Moves every side outwards by iMargin (inwards when negative). See the class comment.
  void Inflate(double iMargin) {
    if (m_Empty) return;
    for (int i = 0; i < 3; ++i) {
      m_Low[i] -= iMargin;
      m_High[i] += iMargin;
      if (m_Low[i] > m_High[i]) m_Empty = true;
    }
  }

  /// Writes the centre into oCenter and returns S_OK; on an empty box returns E_FAIL and leaves
  /// oCenter unchanged.
  HRESULT GetBoxCenter(VELMathPoint& oCenter) const {
    if (m_Empty) return E_FAIL;
    oCenter = m_Low.Lerp(m_High, 0.5);
    return S_OK;
  }

  /// True when the boxes, each grown by iTolerance on every side, overlap (touching counts).
  bool IsIntersecting(const VELMathBox& iBox, double iTolerance = 0.0) const {
    if (m_Empty || iBox.m_Empty) return false;
    for (int i = 0; i < 3; ++i) {
      if (m_Low[i] > iBox.m_High[i] + iTolerance || iBox.m_Low[i] > m_High[i] + iTolerance) return false;
    }
    return true;
  }
  /// True when iPoint lies in the box grown by iTolerance (the boundary counts).
  bool IsInside(const VELMathPoint& iPoint, double iTolerance = 0.0) const {
    if (m_Empty) return false;
    for (int i = 0; i < 3; ++i) {
      if (iPoint[i] < m_Low[i] - iTolerance || iPoint[i] > m_High[i] + iTolerance) return false;
    }
    return true;
  }

  bool operator==(const VELMathBox& iBox) const {
    if (m_Empty || iBox.m_Empty) return m_Empty == iBox.m_Empty;
    return m_Low == iBox.m_Low && m_High == iBox.m_High;
  }

private:
  VELMathPoint m_Low;
  VELMathPoint m_High;
  bool m_Empty = true;
};
