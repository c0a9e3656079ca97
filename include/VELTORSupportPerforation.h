#pragma once
/// The perforation pattern of a wire support: the 2D points of one hole, the horizontal shifts of
/// even and odd lines of holes, a vertical shift, and the horizontal and vertical spacings. Owned
/// by its creator; a wire support only reads it.
///
/// The pattern box follows the rule of VELTORSupportAnchor (an empty pattern has the inverted box
/// from (DBL_MAX, DBL_MAX) to (-DBL_MAX, -DBL_MAX), marked not empty). Setters and getters store
/// and return values without checks.
#include <vector>

#include "VELTORExport.h"
#include "math/VELMathBox2D.h"
#include "math/VELMathPoint2D.h"

class VELTOR_EXPORT VELTORSupportPerforation {
public:
  /// Takes the points over (the source vector is left empty).
  explicit VELTORSupportPerforation(std::vector<VELMathPoint2D>&& iPattern);
  explicit VELTORSupportPerforation(const std::vector<VELMathPoint2D>& iPattern);
  virtual ~VELTORSupportPerforation();

  /// The points in constructor order.
  const std::vector<VELMathPoint2D>& GetPattern() const { return m_Pattern; }
  const VELMathBox2D& GetPatternBox() const { return m_PatternBox; }
  /// The pattern box with its high corner raised by (horizontal spacing, vertical spacing),
  /// corners as given.
  VELMathBox2D GetFullPatternBox() const;
  /// Sets the even-line shift, then the odd-line shift.
  void SetHorizontalShift(double iEvenLineShift, double iOddLineShift) {
    m_EvenLineHorizontalShift = iEvenLineShift;
    m_OddLineHorizontalShift = iOddLineShift;
  }
  double GetEvenLineHorizontalShift() const { return m_EvenLineHorizontalShift; }
  double GetOddLineHorizontalShift() const { return m_OddLineHorizontalShift; }
  double GetVerticalShift() const { return m_VerticalShift; }
  void SetVerticalShift(double iShift) { m_VerticalShift = iShift; }
  double GetHorizontalSpacing() const { return m_HorizontalSpacing; }
  void SetHorizontalSpacing(double iSpacing) { m_HorizontalSpacing = iSpacing; }
  double GetVerticalSpacing() const { return m_VerticalSpacing; }
  void SetVerticalSpacing(double iSpacing) { m_VerticalSpacing = iSpacing; }

private:
  std::vector<VELMathPoint2D> m_Pattern;
  VELMathBox2D m_PatternBox;
  double m_EvenLineHorizontalShift = 0.0;
  double m_OddLineHorizontalShift = 0.0;
  double m_VerticalShift = 0.0;
  double m_HorizontalSpacing = 0.0;
  double m_VerticalSpacing = 0.0;
};
