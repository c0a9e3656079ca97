// The scenario's bounds as the stock reads them: its coordinate range, the largest coordinate of
// its inflated box, and the exact arithmetic sized by it.
#include "VELTORSPowderBedScenarioBounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "VELTORSPowderBedReportLines.h"
#include "math/VELMathBox2D.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"

namespace {

using vel::stock::WritePlainLine;

constexpr const char* kMaxCoordName = "VELTORSPowderBedStock::ComputeMaxCoordOnScenario";

// The limit itself is accepted, and infinities fail as NaN does.
bool IsInRange(double iValue) { return std::fabs(iValue) <= kVELPowderBedMaxCoordinate; }  // false for NaN

}  // namespace

// Trajectories are read by 1-based index and the first one that breaks a rule ends the check, so
// trajectories after it are neither tested nor reported.
VELKIBErrorTypes VELTORSPowderBedScenarioBounds::CheckRange(const VELKIBPowderBedScenario& iScenario) {
  const int nbTrajectories = iScenario.GetNbTrajectories();
  // Keyed by tool pointer, so a tool shared by many trajectories is warned about once, at the
  // first of them.
  std::vector<const VELTORPBLaserTool*> warned;
  for (int i = 1; i <= nbTrajectories; ++i) {
    // Both pointers are reset on each pass, so a lookup that sets nothing reads as null and the
    // trajectory is skipped, not judged on the previous one's data.
    VELTORPowderBedTrajectory* trajectory = nullptr;
    VELTORPBLaserTool* tool = nullptr;
    iScenario.GetTrajectory(i, trajectory);
    iScenario.GetTool(iScenario.GetToolIdOfTrajectory(i), tool);
    if (!trajectory || !tool || !trajectory->IsPowderBedTrajectory() || !tool->IsLaserTool()) continue;
    const unsigned int layer = trajectory->GetLayerID();
    const double z = trajectory->GetZ(), lower = tool->GetLowerZOffset(), upper = tool->GetUpperZOffset();
    // The sums are tested as well as their terms: with a limit M, z = 0.8 M and an upper offset of
    // 0.3 M each pass, but the slab's top at 1.1 M does not.
    if (!IsInRange(z) || !IsInRange(lower) || !IsInRange(upper) || !IsInRange(z + lower) || !IsInRange(z + upper)) {
      VEL_LOG_ERROR("trajectory " << i << " of layer " << layer << ": slab [" << z << " + " << lower << ", " << z << " + "
                                  << upper << "] is not finite within +-" << kVELPowderBedMaxCoordinate << " mm");
      return eKIBInvalidInput;
    }
    // Both offsets are known to be finite here, so the comparison cannot be defeated by a NaN.
    if (lower > upper) {
      VEL_LOG_ERROR("trajectory " << i << " of layer " << layer << ": the tool's lower z offset " << lower
                                  << " is above its upper z offset " << upper);
      return eKIBInvalidInput;
    }
    const double radius = tool->GetRadius();
    if (std::isfinite(radius) && !IsInRange(radius)) {
      VEL_LOG_ERROR("trajectory " << i << " of layer " << layer << ": laser radius " << radius << " beyond "
                                  << kVELPowderBedMaxCoordinate << " mm");
      return eKIBInvalidInput;
    }
    const VELMathPoint& origin = trajectory->GetPlaneOrigin();
    for (const VELMathPoint2D& p : trajectory->GetPoints()) {
      const double x = origin.x + p.x, y = origin.y + p.y;
      // The absolute value keeps the margin from shrinking the reach; a radius that is not finite
      // counts as 0.
      const double margin = std::isfinite(radius) ? std::fabs(radius) : 0.0;
      // |x| + margin is the farthest reach on either side of zero: x = -10 with a radius of 0.5
      // gives 10.5.
      if (!IsInRange(x) || !IsInRange(y) || !IsInRange(std::fabs(x) + margin) || !IsInRange(std::fabs(y) + margin)) {
        VEL_LOG_ERROR("trajectory " << i << " of layer " << layer << ": point (" << x << ", " << y
                                    << ") swept by radius " << radius << " is not finite within +-"
                                    << kVELPowderBedMaxCoordinate << " mm");
        return eKIBInvalidInput;
      }
    }
    // Equal offsets are only warned about, and the check goes on; inverted ones have already
    // returned above.
    if (lower == upper && std::find(warned.begin(), warned.end(), tool) == warned.end()) {
      warned.push_back(tool);
      VEL_LOG_WARNING("laser tool " << tool->GetToolID() << " melts a slab of zero height: its trajectories (layer "
                                    << layer << " first) melt nothing");
    }
  }
  return eKIBNoError;
}

VELKIBErrorTypes VELTORSPowderBedScenarioBounds::ComputeMaxCoord(const VELKIBPowderBedScenario* iScenario,
                                                                 double iInflation, float& ioMaxCoord) {
  if (!iScenario) {
    WritePlainLine(kMaxCoordName, " : no scenario !!!");
    return eKIBNullObject;
  }
  VELMathBox2D box;
  const int nbTrajectories = iScenario->GetNbTrajectories();
  for (int i = 1; i <= nbTrajectories; ++i) {
    VELTORPowderBedTrajectory* trajectory = nullptr;
    VELTORPBLaserTool* tool = nullptr;
    iScenario->GetTrajectory(i, trajectory);
    iScenario->GetTool(iScenario->GetToolIdOfTrajectory(i), tool);
    if (!trajectory || !tool || !trajectory->IsPowderBedTrajectory() || !tool->IsLaserTool()) continue;
    const double h = 0.5 * tool->GetRadius();
    // Two opposite corners are enough to grow the box by the square around a point: with h = 0.1,
    // point (3, -4) adds (2.9, -4.1) and (3.1, -3.9).
    for (const VELMathPoint2D& p : trajectory->GetPoints()) {
      box.AddInside(VELMathPoint2D(p.x - h, p.y - h));
      box.AddInside(VELMathPoint2D(p.x + h, p.y + h));
    }
  }
  // Reached when no trajectory qualified or none of those had points; returning before the
  // inflation leaves ioMaxCoord as the caller set it.
  if (box.IsEmpty()) {
    WritePlainLine(kMaxCoordName, " : scenario  box is empty !!!");
    return eKIBEmptyBox;
  }
  box.Inflate(iInflation);
  const VELMathPoint2D& low = box.GetLow();
  const VELMathPoint2D& high = box.GetHigh();
  // One bound covers both axes and both signs: a box from (-12, -3) to (8, 5) gives 12.
  ioMaxCoord = static_cast<float>(std::max({std::fabs(low.x), std::fabs(low.y), std::fabs(high.x), std::fabs(high.y)}));
  return eKIBNoError;
}

std::unique_ptr<VELPolyExactArithmetic> VELTORSPowderBedScenarioBounds::MakeArithmetic(int iMode, float iMaxCoord) {
  auto arithmetic = std::make_unique<VELPolyExactArithmetic>(
      iMode == VELPolyExactArithmetic::eGrid ? VELPolyExactArithmetic::eGrid : VELPolyExactArithmetic::eDouble);
  // Only the grid is sized; in double mode iMaxCoord is ignored.
  if (arithmetic->GetMode() == VELPolyExactArithmetic::eGrid) arithmetic->SetMaxCoord(iMaxCoord);
  return arithmetic;
}
