/*
 * Stores a 2D point pattern with its box, and widens that box by the spacing in x only.
 */
#include "VELTORSupportAnchor.h"

#include "VELTORSupportPatternBox.h"

// The box is computed from the stored pattern, so m_Pattern must be declared before m_PatternBox.
VELTORSupportAnchor::VELTORSupportAnchor(std::vector<VELMathPoint2D>&& iPattern)
    : m_Pattern(std::move(iPattern)), m_PatternBox(VELTORSupportPatternBox::Compute(m_Pattern)) {
  iPattern.clear();
}
VELTORSupportAnchor::VELTORSupportAnchor(const std::vector<VELMathPoint2D>& iPattern)
    : m_Pattern(iPattern), m_PatternBox(VELTORSupportPatternBox::Compute(m_Pattern)) {}
VELTORSupportAnchor::~VELTORSupportAnchor() = default;

VELMathBox2D VELTORSupportAnchor::GetFullPatternBox() const {
  const VELMathPoint2D& low = m_PatternBox.GetLow();
  const VELMathPoint2D& high = m_PatternBox.GetHigh();
  return VELMathBox2D::FromCornersAsGiven(low, VELMathPoint2D(high.x + m_Spacing, high.y));
}
