// The static helpers of the wire-support interface on a pair of paired wires.
#include <algorithm>
#include <cmath>

#include "VELTORSimplifyPolylinesByChordDistance.h"
#include "VELTORWireSupport.h"
#include "exact/VELMathExactPredicates.h"
#include "math/VELMathLine.h"
#include "stream/VELRPLOutput.h"

namespace {

/// The cut points lie this much beyond the anchor's reach, so that the tall run clears it.
constexpr double kReachMargin = 1.001;

using Points = std::vector<VELMathPoint>;

VELMathVector Unit(const VELMathVector& iVector) {
  VELMathVector unit = iVector;
  unit.Normalize();
  return unit;
}

// True when the two direction vectors are parallel (or one is null), decided exactly on the
// differences of the input points: all three 2x2 minors of their cross product vanish.
bool AreParallel(const VELMathPoint& iFrom1, const VELMathPoint& iTo1, const VELMathPoint& iFrom2,
                 const VELMathPoint& iTo2) {
  const auto minor = [&](int i, int j) {
    return VELExpSignOfDeterminant(iFrom1[i], iFrom1[j], iTo1[i], iTo1[j], iFrom2[i], iFrom2[j], iTo2[i], iTo2[j]);
  };
  return minor(0, 1) == 0 && minor(0, 2) == 0 && minor(1, 2) == 0;
}

// The cut points between the last pair of the runs (Pp, Qp) and the pair (P, Q), where the pair
// distance crosses the reach: on the top segment, nearest to the bottom segment's line shifted
// by iOffset towards the top; by linear interpolation of the pair distance where that is not
// defined or falls off the top segment.
void CutPoints(const VELMathPoint& Pp, const VELMathPoint& Qp, const VELMathPoint& P, const VELMathPoint& Q,
               double iOffset, VELMathPoint& oX, VELMathPoint& oY) {
  const bool degenerate = Pp == P || Qp == Q || Pp == Qp || AreParallel(Pp, P, Qp, Q);
  if (!degenerate) {
    const VELMathVector dT = Unit(P - Pp);
    const VELMathVector dB = Unit(Q - Qp);
    const VELMathVector dV = Unit(Pp - Qp);
    const VELMathLine topLine(Pp, dT);
    const VELMathLine shiftedLine(Qp + dV * iOffset, dB);
    double s = 0.0, t = 0.0;
    topLine.DistanceTo(shiftedLine, s, t);
    if (std::isfinite(s) && std::isfinite(t) && s >= 0.0 && s <= P.DistanceTo(Pp)) {
      oX = topLine.EvalPoint(s);
      oY = Qp + dB * t;
      return;
    }
  }
  const double hPrevious = Pp.DistanceTo(Qp);
  const double hCurrent = P.DistanceTo(Q);
  double lambda = hCurrent != hPrevious ? (iOffset - hPrevious) / (hCurrent - hPrevious) : 0.5;
  if (!std::isfinite(lambda)) lambda = 0.5;
  lambda = std::clamp(lambda, 0.0, 1.0);
  oX = Pp.Lerp(P, lambda);
  oY = Qp.Lerp(Q, lambda);
}

}  // namespace

void VELTORWireSupport::CheckAndRepairLoopForWire(std::vector<VELMathPoint>& ioTop, std::vector<VELMathPoint>& ioBottom) {
  // Pair i reads bottom point i: a bottom wire shorter than the top one is outside the contract.
  if (ioTop.size() < 2 || ioBottom.size() < ioTop.size()) return;
  Points top{ioTop[0]}, bottom{ioBottom[0]};
  bool repaired = false;
  for (std::size_t i = 1; i < ioTop.size(); ++i) {
    const double dTop = top.back().DistanceTo(ioTop[i]);
    const double dBottom = bottom.back().DistanceTo(ioBottom[i]);
    if (dTop <= 0.0 || dBottom <= 0.0) {
      VELRPLOutput::GetOut() << "same point in 2d not compatible with wire dt" << dTop << " db" << dBottom << "\n";
      repaired = true;
      continue;
    }
    top.push_back(ioTop[i]);
    bottom.push_back(ioBottom[i]);
  }
  if (!repaired) return;
  ioTop = std::move(top);
  ioBottom = std::move(bottom);
}

void VELTORWireSupport::FragmentForAnchors(VELTORSupportAnchor* iTopAnchor, VELTORSupportAnchor* iBottomAnchor,
                                           std::vector<VELMathPoint> iTop, std::vector<VELMathPoint> iBottom,
                                           std::vector<WirePair>& oTallRuns, std::vector<WirePair>& oShortRuns) {
  if (iTop.empty() || iBottom.size() < iTop.size()) return;
  const double topLow = iTopAnchor ? iTopAnchor->GetUseFullBox().GetLow().y : 0.0;
  const double bottomHigh = iBottomAnchor ? iBottomAnchor->GetUseFullBox().GetHigh().y : 0.0;
  const double tTop = iTopAnchor ? topLow * topLow : 0.0;
  const double tBottom = iBottomAnchor ? bottomHigh * bottomHigh : 0.0;
  const double offset = std::sqrt(std::max(tTop, tBottom)) * kReachMargin;
  const auto isTall = [&](std::size_t i) {
    const double d2 = iTop[i].SquareDistanceTo(iBottom[i]);
    return d2 > tTop && d2 > tBottom;
  };
  Points top{iTop[0]}, bottom{iBottom[0]};
  bool tall = isTall(0);
  for (std::size_t i = 1; i < iTop.size(); ++i) {
    const VELMathPoint& P = iTop[i];
    const VELMathPoint& Q = iBottom[i];
    if (isTall(i) == tall) {
      top.push_back(P);
      bottom.push_back(Q);
      continue;
    }
    VELMathPoint X, Y;
    CutPoints(top.back(), bottom.back(), P, Q, offset, X, Y);
    top.push_back(X);
    bottom.push_back(Y);
    (tall ? oTallRuns : oShortRuns).emplace_back(std::move(top), std::move(bottom));
    top = {X, P};
    bottom = {Y, Q};
    tall = !tall;
  }
  (tall ? oTallRuns : oShortRuns).emplace_back(std::move(top), std::move(bottom));
}

VELTORWireSupport::WirePair VELTORWireSupport::OptimizeCoupleWire(std::vector<VELMathPoint>& iTop,
                                                                  std::vector<VELMathPoint>& iBottom,
                                                                  double iTolerance) {
  std::vector<std::vector<VELMathPoint>> simplified = SimplifyPolylinesByChordDistance({iTop, iBottom}, iTolerance);
  if (simplified.size() != 2) return {iTop, iBottom};
  return {std::move(simplified[0]), std::move(simplified[1])};
}
