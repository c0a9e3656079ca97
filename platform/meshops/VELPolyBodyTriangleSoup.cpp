#include "meshops/VELPolyBodyTriangleSoup.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <functional>

#include "exact/VELMathExactPredicates.h"

namespace vel::meshops {

namespace {

// Hash and equality of positions as == sees them: 0.0 and -0.0 are one key.
std::uint64_t Bits(double iValue) { return std::bit_cast<std::uint64_t>(iValue == 0.0 ? 0.0 : iValue); }

struct PositionHash {
  std::size_t operator()(const VELMathPoint& iPoint) const {
    std::uint64_t h = Bits(iPoint.x) * 0x9E3779B97F4A7C15ull;
    h ^= Bits(iPoint.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= Bits(iPoint.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    h = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ull;  // mix the high bits into the low ones
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

struct CellKey {
  std::int64_t i, j, k;
  bool operator==(const CellKey&) const = default;
};

struct CellHash {
  std::size_t operator()(const CellKey& iKey) const {
    std::uint64_t h = static_cast<std::uint64_t>(iKey.i) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(iKey.j) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(iKey.k) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    h = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ull;  // mix the high bits into the low ones
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

struct PositionEqual {
  bool operator()(const VELMathPoint& iA, const VELMathPoint& iB) const {
    return iA.x == iB.x && iA.y == iB.y && iA.z == iB.z;
  }
};

/// A flat open-addressing table from keys to non-negative ints (linear probing, at most half
/// full): one allocation, no node per key. Lookups never depend on insertion history beyond the
/// keys themselves, so the values found are the same in every run.
template <class Key, class Hash, class Equal = std::equal_to<Key>>
class FlatIndex {
public:
  explicit FlatIndex(std::size_t iExpected) {
    std::size_t capacity = 16;
    while (capacity < 2 * iExpected) capacity *= 2;
    m_Keys.resize(capacity);
    m_Values.assign(capacity, -1);
    m_Mask = capacity - 1;
  }
  /// The value of iKey, inserting iValue when iKey is new.
  int FindOrInsert(const Key& iKey, int iValue) {
    for (std::size_t slot = Hash()(iKey) & m_Mask;; slot = (slot + 1) & m_Mask) {
      if (m_Values[slot] < 0) {
        m_Keys[slot] = iKey;
        m_Values[slot] = iValue;
        return iValue;
      }
      if (Equal()(m_Keys[slot], iKey)) return m_Values[slot];
    }
  }
  /// The slot's value for iKey, or null when absent; the value may be changed through it.
  int* Find(const Key& iKey) {
    for (std::size_t slot = Hash()(iKey) & m_Mask;; slot = (slot + 1) & m_Mask) {
      if (m_Values[slot] < 0) return nullptr;
      if (Equal()(m_Keys[slot], iKey)) return &m_Values[slot];
    }
  }

private:
  std::vector<Key> m_Keys;
  std::vector<int> m_Values;
  std::size_t m_Mask = 0;
};

using PositionIndex = FlatIndex<VELMathPoint, PositionHash, PositionEqual>;

bool IsFinite(const VELMathPoint& iPoint) {
  return std::isfinite(iPoint.x) && std::isfinite(iPoint.y) && std::isfinite(iPoint.z);
}

/// Union-find whose root is always the smallest index of its set.
class SmallestRootSets {
public:
  explicit SmallestRootSets(std::size_t iSize) : m_Parent(iSize) { std::iota(m_Parent.begin(), m_Parent.end(), 0); }
  int Find(int iItem) {
    while (m_Parent[iItem] != iItem) {
      m_Parent[iItem] = m_Parent[m_Parent[iItem]];
      iItem = m_Parent[iItem];
    }
    return iItem;
  }
  void Join(int iA, int iB) {
    const int a = Find(iA), b = Find(iB);
    if (a < b) m_Parent[b] = a;
    else if (b < a) m_Parent[a] = b;
  }

private:
  std::vector<int> m_Parent;
};

// Coordinates divided by the tolerance must fit the grid's 64-bit cell numbers with room for
// the neighbours: 2^60 leaves a factor 8 of margin.
constexpr double kMaxGridCoordinate = 1152921504606846976.0;  // 2^60

/// Grid cells are this many tolerances wide: a tolerance box then touches one cell per axis
/// half of the time, and a cell rarely holds more than one point of a mesh welded at a
/// tolerance well under its edge lengths. Measured on the join benchmark: 4 halves the weld's
/// time against cells of one tolerance.
constexpr double kCellsPerTolerance = 4.0;

}  // namespace

bool IsExactlyDegenerate(const VELMathPoint& iA, const VELMathPoint& iB, const VELMathPoint& iC) {
  // Collinear in space exactly when collinear in each of the three coordinate planes.
  return VELExpSignOfDeterminant(iA.x, iA.y, iB.x, iB.y, iA.x, iA.y, iC.x, iC.y) == 0 &&
         VELExpSignOfDeterminant(iA.y, iA.z, iB.y, iB.z, iA.y, iA.z, iC.y, iC.z) == 0 &&
         VELExpSignOfDeterminant(iA.z, iA.x, iB.z, iB.x, iA.z, iA.x, iC.z, iC.x) == 0;
}

HRESULT BuildTriangleSoup(const VELPolyBody& iBody, TriangleSoup& oSoup) {
  oSoup = TriangleSoup();
  std::size_t expected = 0;
  for (int f = 0; f < iBody.GetNbFaces(); ++f)
    if (const VELIPolySurface* surface = iBody.GetFace(f)->GetSurface()) expected += surface->GetNbVertices();
  PositionIndex byPosition(expected);
  oSoup.m_VertexOfFaceVertex.resize(static_cast<std::size_t>(iBody.GetNbFaces()));
  for (int f = 0; f < iBody.GetNbFaces(); ++f) {
    const VELIPolySurface* surface = iBody.GetFace(f)->GetSurface();
    if (!surface) continue;
    std::vector<int>& map = oSoup.m_VertexOfFaceVertex[f];
    map.assign(static_cast<std::size_t>(surface->GetMaxVertexIndex()) + 1, -1);
    int corners[3];
    for (int t = surface->GetNextTriangle(0); t != 0; t = surface->GetNextTriangle(t)) {
      if (FAILED(surface->GetTriangle(t, corners))) continue;
      std::array<int, 3> triangle{};
      for (int k = 0; k < 3; ++k) {
        int& vertex = map[corners[k]];
        if (vertex < 0) {
          VELMathPoint position;
          surface->GetVertexPosition(corners[k], position);
          if (!IsFinite(position)) {
            oSoup = TriangleSoup();
            return E_INVALIDARG;
          }
          const int next = static_cast<int>(oSoup.m_Positions.size());
          vertex = byPosition.FindOrInsert(position, next);
          if (vertex == next) oSoup.m_Positions.push_back(position);
        }
        triangle[k] = vertex;
      }
      oSoup.m_Triangles.push_back(triangle);
      oSoup.m_FaceOfTriangle.push_back(f);
      oSoup.m_IdOfTriangle.push_back(t);
    }
  }
  return S_OK;
}

HRESULT WeldPoints(const std::vector<VELMathPoint>& iPoints, double iTolerance, std::vector<int>& oRepresentative) {
  oRepresentative.clear();
  if (!std::isfinite(iTolerance) || iTolerance < 0.0) return E_INVALIDARG;
  for (const VELMathPoint& point : iPoints)
    if (!IsFinite(point)) return E_INVALIDARG;
  const int n = static_cast<int>(iPoints.size());
  SmallestRootSets sets(iPoints.size());
  // Exactly coincident points first: one lookup each, and the grid below sees each position once.
  std::vector<int> distinct;
  {
    PositionIndex first(iPoints.size());
    for (int i = 0; i < n; ++i) {
      const int found = first.FindOrInsert(iPoints[i], i);
      if (found == i) distinct.push_back(i);
      else sets.Join(found, i);
    }
  }
  if (iTolerance > 0.0) {
    for (int i : distinct)
      if (std::fabs(iPoints[i].x) / iTolerance > kMaxGridCoordinate ||
          std::fabs(iPoints[i].y) / iTolerance > kMaxGridCoordinate ||
          std::fabs(iPoints[i].z) / iTolerance > kMaxGridCoordinate)
        return E_INVALIDARG;
    // Cells of kCellsPerTolerance tolerances: the points within the tolerance of a point lie in
    // the cells its tolerance box touches, one or two per axis (about 3.4 cells on average,
    // instead of the 27 around a cell of the tolerance's size). Each cell chains its points
    // (head in the table, then `next`).
    const double cell = kCellsPerTolerance * iTolerance;
    auto cellOf = [cell](double iCoordinate) { return static_cast<std::int64_t>(std::floor(iCoordinate / cell)); };
    FlatIndex<CellKey, CellHash> cells(distinct.size());
    std::vector<int> next(distinct.size(), -1);
    for (std::size_t d = 0; d < distinct.size(); ++d) {
      const VELMathPoint& p = iPoints[distinct[d]];
      const CellKey key{cellOf(p.x), cellOf(p.y), cellOf(p.z)};
      if (int* head = cells.Find(key)) {
        next[d] = *head;
        *head = static_cast<int>(d);
      } else {
        cells.FindOrInsert(key, static_cast<int>(d));
      }
    }
    const double squareTolerance = iTolerance * iTolerance;
    for (std::size_t d = 0; d < distinct.size(); ++d) {
      const VELMathPoint& p = iPoints[distinct[d]];
      const CellKey low{cellOf(p.x - iTolerance), cellOf(p.y - iTolerance), cellOf(p.z - iTolerance)};
      const CellKey high{cellOf(p.x + iTolerance), cellOf(p.y + iTolerance), cellOf(p.z + iTolerance)};
      for (std::int64_t ci = low.i; ci <= high.i; ++ci)
        for (std::int64_t cj = low.j; cj <= high.j; ++cj)
          for (std::int64_t ck = low.k; ck <= high.k; ++ck) {
            const int* head = cells.Find({ci, cj, ck});
            // Each pair once, from its later point; the union does not depend on the order.
            for (int e = head ? *head : -1; e >= 0; e = next[e])
              if (static_cast<std::size_t>(e) < d && p.SquareDistanceTo(iPoints[distinct[e]]) <= squareTolerance)
                sets.Join(distinct[d], distinct[e]);
          }
    }
  }
  oRepresentative.resize(iPoints.size());
  for (int i = 0; i < n; ++i) oRepresentative[i] = sets.Find(i);
  return S_OK;
}

}  // namespace vel::meshops
