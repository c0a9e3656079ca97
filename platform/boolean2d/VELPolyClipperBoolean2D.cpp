// The integer fast path of the 2D Boolean on Clipper 6.4.
#include "boolean2d/VELPolyClipperBoolean2D.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <cstddef>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "boolean2d/VELPolySegmentContacts2D.h"

namespace vel::boolean2d {
namespace {

// Clipper's fast integer range (products fit in 64 bits).
constexpr double kClipperFastRange = double(ClipperLib::loRange);
// Largest grid coordinate kept exact when divided back to double.
constexpr double kMantissaRange = 4503599627370496.0;  // 2^52
constexpr double kMaxGridStep = 1e-6;                   // 1 nm on millimetre coordinates
constexpr int kMaxGridExponent = 60;

// Mixes both coordinates into every bit (the standard hash of an integer is the identity, which
// leaves nearby grid points in runs of neighbouring buckets).
struct GridPointHash {
  size_t operator()(const ClipperLib::IntPoint& p) const {
    uint64_t h = uint64_t(p.X) * 0x9E3779B97F4A7C15ull ^ uint64_t(p.Y);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return size_t(h ^ (h >> 29));
  }
};

// Rounds half away from zero, as std::llround, without the library calls: below 2^52 the
// conversion to an integer truncates exactly (towards zero, as std::trunc) and the fraction
// v - trunc(v) is exact, so the comparison with one half decides as llround does.
inline ClipperLib::cInt RoundToGrid(double iValue) {
  if (!(std::fabs(iValue) < kMantissaRange)) return ClipperLib::cInt(std::llround(iValue));
  ClipperLib::cInt rounded = ClipperLib::cInt(iValue);
  const double fraction = iValue - double(rounded);
  if (fraction >= 0.5) {
    ++rounded;
  } else if (fraction <= -0.5) {
    --rounded;
  }
  return rounded;
}

ClipperLib::IntPoint ToGrid(const VELMathPoint2D& p, double iScale) {
  return ClipperLib::IntPoint(RoundToGrid(p.x * iScale), RoundToGrid(p.y * iScale));
}

// Grid point -> vertex id, open addressing with linear probing in one flat table of ids (the
// points themselves kept once, by id): a node-based map allocates once per point, and the fast
// path hashes every point of every union's result. Ids are handed out in first-insertion order
// (0, 1, 2...), which is all the reader relies on.
class GridIndex {
public:
  explicit GridIndex(std::size_t iExpected) {
    std::size_t capacity = 16;
    while (capacity < 2 * iExpected) capacity *= 2;
    m_Ids.assign(capacity, -1);
    m_Mask = capacity - 1;
    m_Points.reserve(iExpected);
  }

  // The id of iPoint, inserting it with the next id when absent; oInserted says which.
  int FindOrInsert(const ClipperLib::IntPoint& iPoint, bool& oInserted) {
    if (2 * (m_Points.size() + 1) > m_Ids.size()) Grow();
    int& slot = m_Ids[Probe(iPoint)];
    oInserted = slot < 0;
    if (oInserted) {
      slot = int(m_Points.size());
      m_Points.push_back(iPoint);
    }
    return slot;
  }

  // The number of points inserted.
  std::size_t Size() const { return m_Points.size(); }

  // The id of iPoint, or -1.
  int Find(const ClipperLib::IntPoint& iPoint) const { return m_Ids[Probe(iPoint)]; }

private:
  // The slot holding iPoint, or the empty slot where it would go.
  std::size_t Probe(const ClipperLib::IntPoint& iPoint) const {
    for (std::size_t at = GridPointHash()(iPoint) & m_Mask;; at = (at + 1) & m_Mask) {
      const int id = m_Ids[at];
      if (id < 0 || m_Points[size_t(id)] == iPoint) return at;
    }
  }

  void Grow() {
    m_Ids.assign(2 * m_Ids.size(), -1);
    m_Mask = m_Ids.size() - 1;
    for (size_t id = 0; id < m_Points.size(); ++id) m_Ids[Probe(m_Points[id])] = int(id);
  }

  std::vector<int> m_Ids;
  std::vector<ClipperLib::IntPoint> m_Points;
  std::size_t m_Mask = 0;
};

// Closed paths of one fill group: a greedy walk along unused bars from each start closes
// exactly when every vertex has as many bars in as out (loops given as loops).
// ioUsed: one flag per input bar, shared by the groups (each group flags only its own bars).
// iGrid: the grid point of every input vertex. ioSingle: one slot per input vertex, all -1 on
// entry and on return.
bool ChainGroup(const OverlayInput2D& iInput, const std::vector<int>& iBars, const std::vector<ClipperLib::IntPoint>& iGrid,
                std::vector<char>& ioUsed, std::vector<int>& ioSingle, ClipperLib::Paths& oPaths) {
  // Where every vertex starts at most one bar of the group (loops that share no vertex, the
  // common case), the walk has a single choice at each step: a flat table serves it.
  std::vector<int>& single = ioSingle;
  struct ResetSingle {
    const OverlayInput2D& m_Input;
    const std::vector<int>& m_Bars;
    std::vector<int>& m_Single;
    ~ResetSingle() {
      for (int b : m_Bars) m_Single[size_t(m_Input.m_Bars[b].m_Start)] = -1;
    }
  } reset{iInput, iBars, single};
  bool branches = false;
  for (int b : iBars) {
    int& slot = single[size_t(iInput.m_Bars[b].m_Start)];
    if (slot >= 0) {
      branches = true;
      break;
    }
    slot = b;
  }
  if (!branches) {
    // Bars fed loop by loop, each right after the bar it continues (the common feeding): the
    // walk below would take them in that very order, so each loop is the run of bars up to the
    // one that closes it.
    std::vector<std::pair<size_t, size_t>> runs;
    bool inOrder = true;
    for (size_t first = 0; first < iBars.size() && inOrder;) {
      const int origin = iInput.m_Bars[iBars[first]].m_Start;
      size_t last = first;
      while (inOrder && iInput.m_Bars[iBars[last]].m_End != origin) {
        inOrder = last + 1 < iBars.size() && iInput.m_Bars[iBars[last + 1]].m_Start == iInput.m_Bars[iBars[last]].m_End;
        ++last;
      }
      runs.emplace_back(first, last + 1);
      first = last + 1;
    }
    if (inOrder) {
      for (const auto& [first, end] : runs) {
        ClipperLib::Path path;
        path.reserve(end - first);
        for (size_t k = first; k < end; ++k) path.push_back(iGrid[size_t(iInput.m_Bars[iBars[k]].m_Start)]);
        oPaths.push_back(std::move(path));
      }
      return true;
    }
  }
  std::unordered_multimap<int, int> outgoing;
  if (branches)
    for (int b : iBars) outgoing.emplace(iInput.m_Bars[b].m_Start, b);
  std::vector<char>& used = ioUsed;
  size_t unused = iBars.size();  // bars of the group not walked yet: the longest loop left
  for (int first : iBars) {
    if (used[first]) continue;
    ClipperLib::Path path;
    path.reserve(unused);
    const int origin = iInput.m_Bars[first].m_Start;
    int bar = first;
    for (;;) {
      used[bar] = 1;
      path.push_back(iGrid[size_t(iInput.m_Bars[bar].m_Start)]);
      const int at = iInput.m_Bars[bar].m_End;
      if (at == origin) break;
      int next = -1;
      if (!branches) {
        const int only = single[size_t(at)];
        if (only >= 0 && !used[only]) next = only;
      } else {
        for (auto [it, end] = outgoing.equal_range(at); it != end; ++it)
          if (!used[it->second]) { next = it->second; break; }
      }
      if (next < 0) return false;
      bar = next;
    }
    unused -= path.size();
    oPaths.push_back(std::move(path));
  }
  return true;
}

// For a closed path on the grid that touches itself nowhere (distinct points, bars meeting
// only at their shared ends, decided exactly): +1 counter-clockwise, -1 clockwise, 0 flat;
// 2 when the path is not simple (it needs Clipper's even-odd reading).
int SimpleGridPathOrientation(const ClipperLib::Path& iPath) {
  if (iPath.size() < 3) return 2;
  std::vector<VELMathPoint2D> points;  // grid integers below 2^53: exact as doubles
  points.reserve(iPath.size());
  for (const ClipperLib::IntPoint& p : iPath) points.emplace_back(double(p.X), double(p.Y));
  std::vector<int> loop(points.size());
  std::iota(loop.begin(), loop.end(), 0);
  if (HasCoincidentPoints2D(points, loop)) return 2;
  std::vector<std::pair<int, int>> segments;
  segments.reserve(points.size());
  for (size_t k = 0; k < points.size(); ++k) segments.emplace_back(int(k), int((k + 1) % points.size()));
  SegmentContacts2D contacts;
  FindSegmentContacts2D(points, segments, true, contacts);
  if (!contacts.IsClean()) return 2;
  return LoopOrientation2D(points, loop);
}

// The paths of an operand with the fill type to read them with.
// iGrid, ioUsed (one flag per input bar) and ioSingle as ChainGroup takes them.
bool BuildOperandPaths(const OverlayInput2D& iInput, int iOperand, const std::vector<ClipperLib::IntPoint>& iGrid,
                       std::vector<char>& ioUsed, std::vector<int>& ioSingle, ClipperLib::Paths& oPaths,
                       ClipperLib::PolyFillType& oFill) {
  // The operand's bars as (fill group, bar), ordered by group then bar: one flat table, not a
  // node and a growing list per group. Bars come group by group as a rule: no sort then.
  std::vector<std::pair<int, int>> byGroup;
  for (size_t b = 0; b < iInput.m_Bars.size(); ++b) {
    const InputBar2D& bar = iInput.m_Bars[b];
    if (bar.m_Operand != iOperand) continue;
    if (bar.m_Group < 0) return false;  // wires and constraint bars need the exact engine
    // A bar of zero length stays in its loop: it bounds nothing, and Clipper drops the
    // repeated point, but without it the loop would not close.
    if (byGroup.empty()) byGroup.reserve(iInput.m_Bars.size() - b);
    byGroup.emplace_back(bar.m_Group, int(b));
  }
  if (!std::is_sorted(byGroup.begin(), byGroup.end())) std::sort(byGroup.begin(), byGroup.end());
  std::vector<char>& used = ioUsed;
  std::vector<int> bars;  // the bars of one group, the buffer reused from group to group
  bars.reserve(byGroup.size());
  const bool oneGroup = !byGroup.empty() && byGroup.front().first == byGroup.back().first;
  oFill = oneGroup ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
  for (size_t first = 0, end = 0; first < byGroup.size(); first = end) {
    bars.clear();
    for (end = first; end < byGroup.size() && byGroup[end].first == byGroup[first].first; ++end)
      bars.push_back(byGroup[end].second);
    if (oneGroup) return ChainGroup(iInput, bars, iGrid, used, ioSingle, oPaths);
    // Several faces: each read even-odd into oriented paths, then all of them united (non-zero).
    // A face of one simple loop on the grid (the common face: a laser sweep's outline) is its
    // interior whatever the rule: it only needs turning counter-clockwise, not a Clipper run.
    ClipperLib::Paths raw, oriented;
    if (!ChainGroup(iInput, bars, iGrid, used, ioSingle, raw)) return false;
    if (raw.size() == 1) {
      const int orientation = SimpleGridPathOrientation(raw[0]);
      if (orientation == 1) oPaths.push_back(std::move(raw[0]));
      if (orientation == -1) oPaths.emplace_back(raw[0].rbegin(), raw[0].rend());
      if (orientation != 2) continue;  // 0: a flat loop bounds nothing
    }
    ClipperLib::SimplifyPolygons(raw, oriented, ClipperLib::pftEvenOdd);
    oPaths.insert(oPaths.end(), oriented.begin(), oriented.end());
  }
  return true;
}

// Reads the result tree into faces of vertex ids; the result's grid points are hashed, then the
// input vertices are streamed against them (the result has far fewer points than the input).
struct TreeReader {
  const OverlayInput2D& m_Input;
  double m_Step;
  GridIndex m_ResultAt;
  FastResult2D& m_Out;

  int VertexOf(const ClipperLib::IntPoint& p) {
    bool inserted = false;
    const int id = m_ResultAt.FindOrInsert(p, inserted);
    // The vertices are sized for every point of the tree and cut to the distinct ones after.
    if (inserted) m_Out.m_Vertices[size_t(id)].m_Position = VELMathPoint2D(double(p.X) * m_Step, double(p.Y) * m_Step);
    return id;
  }

  // A result vertex on the grid point of input vertices is the lowest of them, at its double.
  void MatchInputVertices(const std::vector<ClipperLib::IntPoint>& iGrid) {
    for (size_t v = 0; v < m_Input.m_Vertices.size(); ++v) {
      const int id = m_ResultAt.Find(iGrid[v]);
      if (id < 0) continue;
      FastVertex2D& vertex = m_Out.m_Vertices[size_t(id)];
      if (vertex.m_InputVertex >= 0) continue;
      vertex.m_InputVertex = int(v);
      vertex.m_Position = m_Input.m_Vertices[v];
    }
  }

  std::vector<int> Loop(const ClipperLib::Path& iPath) {
    std::vector<int> loop;
    loop.reserve(iPath.size());
    for (const auto& p : iPath) loop.push_back(VertexOf(p));
    return loop;
  }

  // An outer node makes a face with its holes; the holes' children are faces again.
  void ReadOuter(const ClipperLib::PolyNode& iOuter) {
    FastFace2D face;
    face.m_Loops.push_back(Loop(iOuter.Contour));
    for (const ClipperLib::PolyNode* hole : iOuter.Childs) face.m_Loops.push_back(Loop(hole->Contour));
    m_Out.m_Faces.push_back(std::move(face));
    for (const ClipperLib::PolyNode* hole : iOuter.Childs)
      for (const ClipperLib::PolyNode* island : hole->Childs) ReadOuter(*island);
  }
};

}  // namespace

int ComputeClipperGridExponent2D(double iMaxAbsCoordinate) {
  if (!(iMaxAbsCoordinate > 0)) return 30;
  int k = int(std::floor(std::log2(kClipperFastRange / iMaxAbsCoordinate)));
  if (std::ldexp(1.0, -k) > kMaxGridStep) k = int(std::floor(std::log2(kMantissaRange / iMaxAbsCoordinate)));
  return std::min(k, kMaxGridExponent);
}

FastCode RunClipperBoolean2D(const OverlayInput2D& iInput, OverlayRule2D iRule, FastResult2D& oResult) {
  oResult = FastResult2D();
  ClipperLib::ClipType clipType;
  switch (iRule) {
    case OverlayRule2D::eUnion: clipType = ClipperLib::ctUnion; break;
    case OverlayRule2D::eIntersection: clipType = ClipperLib::ctIntersection; break;
    case OverlayRule2D::eDifference: clipType = ClipperLib::ctDifference; break;
    default: return eFastNotApplicable;
  }
  double maxAbs = 0;
  for (const VELMathPoint2D& p : iInput.m_Vertices) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return eFastNotApplicable;
    maxAbs = std::max({maxAbs, std::fabs(p.x), std::fabs(p.y)});
  }
  const int exponent = ComputeClipperGridExponent2D(maxAbs);
  const double scale = std::ldexp(1.0, exponent);
  try {
    // Every vertex rounded once: the walk of the loops and the provenance both read it.
    std::vector<ClipperLib::IntPoint> grid;
    grid.reserve(iInput.m_Vertices.size());
    for (const VELMathPoint2D& p : iInput.m_Vertices) grid.push_back(ToGrid(p, scale));
    std::vector<char> used(iInput.m_Bars.size(), 0);
    std::vector<int> single(iInput.m_Vertices.size(), -1);
    ClipperLib::Paths paths[2];
    ClipperLib::PolyFillType fills[2];
    for (int operand = 0; operand < 2; ++operand)
      if (!BuildOperandPaths(iInput, operand, grid, used, single, paths[operand], fills[operand]))
        return eFastNotApplicable;
    // Clipper reports failure on an input without any edge; the result is then empty.
    if (paths[0].empty() && paths[1].empty()) return eFastOk;
    ClipperLib::Clipper clipper;
    clipper.AddPaths(paths[0], ClipperLib::ptSubject, true);
    clipper.AddPaths(paths[1], ClipperLib::ptClip, true);
    ClipperLib::PolyTree tree;
    if (!clipper.Execute(clipType, tree, fills[0], fills[1])) return eFastInternalError;
    std::size_t nbPoints = 0;
    for (const ClipperLib::PolyNode* node = tree.GetFirst(); node; node = node->GetNext()) nbPoints += node->Contour.size();
    oResult.m_Vertices.resize(nbPoints);
    TreeReader reader{iInput, std::ldexp(1.0, -exponent), GridIndex(nbPoints), oResult};
    for (const ClipperLib::PolyNode* outer : tree.Childs) reader.ReadOuter(*outer);
    oResult.m_Vertices.resize(reader.m_ResultAt.Size());
    reader.MatchInputVertices(grid);
    oResult.m_GridStep = reader.m_Step;
  } catch (const std::exception&) {
    oResult = FastResult2D();
    return eFastInternalError;
  }
  return eFastOk;
}

namespace {

int FindRoot(std::vector<int>& ioParent, int i) {
  while (ioParent[size_t(i)] != i) {
    ioParent[size_t(i)] = ioParent[size_t(ioParent[size_t(i)])];
    i = ioParent[size_t(i)];
  }
  return i;
}

// Angular order of directions from a centre: the half-plane (above, or on the ray to +x)
// first, then the exact turn. Directions from one centre are distinct here (a point inside
// another segment was split off before).
struct AroundCentre {
  VELMathPoint2D m_Centre;
  static bool Upper(const VELMathPoint2D& c, const VELMathPoint2D& p) { return p.y > c.y || (p.y == c.y && p.x > c.x); }
  bool operator()(const VELMathPoint2D& a, const VELMathPoint2D& b) const {
    const bool ua = Upper(m_Centre, a), ub = Upper(m_Centre, b);
    if (ua != ub) return ua;
    return Orientation2D(m_Centre, a, b) > 0;
  }
};

// True when the point r of the plane lies inside the loop (not on it; exact crossing count).
bool IsInsideLoop(const std::vector<VELMathPoint2D>& iPoints, const std::vector<int>& iLoop, const VELMathPoint2D& r) {
  bool inside = false;
  for (size_t k = 0; k < iLoop.size(); ++k) {
    const VELMathPoint2D& a = iPoints[size_t(iLoop[k])];
    const VELMathPoint2D& b = iPoints[size_t(iLoop[(k + 1) % iLoop.size()])];
    if ((a.y > r.y) == (b.y > r.y)) continue;
    // The bar crosses the horizontal line through r: right of r when r is left of the upward bar.
    const int turn = a.y < b.y ? Orientation2D(a, b, r) : Orientation2D(b, a, r);
    if (turn > 0) inside = !inside;
  }
  return inside;
}

// Keeps only the vertices the loops use, in order of first use.
void DropUnusedVertices(FastResult2D& ioResult) {
  std::vector<int> renumber(ioResult.m_Vertices.size(), -1);
  std::vector<FastVertex2D> vertices;
  for (FastFace2D& face : ioResult.m_Faces)
    for (std::vector<int>& loop : face.m_Loops)
      for (int& v : loop) {
        if (renumber[size_t(v)] < 0) {
          renumber[size_t(v)] = int(vertices.size());
          vertices.push_back(ioResult.m_Vertices[size_t(v)]);
        }
        v = renumber[size_t(v)];
      }
  ioResult.m_Vertices.swap(vertices);
}

// A loop thinner than a couple of grid steps (mean width 2 * area / perimeter below
// kSliverWidth steps) is rounding, not shape: two sweeps touching along a line leave such a
// hole along the contact, and a face that thin bounds nothing a caller can use. The hole goes
// (its face fills it), the face goes with its holes. This is a measure against the grid step,
// not a decision of the topology: the loops left are those of the result, untouched.
constexpr double kSliverWidth = 3.0;

bool IsSliverLoop(const std::vector<VELMathPoint2D>& iPoints, const std::vector<int>& iLoop, double iStep) {
  // One pass: the area relative to the first vertex (fewer cancellations) and the sum of
  // |dx| + |dy|, which bounds the perimeter from above (with a margin far above the rounding of
  // either sum): a loop wide against it is wide against the perimeter, the common case,
  // decided without a square root per bar.
  const size_t n = iLoop.size();
  const VELMathPoint2D& o = iPoints[size_t(iLoop[0])];
  double twice = 0, manhattan = 0;
  for (size_t k = 0; k < n; ++k) {
    const VELMathPoint2D& a = iPoints[size_t(iLoop[k])];
    const VELMathPoint2D& b = iPoints[size_t(iLoop[k + 1 < n ? k + 1 : 0])];
    manhattan += std::fabs(b.x - a.x) + std::fabs(b.y - a.y);
    if (k >= 1 && k + 1 < n) twice += (a.x - o.x) * (b.y - o.y) - (b.x - o.x) * (a.y - o.y);
  }
  const double twiceArea = 2 * std::fabs(twice / 2);
  if (!(twiceArea < kSliverWidth * iStep * manhattan * (1 + 1e-6))) return false;
  double perimeter = 0;
  for (size_t k = 0; k < iLoop.size(); ++k)
    perimeter += iPoints[size_t(iLoop[k])].DistanceTo(iPoints[size_t(iLoop[(k + 1) % iLoop.size()])]);
  return twiceArea < kSliverWidth * iStep * perimeter;
}

void DropSliverLoops(const std::vector<VELMathPoint2D>& iPoints, double iStep, FastResult2D& ioResult) {
  const auto sliver = [&](const std::vector<int>& iLoop) { return IsSliverLoop(iPoints, iLoop, iStep); };
  for (FastFace2D& face : ioResult.m_Faces)
    face.m_Loops.erase(std::remove_if(face.m_Loops.begin() + 1, face.m_Loops.end(), sliver), face.m_Loops.end());
  ioResult.m_Faces.erase(std::remove_if(ioResult.m_Faces.begin(), ioResult.m_Faces.end(),
                                        [&](const FastFace2D& iFace) { return sliver(iFace.m_Loops[0]); }),
                         ioResult.m_Faces.end());
}

// A hole lies inside its outer loop on the grid; moving input vertices back onto their doubles
// (less than a grid step) can put a hole thinner than the step wholly outside it without any
// crossing. Such a sliver goes. Decided exactly on a vertex of the hole that is no vertex of the
// outer loop (no vertex lies inside a bar here, so that vertex is strictly inside or outside).
// Cost: the hole count times the outer loop's size, per face with holes.
void DropHolesOutsideTheirFace(const std::vector<VELMathPoint2D>& iPoints, FastResult2D& ioResult) {
  for (FastFace2D& face : ioResult.m_Faces) {
    if (face.m_Loops.size() < 2) continue;
    const std::vector<int>& outer = face.m_Loops[0];
    const std::unordered_set<int> onOuter(outer.begin(), outer.end());
    const auto outside = [&](const std::vector<int>& iHole) {
      const auto free = std::find_if(iHole.begin(), iHole.end(), [&](int v) { return !onOuter.count(v); });
      return free != iHole.end() && !IsInsideLoop(iPoints, outer, iPoints[size_t(*free)]);
    };
    face.m_Loops.erase(std::remove_if(face.m_Loops.begin() + 1, face.m_Loops.end(), outside), face.m_Loops.end());
  }
}

// Holds Clipper's loops to the exact engine's form. Clipper may leave a vertex on another
// loop's bar (split here), the two faces of a shared bar apart (the bar is dropped and the
// faces merged), and at a vertex where the region touches itself any pairing of the bars
// (here, as in the arrangement, each bar coming in continues along the next bar going out
// clockwise, so that loops follow the region's corners). Faces are then the loops grouped as
// Clipper grouped them, joined across dropped bars. False when the result cannot be held to
// the contract this way (bars crossing, a bar given twice in one direction): the caller then
// runs the exact engine.
bool NormaliseResult(FastResult2D& ioResult) {
  std::vector<VELMathPoint2D> points;
  points.reserve(ioResult.m_Vertices.size());
  for (const FastVertex2D& v : ioResult.m_Vertices) points.push_back(v.m_Position);
  // A loop that moving the input vertices back onto their doubles turned over (or flattened)
  // is a sliver thinner than the grid step: it goes, an outer loop with its face.
  size_t nbLoops = 0, nbBars = 0;
  {
    const auto flipped = [&](const std::vector<int>& iLoop) { return LoopOrientation2D(points, iLoop) >= 0; };
    std::vector<FastFace2D>& faces = ioResult.m_Faces;
    size_t kept = 0;  // compacted in place, in order
    for (size_t f = 0; f < faces.size(); ++f) {
      FastFace2D& face = faces[f];
      if (LoopOrientation2D(points, face.m_Loops[0]) <= 0) continue;
      face.m_Loops.erase(std::remove_if(face.m_Loops.begin() + 1, face.m_Loops.end(), flipped), face.m_Loops.end());
      if (kept != f) faces[kept] = std::move(face);
      ++kept;
    }
    faces.resize(kept);
  }
  for (const FastFace2D& face : ioResult.m_Faces)
    for (const std::vector<int>& loop : face.m_Loops) ++nbLoops, nbBars += loop.size();
  std::vector<std::pair<int, int>> segments;
  segments.reserve(nbBars);
  for (const FastFace2D& face : ioResult.m_Faces)
    for (const std::vector<int>& loop : face.m_Loops)
      for (size_t k = 0; k < loop.size(); ++k) segments.emplace_back(loop[k], loop[k + 1 < loop.size() ? k + 1 : 0]);
  SegmentContacts2D contacts;
  FindSegmentContacts2D(points, segments, false, contacts);
  if (contacts.m_Crossing) return false;
  // Every vertex starting exactly one bar: Clipper's reader made a vertex per result point, so
  // as many bars as vertices, with none starting two, means one each.
  bool simpleEverywhere = segments.size() == points.size();
  if (simpleEverywhere) {
    std::vector<char> starts(points.size(), 0);
    for (const auto& [from, to] : segments)
      if (starts[size_t(from)]++) {
        simpleEverywhere = false;
        break;
      }
  }
  if (contacts.IsClean() && simpleEverywhere) {  // the common case: nothing to mend
    DropSliverLoops(points, ioResult.m_GridStep, ioResult);
    DropHolesOutsideTheirFace(points, ioResult);
    // The reader numbered the vertices in order of first use along these loops: with no loop
    // dropped since, every vertex is used and the numbering is already that order.
    size_t nbKept = 0;
    for (const FastFace2D& face : ioResult.m_Faces) nbKept += face.m_Loops.size();
    if (nbKept != nbLoops) DropUnusedVertices(ioResult);
    return true;
  }
  struct Half {
    int m_From, m_To, m_Face;
  };
  std::vector<Half> halves;
  halves.reserve(segments.size());
  for (size_t f = 0; f < ioResult.m_Faces.size(); ++f)
    for (const std::vector<int>& loop : ioResult.m_Faces[f].m_Loops)
      for (size_t k = 0; k < loop.size(); ++k) halves.push_back({loop[k], loop[(k + 1) % loop.size()], int(f)});

  // Split every bar at the vertices inside it, in order along the bar.
  if (!contacts.m_Splits.empty()) {
    std::vector<Half> split;
    split.reserve(halves.size() + contacts.m_Splits.size());
    size_t at = 0;
    for (size_t h = 0; h < halves.size(); ++h) {
      std::vector<int> inside;
      for (; at < contacts.m_Splits.size() && contacts.m_Splits[at].first == int(h); ++at)
        inside.push_back(contacts.m_Splits[at].second);
      const VELMathPoint2D& a = points[size_t(halves[h].m_From)];
      const VELMathPoint2D& b = points[size_t(halves[h].m_To)];
      const bool alongX = a.x != b.x;
      const bool increasing = alongX ? a.x < b.x : a.y < b.y;
      std::sort(inside.begin(), inside.end(), [&](int u, int v) {
        const double pu = alongX ? points[size_t(u)].x : points[size_t(u)].y;
        const double pv = alongX ? points[size_t(v)].x : points[size_t(v)].y;
        return increasing ? pu < pv : pu > pv;
      });
      int from = halves[h].m_From;
      for (int v : inside) {
        split.push_back({from, v, halves[h].m_Face});
        from = v;
      }
      split.push_back({from, halves[h].m_To, halves[h].m_Face});
    }
    halves.swap(split);
  }

  // A bar given in both directions has the region on both sides: drop it, join its faces.
  std::vector<int> parent(ioResult.m_Faces.size());
  std::iota(parent.begin(), parent.end(), 0);
  std::vector<char> dropped(halves.size(), 0);
  {
    std::unordered_map<uint64_t, int> byEnds;
    byEnds.reserve(2 * halves.size());
    const auto key = [](int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); };
    for (size_t h = 0; h < halves.size(); ++h) {
      if (!byEnds.emplace(key(halves[h].m_From, halves[h].m_To), int(h)).second) return false;
    }
    for (size_t h = 0; h < halves.size(); ++h) {
      const auto twin = byEnds.find(key(halves[h].m_To, halves[h].m_From));
      if (twin == byEnds.end()) continue;
      dropped[h] = 1;
      const int a = FindRoot(parent, halves[h].m_Face), b = FindRoot(parent, halves[size_t(twin->second)].m_Face);
      if (a != b) parent[size_t(std::max(a, b))] = std::min(a, b);
    }
  }

  // Bars leaving and entering each vertex; a closed boundary has as many of each.
  const size_t nbPoints = points.size();
  std::vector<int> firstOut(nbPoints + 1, 0), firstIn(nbPoints + 1, 0);
  for (size_t h = 0; h < halves.size(); ++h)
    if (!dropped[h]) ++firstOut[size_t(halves[h].m_From) + 1], ++firstIn[size_t(halves[h].m_To) + 1];
  for (size_t v = 1; v <= nbPoints; ++v) firstOut[v] += firstOut[v - 1], firstIn[v] += firstIn[v - 1];
  for (size_t v = 0; v < nbPoints; ++v)
    if (firstOut[v + 1] - firstOut[v] != firstIn[v + 1] - firstIn[v]) return false;
  std::vector<int> outOf(size_t(firstOut.back())), inOf(size_t(firstIn.back()));
  {
    std::vector<int> atOut(firstOut.begin(), firstOut.end() - 1), atIn(firstIn.begin(), firstIn.end() - 1);
    for (size_t h = 0; h < halves.size(); ++h) {
      if (dropped[h]) continue;
      outOf[size_t(atOut[size_t(halves[h].m_From)]++)] = int(h);
      inOf[size_t(atIn[size_t(halves[h].m_To)]++)] = int(h);
    }
  }
  // Each bar coming into v continues along the first bar going out clockwise from the way back
  // (the region lies on the left of both, in the same corner); around a vertex of a boundary,
  // bars in and out alternate.
  std::vector<int> next(halves.size(), -1);
  struct Spoke {
    VELMathPoint2D m_Towards;
    int m_Half;
    bool m_Out;
  };
  std::vector<Spoke> spokes;
  for (size_t v = 0; v < nbPoints; ++v) {
    const int begin = firstOut[v], end = firstOut[v + 1];
    if (end - begin == 0) continue;
    if (end - begin == 1) {
      next[size_t(inOf[size_t(firstIn[v])])] = outOf[size_t(begin)];
      continue;
    }
    spokes.clear();
    for (int k = begin; k < end; ++k) spokes.push_back({points[size_t(halves[size_t(outOf[size_t(k)])].m_To)], outOf[size_t(k)], true});
    for (int k = firstIn[v]; k < firstIn[v + 1]; ++k)
      spokes.push_back({points[size_t(halves[size_t(inOf[size_t(k)])].m_From)], inOf[size_t(k)], false});
    const AroundCentre order{points[v]};
    std::sort(spokes.begin(), spokes.end(), [&](const Spoke& a, const Spoke& b) { return order(a.m_Towards, b.m_Towards); });
    for (size_t k = 0; k < spokes.size(); ++k) {
      const Spoke& before = spokes[(k + spokes.size() - 1) % spokes.size()];
      if (spokes[k].m_Out == before.m_Out) return false;
      if (!spokes[k].m_Out) next[size_t(spokes[k].m_Half)] = before.m_Half;
    }
  }

  // Loops, each joining the faces of its bars, with their exact orientation.
  std::vector<char> walked(halves.size(), 0);
  struct Loop {
    std::vector<int> m_Vertices;
    int m_Orientation = 0;
    int m_Face = 0;
  };
  std::vector<Loop> loops;
  for (size_t h0 = 0; h0 < halves.size(); ++h0) {
    if (dropped[h0] || walked[h0]) continue;
    Loop loop;
    loop.m_Face = halves[h0].m_Face;
    for (int h = int(h0); !walked[size_t(h)]; h = next[size_t(h)]) {
      walked[size_t(h)] = 1;
      loop.m_Vertices.push_back(halves[size_t(h)].m_From);
      const int a = FindRoot(parent, loop.m_Face), b = FindRoot(parent, halves[size_t(h)].m_Face);
      if (a != b) parent[size_t(std::max(a, b))] = std::min(a, b);
    }
    if (loop.m_Vertices.size() < 3) return false;
    loop.m_Orientation = LoopOrientation2D(points, loop.m_Vertices);
    if (loop.m_Orientation == 0) return false;
    loops.push_back(std::move(loop));
  }

  // Faces: per group, each outer loop with the holes inside it (the innermost outer loop that
  // holds one of the hole's vertices lying on no bar of that outer loop).
  std::vector<std::vector<int>> outersOf(ioResult.m_Faces.size()), holesOf(ioResult.m_Faces.size());
  for (size_t l = 0; l < loops.size(); ++l) {
    const size_t group = size_t(FindRoot(parent, loops[l].m_Face));
    (loops[l].m_Orientation > 0 ? outersOf : holesOf)[group].push_back(int(l));
  }
  std::vector<FastFace2D> faces;
  for (size_t g = 0; g < outersOf.size(); ++g) {
    if (outersOf[g].empty()) {
      if (!holesOf[g].empty()) return false;
      continue;
    }
    const size_t firstFace = faces.size();
    for (int outer : outersOf[g]) faces.push_back(FastFace2D{{loops[size_t(outer)].m_Vertices}});
    for (int hole : holesOf[g]) {
      size_t owner = firstFace;
      if (outersOf[g].size() > 1) {
        // The innermost outer loop holding a vertex of the hole that lies on no bar of it;
        // of two holding ones, the inner holds a vertex of its own inside the other.
        const auto freeVertexOf = [&](const std::vector<int>& iLoop, const std::vector<int>& iOther) {
          const std::unordered_set<int> onOther(iOther.begin(), iOther.end());
          const auto free = std::find_if(iLoop.begin(), iLoop.end(), [&](int v) { return !onOther.count(v); });
          return free == iLoop.end() ? -1 : *free;
        };
        owner = faces.size();
        for (size_t o = 0; o < outersOf[g].size(); ++o) {
          const std::vector<int>& outer = loops[size_t(outersOf[g][o])].m_Vertices;
          const int free = freeVertexOf(loops[size_t(hole)].m_Vertices, outer);
          if (free < 0) return false;
          if (!IsInsideLoop(points, outer, points[size_t(free)])) continue;
          if (owner < faces.size()) {
            const std::vector<int>& current = loops[size_t(outersOf[g][owner - firstFace])].m_Vertices;
            const int own = freeVertexOf(outer, current);
            if (own < 0) return false;
            if (!IsInsideLoop(points, current, points[size_t(own)])) continue;  // outer is not inside current
          }
          owner = firstFace + o;
        }
        if (owner == faces.size()) return false;
      }
      faces[owner].m_Loops.push_back(loops[size_t(hole)].m_Vertices);
    }
  }

  ioResult.m_Faces.swap(faces);
  DropSliverLoops(points, ioResult.m_GridStep, ioResult);
  DropHolesOutsideTheirFace(points, ioResult);
  DropUnusedVertices(ioResult);
  return true;
}

}  // namespace

FastCode RunExactBoolean2D(const OverlayInput2D& iInput, OverlayRule2D iRule, FastResult2D& oResult) {
  oResult = FastResult2D();
  oResult.m_FromExactEngine = true;
  OverlayRequest2D request;
  request.m_Rule = iRule;
  request.m_SingleSweep = false;
  request.m_ResultOnly = true;
  OverlayArrangement2D arrangement;
  if (BuildOverlayArrangement2D(iInput, request, arrangement) != eOverlayOk) return eFastInternalError;
  std::vector<int> renumber(arrangement.m_Vertices.size(), -1);
  for (const ResultFace2D& face : arrangement.m_ResultFaces) {
    FastFace2D out;
    for (int l : face.m_Loops) {
      std::vector<int> loop;
      for (int h : arrangement.m_Loops[size_t(l)].m_Halfedges) {
        const int v = arrangement.m_Halfedges[size_t(h)].m_Source;
        if (renumber[size_t(v)] < 0) {
          renumber[size_t(v)] = int(oResult.m_Vertices.size());
          const ArrangementVertex2D& made = arrangement.m_Vertices[size_t(v)];
          oResult.m_Vertices.push_back({made.m_Position, made.m_InputVertices.empty() ? -1 : made.m_InputVertices.front()});
        }
        loop.push_back(renumber[size_t(v)]);
      }
      out.m_Loops.push_back(std::move(loop));
    }
    oResult.m_Faces.push_back(std::move(out));
  }
  return eFastOk;
}

FastCode RunIntegerBoolean2D(const OverlayInput2D& iInput, OverlayRule2D iRule, FastResult2D& oResult) {
  const FastCode code = RunClipperBoolean2D(iInput, iRule, oResult);
  if (code != eFastOk) return code;
  if (NormaliseResult(oResult)) return eFastOk;
  const double step = oResult.m_GridStep;
  const FastCode exact = RunExactBoolean2D(iInput, iRule, oResult);
  oResult.m_GridStep = step;
  return exact;
}

}  // namespace vel::boolean2d
