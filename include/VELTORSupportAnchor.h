#pragma once
/// The anchor pattern of a wire support: the 2D points of one anchor, the spacing at which
/// anchors repeat, a flag asking for anchors normal to the surface, an optional box that replaces
/// the pattern box, and a horizontal shift. Owned by its creator; a wire support only reads it.
///
/// The pattern box is computed once, at construction, from minima starting at the largest finite
/// double and maxima at its negative: low (min x, min y), high (max x, max y), marked not empty.
/// So an empty pattern has the inverted box from (DBL_MAX, DBL_MAX) to (-DBL_MAX, -DBL_MAX),
/// which counts as not empty. Setters and getters store and return values without checks.
#include <vector>

#include "VELTORExport.h"
#include "math/VELMathBox2D.h"
#include "math/VELMathPoint2D.h"

class VELTOR_EXPORT VELTORSupportAnchor {
public:
  /// Takes the points over (the source vector is left empty).
  explicit VELTORSupportAnchor(std::vector<VELMathPoint2D>&& iPattern);
  explicit VELTORSupportAnchor(const std::vector<VELMathPoint2D>& iPattern);
  virtual ~VELTORSupportAnchor();

  const std::vector<VELMathPoint2D>& GetAnchorPattern() const { return m_Pattern; }
  const VELMathBox2D& GetPatternBox() const { return m_PatternBox; }
  /// The pattern box with its high x increased by the spacing (y unchanged), corners as given.
  VELMathBox2D GetFullPatternBox() const;
  /// The use-full box when it is not empty, else the pattern box.
  VELMathBox2D GetUseFullBox() const { return m_UseFullBox.IsEmpty() ? m_PatternBox : m_UseFullBox; }
  void SetUseFullBox(VELMathBox2D iBox) { m_UseFullBox = iBox; }
  double GetSpacing() const { return m_Spacing; }
  void SetSpacing(double iSpacing) { m_Spacing = iSpacing; }
  bool GetNormalToSurface() const { return m_NormalToSurface; }
  void SetNormalToSurface(bool iNormalToSurface) { m_NormalToSurface = iNormalToSurface; }
  double GetHorizontalShift() const { return m_HorizontalShift; }
  void SetHorizontalShift(double iShift) { m_HorizontalShift = iShift; }

private:
  std::vector<VELMathPoint2D> m_Pattern;
  VELMathBox2D m_PatternBox;
  double m_Spacing = 0.0;
  bool m_NormalToSurface = false;
  VELMathBox2D m_UseFullBox;
  double m_HorizontalShift = 0.0;
};
