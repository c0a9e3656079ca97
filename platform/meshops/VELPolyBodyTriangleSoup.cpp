#include "meshops/VELPolyBodyTriangleSoup.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>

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
    return static_cast<std::size_t>(h);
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
    return static_cast<std::size_t>(h);
  }
};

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

}  // namespace

bool IsExactlyDegenerate(const VELMathPoint& iA, const VELMathPoint& iB, const VELMathPoint& iC) {
  // Collinear in space exactly when collinear in each of the three coordinate planes.
  return VELExpSignOfDeterminant(iA.x, iA.y, iB.x, iB.y, iA.x, iA.y, iC.x, iC.y) == 0 &&
         VELExpSignOfDeterminant(iA.y, iA.z, iB.y, iB.z, iA.y, iA.z, iC.y, iC.z) == 0 &&
         VELExpSignOfDeterminant(iA.z, iA.x, iB.z, iB.x, iA.z, iA.x, iC.z, iC.x) == 0;
}

HRESULT BuildTriangleSoup(const VELPolyBody& iBody, TriangleSoup& oSoup) {
  oSoup = TriangleSoup();
  std::unordered_map<VELMathPoint, int, PositionHash> byPosition;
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
          const auto inserted = byPosition.emplace(position, static_cast<int>(oSoup.m_Positions.size()));
          if (inserted.second) oSoup.m_Positions.push_back(position);
          vertex = inserted.first->second;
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
  if (iTolerance == 0.0) {
    std::unordered_map<VELMathPoint, int, PositionHash> first;
    first.reserve(iPoints.size());
    for (int i = 0; i < n; ++i) {
      const auto inserted = first.emplace(iPoints[i], i);
      if (!inserted.second) sets.Join(inserted.first->second, i);
    }
  } else {
    for (const VELMathPoint& point : iPoints)
      if (std::fabs(point.x) / iTolerance > kMaxGridCoordinate || std::fabs(point.y) / iTolerance > kMaxGridCoordinate ||
          std::fabs(point.z) / iTolerance > kMaxGridCoordinate)
        return E_INVALIDARG;
    // Cells of the tolerance's size: two points within the tolerance lie in the same or in
    // neighbouring cells. Each cell lists its points in ascending index.
    std::unordered_map<CellKey, std::vector<int>, CellHash> cells;
    cells.reserve(iPoints.size());
    std::vector<CellKey> keys(iPoints.size());
    for (int i = 0; i < n; ++i) {
      const VELMathPoint& p = iPoints[i];
      keys[i] = {static_cast<std::int64_t>(std::floor(p.x / iTolerance)),
                 static_cast<std::int64_t>(std::floor(p.y / iTolerance)),
                 static_cast<std::int64_t>(std::floor(p.z / iTolerance))};
      cells[keys[i]].push_back(i);
    }
    const double squareTolerance = iTolerance * iTolerance;
    for (int i = 0; i < n; ++i) {
      for (std::int64_t di = -1; di <= 1; ++di)
        for (std::int64_t dj = -1; dj <= 1; ++dj)
          for (std::int64_t dk = -1; dk <= 1; ++dk) {
            const auto cell = cells.find({keys[i].i + di, keys[i].j + dj, keys[i].k + dk});
            if (cell == cells.end()) continue;
            for (int j : cell->second) {
              if (j >= i) break;  // each pair once, from its larger index
              if (iPoints[i].SquareDistanceTo(iPoints[j]) <= squareTolerance) sets.Join(i, j);
            }
          }
    }
  }
  oRepresentative.resize(iPoints.size());
  for (int i = 0; i < n; ++i) oRepresentative[i] = sets.Find(i);
  return S_OK;
}

}  // namespace vel::meshops
