#include "VELTORMatchBorderIn2DOper.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <string_view>

#include "VELTORDumpOutput.h"
#include "VELTORLoadSwitches.h"
#include "VELTORModuleDumps.h"
#include "VELTORProcessStatics.h"
#include "VELTORZoneOpsText.h"
#include "math/VELMathBox2D.h"
#include "math/VELMathConstants.h"
#include "mesh/VELPolySurfaceBorderLoopsExtractor.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "stream/VELLogLines.h"

namespace {

using VertexPoint = VELTORMatchBorderIn2DOper::VertexPoint3D_t;
using Loop = std::vector<VertexPoint>;

/// Radii of the circles the two sides of a matched loop are mapped onto: distinct, so that the
/// pairing by nearest point compares the two samplings, never a point with itself.
constexpr double kTopCircleRadius = 101.0;
constexpr double kBotCircleRadius = 100.0;
/// Squared starting distance of the nearest-point scan on the circles (far beyond any point).
constexpr double kFarSquaredDistance = 1e30;

/// The error line of this operator: "[Error]" + the check + " " + source file + ":" + line.
void WriteCheckError(std::string_view iCheck, int iLine) {
  vel::log::WritePlain("[Error]" + std::string(iCheck) + " " + __FILE__ + ":" + std::to_string(iLine) + "\n");
}

double SquaredDistance2D(const VertexPoint& iA, const VertexPoint& iB) {
  const double dx = iA.x - iB.x;
  const double dy = iA.y - iB.y;
  return dx * dx + dy * dy;
}

bool IsSamePosition2D(const VertexPoint& iA, const VertexPoint& iB) { return iA.x == iB.x && iA.y == iB.y; }

/// Whether iA comes before iB in the start order: greatest x first, then greatest y, then z.
bool IsGreater(const VertexPoint& iA, const VertexPoint& iB) {
  if (iA.x != iB.x) return iA.x > iB.x;
  if (iA.y != iB.y) return iA.y > iB.y;
  return iA.z > iB.z;
}

Loop Rotated(const Loop& iLoop, int iStart) {
  Loop rotated;
  rotated.reserve(iLoop.size());
  const std::size_t n = iLoop.size();
  for (std::size_t i = 0; i < n; ++i) rotated.push_back(iLoop[(i + static_cast<std::size_t>(iStart)) % n]);
  return rotated;
}

VertexPoint Placed(const VertexPoint& iVertex, const VELMathTransformation& iTransformation) {
  const VELMathPoint p = iTransformation * VELMathPoint(iVertex.x, iVertex.y, iVertex.z);
  return {iVertex.VertexId, p.x, p.y, p.z};
}

/// The closed xy length of the loop (closing segment included); 0 for an empty loop.
double LoopLength2D(const Loop& iLoop) {
  double length = 0.0;
  for (std::size_t i = 0; i < iLoop.size(); ++i)
    length += std::sqrt(SquaredDistance2D(iLoop[i], iLoop[(i + 1) % iLoop.size()]));
  return length;
}

struct CirclePoint {
  double x = 0.0;
  double y = 0.0;
};

/// Vertex k at the angle 2 pi s_k / L of a circle of radius iRadius, s_k the xy arc length from
/// vertex 0. A loop of length 0 (every vertex at one xy position) spreads its vertices evenly in
/// angle instead, so that no angle is a division by zero.
std::vector<CirclePoint> MapLoopOnCircle(const Loop& iLoop, double iRadius) {
  std::vector<CirclePoint> points;
  points.reserve(iLoop.size());
  const double length = LoopLength2D(iLoop);
  const double n = static_cast<double>(iLoop.size());
  double arc = 0.0;
  for (std::size_t k = 0; k < iLoop.size(); ++k) {
    if (k > 0) arc += std::sqrt(SquaredDistance2D(iLoop[k - 1], iLoop[k]));
    const double angle = length > 0.0 ? VELMath2Pi * arc / length
                                      : VELMath2Pi * static_cast<double>(k) / n;
    points.push_back({iRadius * std::cos(angle), iRadius * std::sin(angle)});
  }
  return points;
}

int NearestOnCircle(const CirclePoint& iPoint, const std::vector<CirclePoint>& iOthers) {
  int nearest = 0;
  double best = kFarSquaredDistance;
  for (std::size_t k = 0; k < iOthers.size(); ++k) {
    const double dx = iPoint.x - iOthers[k].x;
    const double dy = iPoint.y - iOthers[k].y;
    const double d = dx * dx + dy * dy;
    if (d < best) best = d, nearest = static_cast<int>(k);
  }
  return nearest;
}

/// Pairs (index in A, index in B) running once around both samplings in the same direction; every
/// point of A and of B occurs. Both samplings hold at least one point.
std::vector<std::pair<int, int>> MatchCirclePoints(const std::vector<CirclePoint>& iA,
                                                   const std::vector<CirclePoint>& iB) {
  std::vector<std::pair<int, int>> pairs;
  const int nB = static_cast<int>(iB.size());
  const int lastA = static_cast<int>(iA.size()) - 1;
  bool hasLastOfB = false;
  const auto emit = [&](int iIndexA, int iIndexB) {
    pairs.emplace_back(iIndexA, iIndexB);
    if (iIndexB == nB - 1) hasLastOfB = true;
  };
  int previous = NearestOnCircle(iA[0], iB);
  emit(0, previous);
  for (int i = 1; i <= lastA; ++i) {
    int j = NearestOnCircle(iA[static_cast<std::size_t>(i)], iB);
    if (j < previous) j += nB;
    if (j == previous) {
      emit(i, previous);
    } else {
      for (int k = previous + 1; k <= j; ++k) emit(i, k % nB);
    }
    previous = j % nB;
  }
  if (!hasLastOfB)
    for (int k = previous + 1; k <= nB - 1; ++k) emit(lastA, k);
  return pairs;
}

VELMathPoint ToPoint(const VertexPoint& iVertex) { return {iVertex.x, iVertex.y, iVertex.z}; }

double Distance2D(const VELMathPoint& iA, const VELMathPoint& iB) { return std::hypot(iA.x - iB.x, iA.y - iB.y); }

VELMathPoint Interpolated(const VELMathPoint& iFrom, const VELMathPoint& iTo, double iRatio) {
  return {iFrom.x + iRatio * (iTo.x - iFrom.x), iFrom.y + iRatio * (iTo.y - iFrom.y),
          iFrom.z + iRatio * (iTo.z - iFrom.z)};
}

/// The box-to-box transformation in xy; an axis on which the first box is flat keeps scale 1
/// and maps the low corners onto each other.
VELMathTransformation BoxToBox(const VELMathPoint2D& iLow1, const VELMathPoint2D& iHigh1, const VELMathPoint2D& iLow2,
                               const VELMathPoint2D& iHigh2) {
  const double size1x = iHigh1.x - iLow1.x;
  const double size1y = iHigh1.y - iLow1.y;
  const double sx = size1x != 0.0 ? (iHigh2.x - iLow2.x) / size1x : 1.0;
  const double sy = size1y != 0.0 ? (iHigh2.y - iLow2.y) / size1y : 1.0;
  return VELMathTransformation(VELMath3x3Matrix(sx, 0.0, 0.0, 0.0, sy, 0.0, 0.0, 0.0, 1.0),
                               VELMathVector(iLow2.x - sx * iLow1.x, iLow2.y - sy * iLow1.y, 0.0));
}

}  // namespace

VELTORMatchBorderIn2DOper::VELTORMatchBorderIn2DOper(const VELPolyExactArithmetic* /*iArithmetic*/) {}

void VELTORMatchBorderIn2DOper::SetTransformations(VELMathTransformation iTop, VELMathTransformation iBot) {
  _TopTransformation = iTop;
  _BotTransformation = iBot;
}

bool VELTORMatchBorderIn2DOper::Run(VELIPolyMesh& iTop, VELIPolyMesh& iBot, std::vector<MatchedLoop_t>& oMatcheds) {
  const auto steps = [&]() -> bool {
    if (VELTORLoadSwitches::GetMatchBorderIn2DOperSaveInput()) SaveInput(iTop, iBot);
    const std::size_t first = oMatcheds.size();
    int nbTop = 0;
    int nbBot = 0;
    if (!MatchLoop(iTop, iBot, oMatcheds, nbTop, nbBot)) {
      WriteCheckError("MatchLoop(iTop, iBot, oMatcheds, nbTop, nbBot)", __LINE__);
      return false;
    }
    for (std::size_t m = first; m < oMatcheds.size(); ++m) {
      MatchedLoop_t& match = oMatcheds[m];
      if (!AdaptLoop(iTop, iBot, match) || match.TopLoop.size() != match.BotLoop.size()) {
        WriteCheckError("AdaptLoop(iTop, iBot, match)", __LINE__);
        return false;
      }
    }
    return true;
  };
  // No exception leaves the operator: an allocation failure is a failed run.
  try {
    return steps();
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("the border matching failed: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR("the border matching failed");
  }
  return false;
}

bool VELTORMatchBorderIn2DOper::MatchLoop(const VELIPolyMesh& iTop, const VELIPolyMesh& iBot,
                                          std::vector<MatchedLoop_t>& oMatcheds, int& oNbTop, int& oNbBot) {
  VELPolySurfaceBorderLoopsExtractor loopTopOper(iTop);
  VELPolySurfaceBorderLoopsExtractor loopBotOper(iBot);
  if (S_OK != loopTopOper.Run()) {
    WriteCheckError("S_OK == loopTopOper.Run()", __LINE__);
    return false;
  }
  if (S_OK != loopBotOper.Run()) {
    WriteCheckError("S_OK == loopBotOper.Run()", __LINE__);
    return false;
  }
  // The points go back through the inverses: a singular transformation cannot be undone, so it is
  // refused before anything is appended.
  VELMathTransformation topInverse;
  VELMathTransformation botInverse;
  if (S_OK != _TopTransformation.ComputeInverse(topInverse)) {
    WriteCheckError("S_OK == _TopTransformation.ComputeInverse(topInverse)", __LINE__);
    return false;
  }
  if (S_OK != _BotTransformation.ComputeInverse(botInverse)) {
    WriteCheckError("S_OK == _BotTransformation.ComputeInverse(botInverse)", __LINE__);
    return false;
  }
  oNbTop = loopTopOper.GetNbLoops();
  oNbBot = loopBotOper.GetNbLoops();

  std::vector<Loop> topLoops;
  std::vector<Loop> botLoops;
  Fill3DLoop(iTop, loopTopOper, topLoops, false, _TopTransformation);
  Fill3DLoop(iBot, loopBotOper, botLoops, true, _BotTransformation);

  const std::size_t first = oMatcheds.size();
  for (const Loop& top : topLoops) {
    std::vector<NearestIn2D> candidates;
    for (const Loop& bot : botLoops) {
      const NearestIn2D nearest = GetNearestMatchIn2D(top, bot);
      if (nearest.Distance < 0.0) continue;
      if (nearest.Distance == 0.0) {
        candidates.assign(1, nearest);
        break;
      }
      candidates.push_back(nearest);
    }
    if (candidates.empty()) break;
    // Stable, so that equally near bottom loops are taken in their sorted order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const NearestIn2D& a, const NearestIn2D& b) { return a.Distance < b.Distance; });
    const NearestIn2D& chosen = candidates.front();
    MatchedLoop_t match;
    match.TopLoop = Rotated(*chosen.Loop1, chosen.Index1);
    match.BotLoop = Rotated(*chosen.Loop2, chosen.Index2);
    oMatcheds.push_back(std::move(match));
  }
  for (std::size_t m = first; m < oMatcheds.size(); ++m) {
    for (VertexPoint& vertex : oMatcheds[m].TopLoop) vertex = Placed(vertex, topInverse);
    for (VertexPoint& vertex : oMatcheds[m].BotLoop) vertex = Placed(vertex, botInverse);
  }
  return oNbTop == oNbBot;
}

void VELTORMatchBorderIn2DOper::Fill3DLoop(const VELIPolyMesh& iMesh, VELPolySurfaceBorderLoopsExtractor& iExtractor,
                                           std::vector<std::vector<VertexPoint3D_t>>& oLoops, bool iReverse,
                                           VELMathTransformation iTransformation) {
  const rpl::SharedPtr<const VELIPolySurfaceVertexPositionLayer> positions = iMesh.GetVertexPositionConstLayer();
  for (const std::vector<int>& ids : iExtractor.GetLoops()) {
    Loop loop;
    loop.reserve(ids.size());
    for (const int id : ids) {
      const VELMathPoint p = iTransformation * positions->GetPosition(id);
      loop.push_back({id, p.x, p.y, p.z});
    }
    if (iReverse) std::reverse(loop.begin(), loop.end());
    if (loop.empty()) continue;
    // The first greatest vertex in loop order, so that equal positions give one answer.
    int start = 0;
    for (std::size_t k = 1; k < loop.size(); ++k)
      if (IsGreater(loop[k], loop[static_cast<std::size_t>(start)])) start = static_cast<int>(k);
    oLoops.push_back(Rotated(loop, start));
  }
  std::stable_sort(oLoops.begin(), oLoops.end(), [](const Loop& a, const Loop& b) {
    if (a.empty() || b.empty()) return !a.empty() && b.empty();
    return IsGreater(a.front(), b.front());
  });
}

VELTORMatchBorderIn2DOper::NearestIn2D VELTORMatchBorderIn2DOper::GetNearestMatchIn2D(
    const std::vector<VertexPoint3D_t>& iFirst, const std::vector<VertexPoint3D_t>& iSecond) {
  NearestIn2D nearest;
  nearest.Loop1 = &iFirst;
  nearest.Loop2 = &iSecond;
  double best = -1.0;
  for (std::size_t i = 0; i < iFirst.size(); ++i) {
    for (std::size_t j = 0; j < iSecond.size(); ++j) {
      // An exact contact is decided on the coordinates, not on a rounded squared distance.
      const bool isContact = IsSamePosition2D(iFirst[i], iSecond[j]);
      const double d = isContact ? 0.0 : SquaredDistance2D(iFirst[i], iSecond[j]);
      if (best < 0.0 || best > d) {
        best = d;
        nearest.Index1 = static_cast<int>(i);
        nearest.Index2 = static_cast<int>(j);
      }
      if (isContact) break;
    }
  }
  if (iFirst.empty() || iSecond.empty()) {
    nearest.Index1 = nearest.Index2 = -1;
    nearest.Distance = -1.0;
  } else {
    nearest.Distance = best > 0.0 ? std::sqrt(best) : 0.0;
  }
  return nearest;
}

bool VELTORMatchBorderIn2DOper::AdaptLoop(VELIPolyMesh& /*iTop*/, VELIPolyMesh& /*iBot*/, MatchedLoop_t& ioMatch) {
  // A side without point cannot be paired with anything.
  if (ioMatch.TopLoop.empty() || ioMatch.BotLoop.empty()) return false;
  const std::vector<CirclePoint> top = MapLoopOnCircle(ioMatch.TopLoop, kTopCircleRadius);
  const std::vector<CirclePoint> bot = MapLoopOnCircle(ioMatch.BotLoop, kBotCircleRadius);
  const bool isBotFirst = bot.size() > top.size();
  const std::vector<std::pair<int, int>> pairs = isBotFirst ? MatchCirclePoints(bot, top) : MatchCirclePoints(top, bot);
  MatchedLoop_t adapted;
  adapted.TopLoop.reserve(pairs.size());
  adapted.BotLoop.reserve(pairs.size());
  for (const auto& [a, b] : pairs) {
    const int topIndex = isBotFirst ? b : a;
    const int botIndex = isBotFirst ? a : b;
    adapted.TopLoop.push_back(ioMatch.TopLoop[static_cast<std::size_t>(topIndex)]);
    adapted.BotLoop.push_back(ioMatch.BotLoop[static_cast<std::size_t>(botIndex)]);
  }
  ioMatch.TopLoop = std::move(adapted.TopLoop);
  ioMatch.BotLoop = std::move(adapted.BotLoop);
  return ioMatch.TopLoop.size() == ioMatch.BotLoop.size();
}

bool VELTORMatchBorderIn2DOper::AdaptLoopForWire(MatchedLoop_t& iMatch, std::vector<VELMathPoint>& oTop,
                                                 std::vector<VELMathPoint>& oBot, double iTolerance) {
  oTop.clear();
  oBot.clear();
  const Loop& top = iMatch.TopLoop;
  const Loop& bot = iMatch.BotLoop;
  // Without a first point on both sides there is nothing to resample.
  if (top.empty() || bot.empty()) return true;
  oTop.push_back(ToPoint(top[0]));
  oBot.push_back(ToPoint(bot[0]));
  if (top.size() < 2) return true;
  VELMathPoint previousTop = oTop.back();
  VELMathPoint previousBot = oBot.back();
  double topLength = 0.0;
  double botLength = 0.0;
  std::size_t i = 1;
  std::size_t j = 1;
  while (j < bot.size() && i < top.size()) {
    const VELMathPoint nextTop = ToPoint(top[i]);
    const VELMathPoint nextBot = ToPoint(bot[j]);
    const double dT = Distance2D(previousTop, nextTop);
    const double dB = Distance2D(previousBot, nextBot);
    topLength += dT;
    botLength += dB;
    if (topLength - botLength < -iTolerance) {
      // The top lags: its next point is taken, the bottom gets the point at the same length.
      oTop.push_back(nextTop);
      oBot.push_back(Interpolated(previousBot, nextBot, dB > 0.0 ? dT / dB : 0.0));
      botLength = topLength;
      ++i;
    } else if (topLength - botLength > iTolerance) {
      // The top leads: the bottom's next point is taken, the top gets the point at its length.
      oTop.push_back(Interpolated(previousTop, nextTop, dT > 0.0 ? dB / dT : 0.0));
      oBot.push_back(nextBot);
      topLength = botLength;
      ++j;
    } else {
      oTop.push_back(nextTop);
      oBot.push_back(nextBot);
      ++i;
      ++j;
    }
    previousTop = oTop.back();
    previousBot = oBot.back();
  }
  return oTop.size() == oBot.size();
}

VELMathTransformation VELTORMatchBorderIn2DOper::AutoDetectTranslateScale2D(VELIPolyMesh& iFirst,
                                                                            VELIPolyMesh& iSecond) {
  VELMathBox first;
  VELMathBox second;
  iFirst.GetBoundingBox(first);
  iSecond.GetBoundingBox(second);
  // An empty mesh has no box to map: nothing moves.
  if (first.IsEmpty() || second.IsEmpty()) return VELMathTransformation();
  return BoxToBox({first.GetLow().x, first.GetLow().y}, {first.GetHigh().x, first.GetHigh().y},
                  {second.GetLow().x, second.GetLow().y}, {second.GetHigh().x, second.GetHigh().y});
}

VELMathTransformation VELTORMatchBorderIn2DOper::AutoDetectTranslateScale2D(VELPolyPolygon2D& iFirst,
                                                                            VELPolyPolygon2D& iSecond) {
  VELMathBox2D first;
  VELMathBox2D second;
  Poly::ComputeBoundingBox(iFirst, first);
  Poly::ComputeBoundingBox(iSecond, second);
  if (first.IsEmpty() || second.IsEmpty()) return VELMathTransformation();
  return BoxToBox(first.GetLow(), first.GetHigh(), second.GetLow(), second.GetHigh());
}

void VELTORMatchBorderIn2DOper::SaveInput(VELIPolyMesh& iTop, VELIPolyMesh& iBot) const {
  std::lock_guard<std::mutex> lock(VELTORProcessStatics::GetMatchBorderDumpMutex());
  const rpl::SharedPtr<VELPolyBody> topBody = VELTORDumpOutput::BuildOneFaceBody(iTop);
  const std::string topPath = VELTORModuleDumps::MatchBorder::DUMPPOLY(*topBody, "VELTORMatchBorderIn2DOper.Top.poly");
  const rpl::SharedPtr<VELPolyBody> botBody = VELTORDumpOutput::BuildOneFaceBody(iBot);
  const std::string botPath = VELTORModuleDumps::MatchBorder::DUMPPOLY(*botBody, "VELTORMatchBorderIn2DOper.Bot.poly");
  std::string json = "{\n";
  json += "\"Top\":\"" + VELTORZoneOpsText::EscapeJSON(topPath) + "\",\n";
  json += "\"Bot\":\"" + VELTORZoneOpsText::EscapeJSON(botPath) + "\",\n";
  json += "\"Tolerance\":" + VELTORZoneOpsText::FormatFixed(_Tolerance) + "\n";
  json += "}\n";
  VELTORModuleDumps::MatchBorder::DumpFile(json, "VELTORMatchBorderIn2DOper.json");
  ++VELTORProcessStatics::GetMatchBorderDumpCounter();
}
