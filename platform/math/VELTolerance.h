#pragma once
/// The model tolerance: the scale of lengths below which the geometry does not tell things
/// apart. A tolerance is an immutable value of a scale category c, 1 to 5; its values:
///
/// | value             | meaning                                                    | c = 3 (default) |
/// |-------------------|------------------------------------------------------------|-----------------|
/// | `GetLength`       | resolution in mm: points nearer than this are one point;    | 0.001           |
/// |                   | 10^(c-6)                                                   |                 |
/// | `GetSquareLength` | the square of GetLength, for squared distances             | 1e-6            |
/// | `GetAngle`        | angular resolution in radians: directions closer than this | 1e-6            |
/// |                   | are parallel (the same for every category)                 |                 |
/// | `GetMaxLength`    | largest model extent in mm the tolerance is meant for:     | 10000           |
/// |                   | 10^7 times GetLength (coordinates beyond lose resolution)  |                 |
///
/// `VELGetDefaultTolerance()` is the process-wide tolerance of category 3 (length 0.001 mm).
/// `GetIsolatedScaledVELTolerance(c)` is the process-wide tolerance of category c, an object of
/// its own distinct from the default one (for category 3 it has the same values); it returns
/// null for a category outside 1..5. Both objects live for the whole process, are never to be
/// deleted by callers, and may be read from any thread. Constructing a tolerance of a category
/// outside 1..5 throws VELToleranceError; the accessors never throw.
#include "system/VELError.h"

class VELTolerance {
public:
  static constexpr int kMinScaleCategory = 1;
  static constexpr int kMaxScaleCategory = 5;
  static constexpr int kDefaultScaleCategory = 3;

  explicit VELTolerance(int iScaleCategory = kDefaultScaleCategory);

  int GetScaleCategory() const noexcept { return m_ScaleCategory; }
  double GetLength() const noexcept { return m_Length; }
  double GetSquareLength() const noexcept { return m_Length * m_Length; }
  double GetAngle() const noexcept { return 1.0e-6; }
  double GetMaxLength() const noexcept { return m_Length * 1.0e7; }

private:
  int m_ScaleCategory;
  double m_Length;
};

const VELTolerance& VELGetDefaultTolerance();
const VELTolerance* GetIsolatedScaledVELTolerance(int iScaleCategory);
