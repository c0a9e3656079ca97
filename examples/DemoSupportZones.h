#pragma once
// The example host's support zones: the part's overhangs (its triangles facing down by more than
// 45 degrees, off the plate) are the top zones; the build plate under the part and the part's
// triangles facing up (short of vertical) are the bottom zones. The library pairs them and
// cuts each pair to matching outlines; the host prints the pairs, writes their meshes and checks
// what it can see from outside: every pair's top lies above its bottom, and the pairs' tops cover
// the overhangs seen from above, up to the computation's area and thinness tolerances.
#include <filesystem>

#include "mesh/VELIPolyMesh.h"

namespace demo {

struct SupportZoneSummary {
  int m_RunCode = -1;
  int m_NbTopZones = 0;
  int m_NbBottomZones = 0;
  int m_NbPairs = 0;
  int m_NbPairsNotAbove = 0;   // pairs whose top mesh dips below their bottom mesh
  double m_OverhangArea = 0.0;  // plan area of the top zones
  double m_CoveredArea = 0.0;   // plan area of the pairs' tops
  double m_AreaTolerance = 0.0; // what the cutting may lose: see the .cpp
  bool m_Written = false;
  /// The run succeeded, every pair stands the right way up and the coverage is within tolerance.
  bool IsSound() const;
};

/// Computes, prints and writes (as pair_<i>_top.obj and pair_<i>_bottom.obj in iFolder) the
/// support zones of the part.
SupportZoneSummary ComputeSupportZones(const VELIPolyMesh& iPart, const std::filesystem::path& iFolder);

}  // namespace demo
