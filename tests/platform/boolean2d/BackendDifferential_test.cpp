// Both backends of the 2D Boolean on adversarial inputs: the integer backend's result must be a
// valid polygon with the exact engine's faces, holes and membership (up to slivers thinner
// than its grid), and an area within the grid rounding. A failing case is shrunk to a small one
// and printed with 17 digits.
//
// Cases: VEL_BOOLEAN_DIFFERENTIAL_CASES (default 10,000 in optimised builds, 1,000 in builds with
// assertions or sanitizers), seeded by VEL_BOOLEAN_DIFFERENTIAL_SEED (default 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "boolean2d/VELPolyBooleanOper2D.h"
#include "boolean2d/VELPolyClipperBoolean2D.h"
#include "boolean2d/VELPolySegmentContacts2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"

using namespace vel::boolean2d;

namespace {

using Loop = std::vector<VELMathPoint2D>;
using Face = std::vector<Loop>;  // loops of one fill group, read even-odd

struct Case {
  std::string m_Category;
  std::vector<Face> m_Operands[2];
  OverlayRule2D m_Rule = OverlayRule2D::eUnion;
};

OverlayInput2D BuildInput(const Case& iCase) {
  OverlayInput2D input;
  int group = 0;
  for (int operand = 0; operand < 2; ++operand)
    for (const Face& face : iCase.m_Operands[operand]) {
      for (const Loop& loop : face) {
        const int first = int(input.m_Vertices.size());
        input.m_Vertices.insert(input.m_Vertices.end(), loop.begin(), loop.end());
        const int n = int(loop.size());
        for (int k = 0; k < n; ++k) input.m_Bars.push_back({first + k, first + (k + 1) % n, operand, group, 0});
      }
      ++group;
    }
  return input;
}

const char* RuleName(OverlayRule2D iRule) {
  return iRule == OverlayRule2D::eUnion ? "union" : iRule == OverlayRule2D::eIntersection ? "intersection" : "difference";
}

std::string Describe(const Case& iCase) {
  std::ostringstream out;
  out << std::setprecision(17) << iCase.m_Category << ", " << RuleName(iCase.m_Rule) << "\n";
  for (int operand = 0; operand < 2; ++operand)
    for (const Face& face : iCase.m_Operands[operand]) {
      out << "  operand " << operand << " face:\n";
      for (const Loop& loop : face) {
        out << "   ";
        for (const VELMathPoint2D& p : loop) out << " (" << p.x << ", " << p.y << ")";
        out << "\n";
      }
    }
  return out.str();
}

// ---------------------------------------------------------------------------------------------
// Checks of one result.

std::vector<VELMathPoint2D> Positions(const FastResult2D& iResult) {
  std::vector<VELMathPoint2D> points;
  for (const FastVertex2D& v : iResult.m_Vertices) points.push_back(v.m_Position);
  return points;
}

double LoopArea(const std::vector<VELMathPoint2D>& iPoints, const std::vector<int>& iLoop) {
  double area = 0;
  for (size_t k = 0; k < iLoop.size(); ++k) {
    const VELMathPoint2D& p = iPoints[size_t(iLoop[k])];
    const VELMathPoint2D& q = iPoints[size_t(iLoop[(k + 1) % iLoop.size()])];
    area += (p.x * q.y - q.x * p.y) / 2;
  }
  return area;
}

double ResultArea(const FastResult2D& iResult) {
  const auto points = Positions(iResult);
  double area = 0;
  for (const FastFace2D& face : iResult.m_Faces)
    for (const auto& loop : face.m_Loops) area += LoopArea(points, loop);
  return area;
}

// Exact even-odd test of a point against loops; nullopt when the point lies on a bar.
std::optional<bool> IsInside(const std::vector<VELMathPoint2D>& iPoints, const std::vector<std::vector<int>>& iLoops,
                             const VELMathPoint2D& r) {
  bool inside = false;
  for (const auto& loop : iLoops)
    for (size_t k = 0; k < loop.size(); ++k) {
      const VELMathPoint2D& a = iPoints[size_t(loop[k])];
      const VELMathPoint2D& b = iPoints[size_t(loop[(k + 1) % loop.size()])];
      const int turn = Orientation2D(a, b, r);
      if (turn == 0 && std::min(a.x, b.x) <= r.x && r.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= r.y &&
          r.y <= std::max(a.y, b.y))
        return std::nullopt;
      if ((a.y > r.y) == (b.y > r.y)) continue;
      if ((a.y < b.y ? turn : -turn) > 0) inside = !inside;
    }
  return inside;
}

// What is wrong with a result as a polygon (empty when nothing): positions distinct, bars
// meeting only at shared vertices, loops oriented, holes inside their outer loop.
std::string ValidityFault(const FastResult2D& iResult) {
  const auto points = Positions(iResult);
  std::vector<int> used;
  std::vector<std::pair<int, int>> bars;
  for (const FastFace2D& face : iResult.m_Faces) {
    if (face.m_Loops.empty()) return "a face without loops";
    for (size_t l = 0; l < face.m_Loops.size(); ++l) {
      const auto& loop = face.m_Loops[l];
      if (loop.size() < 3) return "a loop of fewer than three vertices";
      for (size_t k = 0; k < loop.size(); ++k) {
        if (loop[k] < 0 || size_t(loop[k]) >= points.size()) return "a loop names a missing vertex";
        bars.emplace_back(loop[k], loop[(k + 1) % loop.size()]);
        used.push_back(loop[k]);
      }
      const int orientation = LoopOrientation2D(points, loop);
      if (orientation != (l == 0 ? 1 : -1)) return l == 0 ? "an outer loop not counter-clockwise" : "a hole not clockwise";
    }
    for (size_t l = 1; l < face.m_Loops.size(); ++l) {
      for (int v : face.m_Loops[l]) {
        const auto inside = IsInside(points, {face.m_Loops[0]}, points[size_t(v)]);
        if (inside && !*inside) return "a hole outside its face";
      }
    }
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  if (HasCoincidentPoints2D(points, used)) return "two vertices at one position";
  SegmentContacts2D contacts;
  FindSegmentContacts2D(points, bars, false, contacts);
  if (contacts.m_Crossing) return "two bars cross";
  if (!contacts.m_Splits.empty()) return "a vertex lies inside a bar without splitting it";
  if (!contacts.m_Duplicates.empty()) return "a bar lies twice in the result";
  return {};
}

// The smallest distance from a vertex of the result to a bar not ending at it.
double Clearance(const FastResult2D& iResult) {
  const auto points = Positions(iResult);
  std::vector<std::pair<int, int>> bars;
  std::vector<int> vertices;
  for (const FastFace2D& face : iResult.m_Faces)
    for (const auto& loop : face.m_Loops)
      for (size_t k = 0; k < loop.size(); ++k) bars.emplace_back(loop[k], loop[(k + 1) % loop.size()]), vertices.push_back(loop[k]);
  double clearance = INFINITY;
  for (int v : vertices)
    for (const auto& [s, t] : bars) {
      if (s == v || t == v) continue;
      const VELMathPoint2D &p = points[size_t(v)], &a = points[size_t(s)], &b = points[size_t(t)];
      const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
      const double u = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
      clearance = std::min(clearance, std::hypot(p.x - a.x - u * dx, p.y - a.y - u * dy));
    }
  return clearance;
}

// A point well inside the face (the middle of its widest inner span on a horizontal line
// between two vertex heights of its loops), with the span's half width.
std::pair<VELMathPoint2D, double> InnerPoint(const std::vector<VELMathPoint2D>& iPoints, const FastFace2D& iFace) {
  std::vector<double> heights;
  for (const auto& loop : iFace.m_Loops)
    for (int v : loop) heights.push_back(iPoints[size_t(v)].y);
  std::sort(heights.begin(), heights.end());
  std::pair<VELMathPoint2D, double> best{{0, 0}, -1};
  for (size_t k = 0; k + 1 < heights.size(); ++k) {
    if (heights[k + 1] - heights[k] <= 0) continue;
    const double y = heights[k] + (heights[k + 1] - heights[k]) * 0.5;
    std::vector<double> xs;
    for (const auto& loop : iFace.m_Loops)
      for (size_t i = 0; i < loop.size(); ++i) {
        const VELMathPoint2D& a = iPoints[size_t(loop[i])];
        const VELMathPoint2D& b = iPoints[size_t(loop[(i + 1) % loop.size()])];
        if ((a.y > y) == (b.y > y)) continue;
        xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
      }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      const double half = std::min((xs[i + 1] - xs[i]) / 2, (heights[k + 1] - heights[k]) / 2);
      if (half > best.second) best = {{(xs[i] + xs[i + 1]) / 2, y}, half};
    }
  }
  return best;
}

struct Tally {
  int m_Compared = 0;   // structure compared
  int m_OperatorRuns = 0;  // cases run through the operator too
  int m_Fallbacks = 0;  // the integer backend handed the run to the exact engine
};

// What differs between an integer result and the exact one (empty when they agree): validity
// is the caller's, here areas and, where the exact result has no feature thinner than a few
// grid steps (thinner slivers may vanish or merge on the grid), faces, holes and membership.
std::string Compare(const OverlayInput2D& input, const FastResult2D& exact, const FastResult2D& integer, double step,
                    Tally* ioTally = nullptr) {
  double perimeter = 0;
  for (const InputBar2D& bar : input.m_Bars) perimeter += input.m_Vertices[size_t(bar.m_Start)].DistanceTo(input.m_Vertices[size_t(bar.m_End)]);
  const double areaTolerance = 2 * perimeter * step;
  const double areas[2] = {ResultArea(exact), ResultArea(integer)};
  if (std::abs(areas[0] - areas[1]) > areaTolerance) {
    std::ostringstream out;
    out << std::setprecision(17) << "areas differ: exact " << areas[0] << ", integer " << areas[1];
    return out.str();
  }
  // Structure is compared where neither result has a feature thinner than a few grid steps
  // (thinner slivers may vanish, appear or merge on the grid).
  if (std::min(Clearance(exact), Clearance(integer)) < 8 * step) return {};
  if (ioTally) ++ioTally->m_Compared;
  const FastResult2D* results[2] = {&exact, &integer};
  // Faces wider than the slivers (an inner span of 8 steps) on one side need as many faces of
  // at least 2 steps on the other: a face near the threshold may lose a step or two on the grid.
  size_t wide[2] = {0, 0}, loose[2] = {0, 0};
  for (int k = 0; k < 2; ++k)
    for (const FastFace2D& face : results[k]->m_Faces) {
      const double half = InnerPoint(Positions(*results[k]), face).second;
      wide[k] += half >= 8 * step;
      loose[k] += half >= 2 * step;
    }
  if (wide[0] > loose[1] || wide[1] > loose[0])
    return "face counts differ: exact " + std::to_string(wide[0]) + ", integer " + std::to_string(wide[1]);
  for (int from = 0; from < 2; ++from) {
    const auto points = Positions(*results[from]);
    const auto otherPoints = Positions(*results[1 - from]);
    std::vector<int> matched(results[1 - from]->m_Faces.size(), 0);
    for (const FastFace2D& face : results[from]->m_Faces) {
      const auto [point, half] = InnerPoint(points, face);
      if (half < 8 * step) continue;
      int inside = -1, count = 0;
      bool onBar = false;  // the point lies on a bar of the other result: it decides nothing
      for (size_t g = 0; g < results[1 - from]->m_Faces.size(); ++g) {
        const FastFace2D& other = results[1 - from]->m_Faces[g];
        const auto in = IsInside(otherPoints, other.m_Loops, point);
        onBar = onBar || !in;
        if (in && *in) inside = int(g), ++count;
      }
      if (onBar) continue;
      if (count != 1) return std::string("a face of the ") + (from ? "integer" : "exact") + " result lies in " +
                             std::to_string(count) + " faces of the other";
      if (results[1 - from]->m_Faces[size_t(inside)].m_Loops.size() != face.m_Loops.size())
        return "hole counts of matching faces differ";
      if (++matched[size_t(inside)] > 1) return "two faces of one result lie in one face of the other";
    }
  }
  return {};
}


using Backend = FastCode (*)(const OverlayInput2D&, OverlayRule2D, FastResult2D&);

std::string Disagreement(const Case& iCase, Tally* ioTally = nullptr, Backend iBackend = &RunIntegerBoolean2D) {
  const OverlayInput2D input = BuildInput(iCase);
  FastResult2D exact, integer;
  if (RunExactBoolean2D(input, iCase.m_Rule, exact) != eFastOk) return {};  // not this test's concern
  if (iBackend(input, iCase.m_Rule, integer) != eFastOk) return "the integer backend failed";
  if (std::string fault = ValidityFault(integer); !fault.empty()) return "integer result: " + fault;
  if (integer.m_FromExactEngine) {
    if (ioTally) ++ioTally->m_Fallbacks;
    return {};
  }
  return Compare(input, exact, integer, integer.m_GridStep, ioTally);
}

// ---------------------------------------------------------------------------------------------
// The generator.

struct Generator {
  std::mt19937_64 m_Random;
  explicit Generator(uint64_t iSeed) : m_Random(iSeed) {}

  double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(m_Random); }
  int Int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(m_Random); }
  bool Coin() { return m_Random() & 1; }

  Loop Star(double cx, double cy, double rmin, double rmax, int n) {
    std::vector<double> angles(static_cast<size_t>(n), 0.0);
    for (double& a : angles) a = Uniform(0, 2 * M_PI);
    std::sort(angles.begin(), angles.end());
    Loop loop;
    for (double a : angles) {
      const double r = Uniform(rmin, rmax);
      loop.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    if (Coin()) std::reverse(loop.begin(), loop.end());
    return loop;
  }
  Loop Triangle(double scale = 1) {
    return {{Uniform(-1, 1) * scale, Uniform(-1, 1) * scale}, {Uniform(-1, 1) * scale, Uniform(-1, 1) * scale},
            {Uniform(-1, 1) * scale, Uniform(-1, 1) * scale}};
  }
  // A point on the bar a-b (rounded to double: on the bar within an ulp, or exactly on it
  // for axis-aligned bars and dyadic parameters).
  VELMathPoint2D On(const VELMathPoint2D& a, const VELMathPoint2D& b, double t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
  }
  double Dyadic() { return double(Int(1, 15)) / 16; }
  // A grid-aligned polygon: a rectangle with corners on multiples of 1/4.
  Loop Box() {
    const double x0 = Int(-8, 4) / 4.0, y0 = Int(-8, 4) / 4.0;
    const double x1 = x0 + Int(1, 8) / 4.0, y1 = y0 + Int(1, 8) / 4.0;
    Loop loop{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (Coin()) std::reverse(loop.begin(), loop.end());
    return loop;
  }

  Case Make(int iCategory) {
    Case c;
    std::vector<Face>& a = c.m_Operands[0];
    std::vector<Face>& b = c.m_Operands[1];
    switch (iCategory) {
      case 0: {  // random polygons with holes
        c.m_Category = "polygons with holes";
        for (auto* operand : {&a, &b}) {
          const double cx = Uniform(-1, 1), cy = Uniform(-1, 1);
          operand->push_back({Star(cx, cy, 1.2, 2, Int(5, 12)), Star(cx, cy, 0.3, 0.9, Int(3, 8))});
        }
        break;
      }
      case 1: {  // shared edges: operand 1 reuses a run of operand 0's vertices
        c.m_Category = "shared edges";
        Loop s = Star(0, 0, 1, 2, Int(5, 10));
        a.push_back({s});
        Loop t(s.begin(), s.begin() + Int(2, int(s.size()) - 1));
        t.push_back({Uniform(-4, 4), Uniform(-4, 4)});
        b.push_back({t});
        break;
      }
      case 2: {  // shared vertices
        c.m_Category = "shared vertices";
        Loop s = Star(0, 0, 1, 2, Int(4, 9)), t = Star(Uniform(-1, 1), Uniform(-1, 1), 1, 2, Int(4, 9));
        for (int k = 0; k < 3; ++k) t[size_t(Int(0, int(t.size()) - 1))] = s[size_t(Int(0, int(s.size()) - 1))];
        a.push_back({s});
        b.push_back({t});
        break;
      }
      case 3: {  // collinear overlaps on a grid of quarters
        c.m_Category = "collinear overlaps";
        for (int k = Int(1, 3); k > 0; --k) a.push_back({Box()});
        for (int k = Int(1, 3); k > 0; --k) b.push_back({Box()});
        break;
      }
      case 4: {  // T-junctions: vertices of one operand on bars of the other
        c.m_Category = "T-junctions";
        Loop s = Star(0, 0, 1, 2, Int(4, 8));
        a.push_back({s});
        Loop t;
        for (int k = Int(1, 3); k > 0; --k) {
          const size_t i = size_t(Int(0, int(s.size()) - 1));
          t.push_back(On(s[i], s[(i + 1) % s.size()], Dyadic()));
        }
        t.push_back({Uniform(-3, 3), Uniform(-3, 3)});
        if (t.size() < 3) t.push_back({Uniform(-3, 3), Uniform(-3, 3)});
        b.push_back({t});
        break;
      }
      case 5: {  // near-collinear vertices
        c.m_Category = "near-collinear vertices";
        Loop s = Star(0, 0, 1, 2, Int(4, 8));
        a.push_back({s});
        Loop t;
        for (int k = 0; k < 3; ++k) {
          const size_t i = size_t(Int(0, int(s.size()) - 1));
          VELMathPoint2D p = On(s[i], s[(i + 1) % s.size()], Uniform(0.1, 0.9));
          p.y += (Coin() ? 1 : -1) * 1e-12;
          t.push_back(p);
        }
        b.push_back({t});
        break;
      }
      case 6: {  // nearly parallel crossings
        c.m_Category = "nearly parallel crossings";
        const double angle = Uniform(0, M_PI), eps = Uniform(1e-9, 1e-6);
        const auto dir = [&](double t) { return VELMathPoint2D(std::cos(t), std::sin(t)); };
        const VELMathPoint2D u = dir(angle), v = dir(angle + eps), n = dir(angle + M_PI / 2);
        a.push_back({{{-2 * u.x, -2 * u.y}, {2 * u.x, 2 * u.y}, {2 * u.x + n.x, 2 * u.y + n.y}}});
        b.push_back({{{-2 * v.x, -2 * v.y}, {2 * v.x, 2 * v.y}, {2 * v.x - n.x, 2 * v.y - n.y}}});
        break;
      }
      case 7: {  // slivers
        c.m_Category = "slivers";
        Loop s = Star(0, 0, 1, 2, Int(4, 8));
        a.push_back({s});
        const size_t i = size_t(Int(0, int(s.size()) - 1));
        const VELMathPoint2D p = s[i], q = s[(i + 1) % s.size()];
        const double off = std::pow(10.0, -Uniform(6, 12));
        b.push_back({{p, q, {q.x + off, q.y + off}, {p.x + off, p.y - off}}});
        break;
      }
      case 8:
      case 9: {  // tiny and huge coordinates
        const double scale = iCategory == 8 ? 1e-6 : 1e6;
        c.m_Category = iCategory == 8 ? "coordinates at 1e-6" : "coordinates at 1e6";
        a.push_back({Star(0, 0, 0.5 * scale, scale, Int(4, 10))});
        b.push_back({Star(0.3 * scale, 0, 0.5 * scale, scale, Int(4, 10))});
        break;
      }
      case 10: {  // identical and empty operands
        c.m_Category = Coin() ? "identical operands" : "empty operand";
        a.push_back({Star(0, 0, 1, 2, Int(3, 9))});
        if (c.m_Category[0] == 'i') b = a;
        break;
      }
      case 11: {  // containment
        c.m_Category = "containment";
        a.push_back({Star(0, 0, 2, 3, Int(4, 9))});
        b.push_back({Star(Uniform(-0.3, 0.3), Uniform(-0.3, 0.3), 0.5, 1.5, Int(3, 9))});
        if (Coin()) std::swap(a, b);
        break;
      }
      case 12: {  // many faces
        c.m_Category = "many faces";
        for (auto* operand : {&a, &b})
          for (int k = Int(3, 8); k > 0; --k) operand->push_back({Star(Uniform(-3, 3), Uniform(-3, 3), 0.3, 1.2, Int(3, 7))});
        break;
      }
      case 13: {  // pinched loops: a loop through one vertex twice
        c.m_Category = "pinched loops";
        const VELMathPoint2D o{Uniform(-0.5, 0.5), Uniform(-0.5, 0.5)};
        Loop loop{o};
        for (const Loop& lobe : {Star(o.x + 1, o.y, 0.3, 0.8, Int(2, 5)), Star(o.x - 1, o.y, 0.3, 0.8, Int(2, 5))}) {
          loop.insert(loop.end(), lobe.begin(), lobe.end());
          loop.push_back(o);
        }
        loop.pop_back();
        a.push_back({loop});
        b.push_back({Star(Uniform(-1, 1), Uniform(-1, 1), 0.5, 1.5, Int(3, 8))});
        break;
      }
      case 14: {  // bow-ties: self-crossing loops
        c.m_Category = "bow-tie loops";
        for (auto* operand : {&a, &b}) {
          Loop loop;
          for (int k = Int(4, 7); k > 0; --k) loop.push_back({Uniform(-2, 2), Uniform(-2, 2)});
          operand->push_back({loop});
        }
        break;
      }
      case 15: {  // faces touching at a point, in one operand
        c.m_Category = "faces touching at a point";
        const VELMathPoint2D o{Uniform(-1, 1), Uniform(-1, 1)};
        Loop s = Star(o.x + 1, o.y, 0.5, 0.9, Int(3, 6)), t = Star(o.x - 1, o.y, 0.5, 0.9, Int(3, 6));
        s[0] = o, t[0] = o;
        if (Coin()) a.push_back({s, t});
        else a.push_back({s}), a.push_back({t});
        if (Coin()) b.push_back({Triangle(2)});
        break;
      }
      default: {  // faces of one operand sharing an edge
        c.m_Category = "faces sharing an edge";
        const VELMathPoint2D p{Uniform(-1, 0), Uniform(-1, 1)}, q{Uniform(0, 1), Uniform(-1, 1)};
        a.push_back({{p, q, {Uniform(-1, 1), Uniform(1.5, 2)}}});
        a.push_back({{q, p, {Uniform(-1, 1), Uniform(-2, -1.5)}}});
        b.push_back({Triangle(2)});
        break;
      }
    }
    c.m_Rule = std::array{OverlayRule2D::eUnion, OverlayRule2D::eIntersection, OverlayRule2D::eDifference}[size_t(Int(0, 2))];
    return c;
  }
};
constexpr int kCategories = 17;

// Removes loops, then vertices, as long as the case still fails.
Case Shrink(Case iCase, const std::function<std::string(const Case&)>& iFault) {
  bool progress = true;
  while (progress) {
    progress = false;
    for (int operand = 0; operand < 2 && !progress; ++operand)
      for (size_t f = 0; f < iCase.m_Operands[operand].size() && !progress; ++f)
        for (size_t l = 0; l < iCase.m_Operands[operand][f].size() && !progress; ++l) {
          Case smaller = iCase;
          Face& face = smaller.m_Operands[operand][f];
          face.erase(face.begin() + long(l));
          if (face.empty()) smaller.m_Operands[operand].erase(smaller.m_Operands[operand].begin() + long(f));
          if (!iFault(smaller).empty()) iCase = smaller, progress = true;
          for (size_t k = 0; !progress && k < iCase.m_Operands[operand][f][l].size(); ++k) {
            Case fewer = iCase;
            Loop& loop = fewer.m_Operands[operand][f][l];
            if (loop.size() <= 3) break;
            loop.erase(loop.begin() + long(k));
            if (!iFault(fewer).empty()) iCase = fewer, progress = true;
          }
        }
  }
  return iCase;
}

int CaseCount() {
  if (const char* value = std::getenv("VEL_BOOLEAN_DIFFERENTIAL_CASES")) return std::max(1, std::atoi(value));
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  return 10000;
#else
  return 1000;
#endif
}

uint64_t Seed() {
  const char* value = std::getenv("VEL_BOOLEAN_DIFFERENTIAL_SEED");
  return value ? std::strtoull(value, nullptr, 10) : 1;
}

}  // namespace

// The polygon the operator left in the target, in the integer backend's form.
FastResult2D FromPolygon(const VELPolyPolygon2D& iPolygon) {
  FastResult2D result;
  std::map<const VELPolyVertex2D*, int> index;
  for (VELPolyFaceIter2D faces(iPolygon, 1); faces.Current(); faces.Next()) {
    FastFace2D face;
    for (VELPolyLoop2D* loop = faces.Current()->GetFirstLoop(); loop; loop = loop->GetNextLoopOfFace()) {
      std::vector<int> vertices;
      for (VELPolyLoopVertexIter2D v(loop); v.Current(); v.Next()) {
        const auto [at, inserted] = index.emplace(v.Current(), int(result.m_Vertices.size()));
        if (inserted) result.m_Vertices.push_back({v.Current()->GetPosition(), -1});
        vertices.push_back(at->second);
      }
      face.m_Loops.push_back(std::move(vertices));
    }
    result.m_Faces.push_back(std::move(face));
  }
  return result;
}

class Silent : public VELPolyPolygonObserver2D {};

// The faces of an operand as faces of a polygon; false when the polygon refuses one.
bool BuildPolygon(const std::vector<Face>& iFaces, VELPolyPolygon2D& oPolygon) {
  for (const Face& face : iFaces) {
    VELPolyFace2D* made = nullptr;
    for (const Loop& points : face) {
      std::vector<VELPolyVertex2D*> vertices(points.size());
      for (size_t k = 0; k < points.size(); ++k)
        if (FAILED(oPolygon.AddVertex(points[k], vertices[k]))) return false;
      VELPolyLoop2D* loop = nullptr;
      if (FAILED(oPolygon.AddLoop(vertices, loop))) return false;
      if (FAILED(made ? oPolygon.FaceAddLoop(made, loop) : oPolygon.AddFace(loop, made))) return false;
    }
  }
  return true;
}

// The three ways of feeding the operator.
enum class Feeding { eVerticesAndBars, eOperandPolygons, eTargetFaces };

// The case run by the operator; iExact: an observer on the target makes it take the exact engine
// with the full replay; iExactRequired: the exact engine where nobody listens. oFed: false when
// the feeding itself was refused (the case is then not compared).
FastResult2D RunOperator(const Case& iCase, bool iExact, bool& oUsedInteger, bool iExactRequired = false,
                         Feeding iFeeding = Feeding::eVerticesAndBars, bool* oFed = nullptr) {
  VELPolyPolygon2D target;
  Silent silent;
  VELPolyPolygon2D operands[2];
  bool fed = true;
  if (iFeeding == Feeding::eTargetFaces) fed = BuildPolygon(iCase.m_Operands[0], target);
  if (iFeeding == Feeding::eOperandPolygons)
    for (int operand = 0; operand < 2; ++operand) fed = fed && BuildPolygon(iCase.m_Operands[operand], operands[operand]);
  if (iExact) target.RegisterObserver(&silent);
  VELPolyBooleanOper2D oper(nullptr);
  oper.SetExactBackendRequired(iExactRequired);
  oper.Set(&target, 0);
  for (int operand = 0; operand < 2; ++operand) {
    if (iFeeding == Feeding::eTargetFaces && operand == 0) continue;
    if (iFeeding == Feeding::eOperandPolygons) {
      fed = fed && SUCCEEDED(oper.AddOperand(operand, operands[operand]));
      continue;
    }
    for (const Face& face : iCase.m_Operands[operand]) {
      oper.BeginFace(operand);
      for (const Loop& loop : face) {
        std::vector<VELPolyVertex2D*> v(loop.size());
        for (size_t k = 0; k < loop.size(); ++k) oper.AddVertex(operand, loop[k], v[k]);
        for (size_t k = 0; k < loop.size(); ++k) fed = fed && SUCCEEDED(oper.AddBar(operand, v[k], v[(k + 1) % loop.size()], 1));
      }
    }
  }
  if (oFed) *oFed = fed;
  if (!fed) {
    if (iExact) target.UnregisterObserver(&silent);
    return {};
  }
  const int operation = iCase.m_Rule == OverlayRule2D::eUnion          ? VELPolyBooleanOper2D::eBooleanUnion
                        : iCase.m_Rule == OverlayRule2D::eIntersection ? VELPolyBooleanOper2D::eBooleanIntersection
                                                                       : VELPolyBooleanOper2D::eBooleanSubstraction;
  EXPECT_EQ(oper.Run(operation), S_OK);
  oUsedInteger = oper.HasUsedIntegerBackend();
  FastResult2D result = FromPolygon(target);
  if (iExact) target.UnregisterObserver(&silent);
  return result;
}

// The operator on its integer backend, fed one of three ways, against the exact engine.
std::string OperatorDisagreement(const Case& iCase, Feeding iFeeding, Tally* ioTally = nullptr) {
  const OverlayInput2D input = BuildInput(iCase);
  FastResult2D exact;
  if (RunExactBoolean2D(input, iCase.m_Rule, exact) != eFastOk) return {};
  bool usedInteger = false, fed = false;
  const FastResult2D integer = RunOperator(iCase, false, usedInteger, false, iFeeding, &fed);
  if (!fed) return {};
  const std::string way = " (operator fed by " +
                          std::string(iFeeding == Feeding::eVerticesAndBars ? "vertices and bars"
                                      : iFeeding == Feeding::eOperandPolygons ? "operand polygons"
                                                                              : "the target's faces") + ")";
  if (!usedInteger) return "the operator did not take the integer backend" + way;
  if (ioTally) ++ioTally->m_OperatorRuns;
  if (std::string fault = ValidityFault(integer); !fault.empty()) return "operator result: " + fault + way;
  double maxAbs = 0;
  for (const VELMathPoint2D& p : input.m_Vertices) maxAbs = std::max({maxAbs, std::abs(p.x), std::abs(p.y)});
  const std::string fault = Compare(input, exact, integer, std::ldexp(1.0, -ComputeClipperGridExponent2D(maxAbs)));
  return fault.empty() ? fault : fault + way;
}

TEST(BackendDifferential, IntegerBackendKeepsTheExactContract) {
  const int count = CaseCount();
  Generator generator(Seed());
  Tally tally;
  int failures = 0;
  for (int i = 0; i < count && failures < 3; ++i) {
    const Case c = generator.Make(i % kCategories);
    const Feeding feeding = Feeding((i / 4) % 3);
    const auto fault = [&](const Case& iCase) {
      std::string found = Disagreement(iCase, &tally);
      if (found.empty() && i % 4 == 0) found = OperatorDisagreement(iCase, feeding, &tally);
      return found;
    };
    const std::string found = fault(c);
    if (found.empty()) continue;
    ++failures;
    const Case small = Shrink(c, fault);
    ADD_FAILURE() << "case " << i << " (seed " << Seed() << "): " << found << "\nshrunk (" << fault(small) << "):\n"
                  << Describe(small);
  }
  ::testing::Test::RecordProperty("cases", count);
  ::testing::Test::RecordProperty("structure_compared", tally.m_Compared);
  ::testing::Test::RecordProperty("exact_fallbacks", tally.m_Fallbacks);
  ::testing::Test::RecordProperty("operator_runs", tally.m_OperatorRuns);
  // The comparison must not go vacuous: most generated cases have no sliver, and most cases
  // given to the operator are fed.
  EXPECT_GT(tally.m_Compared, count / 3);
  EXPECT_GT(tally.m_OperatorRuns, count / 8);
}

Case MakeCase(const char* iName, OverlayRule2D iRule, std::vector<Face> iA, std::vector<Face> iB) {
  Case c;
  c.m_Category = iName;
  c.m_Rule = iRule;
  c.m_Operands[0] = std::move(iA);
  c.m_Operands[1] = std::move(iB);
  return c;
}

// The shapes on which Clipper's own result breaks the contract: the raw result shows the fault,
// the integer backend and the operator on it do not.
TEST(BackendDifferential, RegressionsOfClipperResults) {
  const Case cases[] = {
      MakeCase("faces touching at a point joined, even with an empty operand", OverlayRule2D::eUnion,
               {{{{-0.76703133181864602, 0.30310735124366783}, {0.94306668703918894, -0.31104800000242899},
                  {0.88897102219096824, 0.16075805024499781}},
                 {{0, 0.05}, {-0.05, -0.05}, {0.05, -0.05}}}},
               {}),
      MakeCase("faces sharing an edge not merged", OverlayRule2D::eIntersection, {{{{6, 0}, {6, 4}, {10, 4}}}},
               {{{{5, 3}, {8, 6}, {8, 3}}}, {{{5, 3}, {8, 3}, {8, 0}}}}),
      MakeCase("result bars crossing by less than a grid step", OverlayRule2D::eDifference,
               {{{{-1.4999556032888248, -0.14362705478146415}, {1.3183532439920751, -1.4310768535426439},
                  {1.3464812836912377, -0.23930303646511442}}}},
               {{{{1.3271432563980634, -1.058647535705916}, {1.2682022388882888, 0.7836775396748612},
                  {0.50279915521934848, 1.9447891908680113}}}}),
      MakeCase("a vertex on another loop's bar without splitting it", OverlayRule2D::eDifference,
               {{{{-0.50125536003519189, 1.5842496765334162}, {-0.83450375664093124, 1.5345096014077977},
                  {-1.0887736795775955, -1.0845524956657617}}}},
               {{{{-0.66787955833806156, 1.5593796389706069}, {-0.89081785335357067, -0.20305000609917823},
                  {0.64173711927867583, -2.1150097569859616}}}}),
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Disagreement(c, nullptr, &RunClipperBoolean2D).empty()) << c.m_Category << ": the fixture shows no fault";
    for (Feeding feeding : {Feeding::eVerticesAndBars, Feeding::eOperandPolygons, Feeding::eTargetFaces})
      EXPECT_EQ(OperatorDisagreement(c, feeding), "") << Describe(c);
    EXPECT_EQ(Disagreement(c), "") << Describe(c);
    bool usedInteger = false, exactUsedInteger = true;
    const FastResult2D integer = RunOperator(c, false, usedInteger);
    const FastResult2D exact = RunOperator(c, true, exactUsedInteger);
    EXPECT_TRUE(usedInteger && !exactUsedInteger) << c.m_Category;
    EXPECT_EQ(ValidityFault(integer), "") << c.m_Category;
    EXPECT_EQ(integer.m_Faces.size(), exact.m_Faces.size()) << c.m_Category;
    EXPECT_NEAR(ResultArea(integer), ResultArea(exact), 1e-8) << c.m_Category;
    // The exact engine built directly (nobody listens) gives the replayed result's polygon.
    const FastResult2D direct = RunOperator(c, false, usedInteger, true);
    EXPECT_EQ(ValidityFault(direct), "") << c.m_Category;
    EXPECT_EQ(direct.m_Faces.size(), exact.m_Faces.size()) << c.m_Category;
    EXPECT_NEAR(ResultArea(direct), ResultArea(exact), 1e-12) << c.m_Category;
  }
}
