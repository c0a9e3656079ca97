// The integer fast path of the 2D Boolean on Clipper 6.4.
#include "boolean2d/VELPolyClipperBoolean2D.h"

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdint>
#include <exception>
#include <cstddef>
#include <map>
#include <unordered_map>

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

// Rounds half away from zero, as std::llround, without the library call: below 2^52 the
// fraction v - trunc(v) is exact, so the comparison with one half decides as llround does.
inline ClipperLib::cInt RoundToGrid(double iValue) {
  if (!(std::fabs(iValue) < kMantissaRange)) return ClipperLib::cInt(std::llround(iValue));
  const double whole = std::trunc(iValue);
  const double fraction = iValue - whole;
  ClipperLib::cInt rounded = ClipperLib::cInt(whole);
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

// Grid point -> vertex id, open addressing with linear probing in one flat table: a node-based
// map allocates once per point, and the fast path hashes every point of every union's result.
// Ids are handed out in first-insertion order, which is all the reader relies on.
class GridIndex {
public:
  explicit GridIndex(std::size_t iExpected) {
    std::size_t capacity = 16;
    while (capacity < 2 * iExpected) capacity *= 2;
    m_Slots.assign(capacity, Slot{});
    m_Mask = capacity - 1;
  }

  // The id of iPoint, inserting it with iNewId when absent; oInserted says which.
  int FindOrInsert(const ClipperLib::IntPoint& iPoint, int iNewId, bool& oInserted) {
    if (2 * (m_Size + 1) > m_Slots.size()) Grow();
    Slot& slot = Probe(iPoint);
    oInserted = slot.m_Id < 0;
    if (oInserted) {
      slot.m_Point = iPoint;
      slot.m_Id = iNewId;
      ++m_Size;
    }
    return slot.m_Id;
  }

  // The id of iPoint, or -1.
  int Find(const ClipperLib::IntPoint& iPoint) const { return const_cast<GridIndex*>(this)->Probe(iPoint).m_Id; }

private:
  struct Slot {
    ClipperLib::IntPoint m_Point;
    int m_Id = -1;
  };

  Slot& Probe(const ClipperLib::IntPoint& iPoint) {
    for (std::size_t at = GridPointHash()(iPoint) & m_Mask;; at = (at + 1) & m_Mask) {
      Slot& slot = m_Slots[at];
      if (slot.m_Id < 0 || slot.m_Point == iPoint) return slot;
    }
  }

  void Grow() {
    std::vector<Slot> old(2 * m_Slots.size(), Slot{});
    old.swap(m_Slots);
    m_Mask = m_Slots.size() - 1;
    for (const Slot& slot : old)
      if (slot.m_Id >= 0) Probe(slot.m_Point) = slot;
  }

  std::vector<Slot> m_Slots;
  std::size_t m_Mask = 0;
  std::size_t m_Size = 0;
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
  std::unordered_multimap<int, int> outgoing;
  if (branches)
    for (int b : iBars) outgoing.emplace(iInput.m_Bars[b].m_Start, b);
  std::vector<char>& used = ioUsed;
  for (int first : iBars) {
    if (used[first]) continue;
    ClipperLib::Path path;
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
    oPaths.push_back(std::move(path));
  }
  return true;
}

// The paths of an operand with the fill type to read them with.
// iGrid, ioUsed (one flag per input bar) and ioSingle as ChainGroup takes them.
bool BuildOperandPaths(const OverlayInput2D& iInput, int iOperand, const std::vector<ClipperLib::IntPoint>& iGrid,
                       std::vector<char>& ioUsed, std::vector<int>& ioSingle, ClipperLib::Paths& oPaths,
                       ClipperLib::PolyFillType& oFill) {
  std::map<int, std::vector<int>> barsOfGroup;
  for (size_t b = 0; b < iInput.m_Bars.size(); ++b) {
    const InputBar2D& bar = iInput.m_Bars[b];
    if (bar.m_Operand != iOperand) continue;
    if (bar.m_Group < 0) return false;  // wires and constraint bars need the exact engine
    if (iInput.m_Vertices[bar.m_Start] == iInput.m_Vertices[bar.m_End]) continue;
    barsOfGroup[bar.m_Group].push_back(int(b));
  }
  std::vector<char>& used = ioUsed;
  oFill = ClipperLib::pftEvenOdd;
  if (barsOfGroup.size() == 1) return ChainGroup(iInput, barsOfGroup.begin()->second, iGrid, used, ioSingle, oPaths);
  // Several faces: each read even-odd into oriented paths, then all of them united (non-zero).
  oFill = ClipperLib::pftNonZero;
  for (const auto& [group, bars] : barsOfGroup) {
    ClipperLib::Paths raw, oriented;
    if (!ChainGroup(iInput, bars, iGrid, used, ioSingle, raw)) return false;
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
    const int id = m_ResultAt.FindOrInsert(p, int(m_Out.m_Vertices.size()), inserted);
    if (inserted) {
      FastVertex2D vertex;
      vertex.m_Position = VELMathPoint2D(double(p.X) * m_Step, double(p.Y) * m_Step);
      m_Out.m_Vertices.push_back(vertex);
    }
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
    oResult.m_Vertices.reserve(nbPoints);
    TreeReader reader{iInput, std::ldexp(1.0, -exponent), GridIndex(nbPoints), oResult};
    for (const ClipperLib::PolyNode* outer : tree.Childs) reader.ReadOuter(*outer);
    reader.MatchInputVertices(grid);
    oResult.m_GridStep = reader.m_Step;
  } catch (const std::exception&) {
    oResult = FastResult2D();
    return eFastInternalError;
  }
  return eFastOk;
}

FastCode RunIntegerBoolean2D(const OverlayInput2D& iInput, OverlayRule2D iRule, FastResult2D& oResult) {
  return RunClipperBoolean2D(iInput, iRule, oResult);
}

}  // namespace vel::boolean2d
