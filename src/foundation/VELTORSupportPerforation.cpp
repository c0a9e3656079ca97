/*
 * Stores a 2D point pattern with its box, and extends the box by a spacing in both directions.
 */
#include "VELTORSupportPerforation.h"

#include "VELTORSupportPatternBox.h"

VELTORSupportPerforation::VELTORSupportPerforation(std::vector<VELMathPoint2D>&& iPattern)
    : m_Pattern(std::move(iPattern)), m_PatternBox(VELTORSupportPatternBox::Compute(m_Pattern)) {
  // A moved-from vector has unspecified content; clearing it leaves the caller's vector empty.
  iPattern.clear();
}
VELTORSupportPerforation::VELTORSupportPerforation(const std::vector<VELMathPoint2D>& iPattern)
    : m_Pattern(iPattern), m_PatternBox(VELTORSupportPatternBox::Compute(m_Pattern)) {}
VELTORSupportPerforation::~VELTORSupportPerforation() = default;

// A box from (0, 0) to (4, 2) with spacings 1 and 0.5 gives (0, 0) to (5, 2.5).
VELMathBox2D VELTORSupportPerforation::GetFullPatternBox() const {
  const VELMathPoint2D& low = m_PatternBox.GetLow();
  const VELMathPoint2D& high = m_PatternBox.GetHigh();
  return VELMathBox2D::FromCornersAsGiven(low, VELMathPoint2D(high.x + m_HorizontalSpacing, high.y + m_VerticalSpacing));
}
