// The points projector: a 2D bucket grid over the projected triangles (chosen over CGAL's AABB
// tree with vertical lines by bench/spatial/PointsProjectionBench.cpp), exact point-in-triangle
// and distance-to-edge decisions with Epick's filtered predicates, and a merge of the hits that
// belong to one crossing of a sheet.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "spatial/VELBRENPointsProjectionAlongCanonicalDirOpe.h"
#include "stream/VELLogLines.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point2 = Kernel::Point_2;
using Segment2 = Kernel::Segment_2;

/// Largest number of grid cells: bounds the grid's memory (4 bytes a cell) whatever the mesh.
constexpr double kMaxCells = 4.0 * 1024.0 * 1024.0;

/// Epick's filtered comparison of a squared distance with a squared bound (exact).
template <class A, class B>
CGAL::Comparison_result CompareSquaredDistance(const A& iA, const B& iB, double iSquared) {
  // Comparing squares avoids a square root. The answer is exact for the double `iSquared` it is
  // given; callers treat anything but LARGER as within the bound, so equality counts.
  return Kernel().compare_squared_distance_2_object()(iA, iB, Kernel::FT(iSquared));
}

// One mesh triangle seen along the projection direction. The three arrays are parallel: reordering
// one means reordering all, since `Meets` pairs corners with heights and `CrossTogether` finds
// shared corners by position but measures distances in 2D.
struct ProjectedTriangle {
  std::array<Point2, 3> m_Corners;          ///< counter-clockwise in the 2D plane
  std::array<double, 3> m_Heights;          ///< the corners' heights, in the same order
  std::array<VELMathPoint, 3> m_Positions;  ///< the corners' 3D positions (shared-corner test)
  double m_Low[2], m_High[2];               ///< the 2D box
  int m_Id = 0;
};

// A triangle met by the line, before merging. `m_Inside` is false when the point lies outside the
// triangle and was accepted only through the tolerance; such hits give way to inside ones when a
// group is merged.
struct RawHit {
  double m_Height;
  int m_Index;  ///< into the projector's triangles
  bool m_Inside;
};

// `Build` runs once after construction and fills the grid. `Project` then gathers candidate
// triangles from the cells around the point, tests each with `Meets`, merges hits with
// `CrossTogether` if asked, and returns them by ascending height. It keeps its scratch data in
// local vectors and changes no member.
class PointsProjection final : public VELBRENPointsProjectionAlongCanonicalDirOpe {
public:
  PointsProjection(int iDirection, int iMeshOverlap) : m_Direction(iDirection), m_MeshOverlap(iMeshOverlap) {}

  void Build(std::vector<ProjectedTriangle>&& ioTriangles);

  bool Project(const VELMathPoint2D& iPoint, std::vector<VELBRENProjectionHit>& oHits, double iTolerance,
               bool iOnePerSheet) const override;
  int GetDirection() const override { return m_Direction; }
  int GetMeshOverlap() const override { return m_MeshOverlap; }

private:
  bool Meets(const ProjectedTriangle& iTriangle, const Point2& iPoint, double iSquaredTolerance, RawHit& oHit) const;
  bool CrossTogether(const ProjectedTriangle& iA, const ProjectedTriangle& iB, const Point2& iPoint,
                     double iSquaredTolerance) const;
  // Clamps to the grid, so a query box reaching past the border still gives valid cells. Triangles
  // and queries must both go through this function: the same rounding on both sides is what makes
  // their cell ranges overlap. The negated test also sends a NaN to cell 0.
  int CellIndex(double iCoordinate, int iAxis) const {
    const double cell = std::floor((iCoordinate - m_Low[iAxis]) / m_CellSize);
    const int count = m_Counts[iAxis];
    if (!(cell >= 0.0)) return 0;
    return cell >= count ? count - 1 : static_cast<int>(cell);
  }

  int m_Direction;
  int m_MeshOverlap;
  std::vector<ProjectedTriangle> m_Triangles;
  double m_Low[2] = {0.0, 0.0};
  double m_High[2] = {0.0, 0.0};
  double m_CellSize = 1.0;
  // Both stay 0 for an empty mesh, where `CellIndex` has no valid answer.
  int m_Counts[2] = {0, 0};
  std::vector<int> m_CellStart;  ///< CSR offsets, one per cell plus one
  std::vector<int> m_CellItems;  ///< triangle indices, ascending within each cell
};

// Sizes the grid from the triangles' boxes, then fills the cell lists in two passes: count per
// cell, prefix sum, place. It takes over the caller's vector. With no triangles it returns early
// and leaves the cell arrays empty, which `Project` checks for.
void PointsProjection::Build(std::vector<ProjectedTriangle>&& ioTriangles) {
  m_Triangles = std::move(ioTriangles);
  if (m_Triangles.empty()) return;
  double extentSum = 0.0;
  for (int axis = 0; axis < 2; ++axis) {
    m_Low[axis] = m_Triangles[0].m_Low[axis];
    m_High[axis] = m_Triangles[0].m_High[axis];
  }
  for (const ProjectedTriangle& t : m_Triangles) {
    for (int axis = 0; axis < 2; ++axis) {
      m_Low[axis] = std::min(m_Low[axis], t.m_Low[axis]);
      m_High[axis] = std::max(m_High[axis], t.m_High[axis]);
    }
    // Sums the longer box side of each triangle, so that dividing by the count gives a typical
    // triangle size.
    extentSum += std::max(t.m_High[0] - t.m_Low[0], t.m_High[1] - t.m_Low[1]);
  }
  // About one cell per triangle, but never cells much smaller than a typical triangle: a
  // triangle then covers a few cells and the grid stays O(T).
  const double width = m_High[0] - m_Low[0], height = m_High[1] - m_Low[1];
  const double n = static_cast<double>(m_Triangles.size());
  // Two triangles covering a unit square give max(sqrt(1 / 2), 2 / 2) = 1, hence 2 cells per axis,
  // as the far border at 1.0 falls in cell 1.
  double cell = std::max(std::sqrt(width * height / n), extentSum / n);
  // The first bound limits the cell count for wide meshes. The second limits each axis to about
  // 2048 cells, which matters for a long thin mesh whose area is close to zero.
  cell = std::max({cell, std::sqrt(width * height / kMaxCells), std::max(width, height) / std::sqrt(kMaxCells)});
  // Keeps the divisions by the cell size away from zero.
  if (!(cell > 0.0)) cell = 1.0;
  m_CellSize = cell;
  // The + 1 gives the far border a cell of its own and keeps at least one cell on an axis without
  // extent.
  m_Counts[0] = static_cast<int>(std::min(std::floor(width / cell) + 1.0, std::sqrt(kMaxCells) * 2.0));
  m_Counts[1] = static_cast<int>(std::min(std::floor(height / cell) + 1.0, std::sqrt(kMaxCells) * 2.0));
  const std::size_t cells = static_cast<std::size_t>(m_Counts[0]) * m_Counts[1];
  m_CellStart.assign(cells + 1, 0);
  // Visits each cell touched by the triangle's box, once. Both passes must use it unchanged, or
  // the counts would not match the items placed.
  auto forEachCell = [this](const ProjectedTriangle& iTriangle, auto&& iVisit) {
    const int x0 = CellIndex(iTriangle.m_Low[0], 0), x1 = CellIndex(iTriangle.m_High[0], 0);
    const int y0 = CellIndex(iTriangle.m_Low[1], 1), y1 = CellIndex(iTriangle.m_High[1], 1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) iVisit(static_cast<std::size_t>(y) * m_Counts[0] + x);
  };
  // Counts go one slot late so that the prefix sum turns them into start offsets: counts 2, 0, 3
  // are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
  for (const ProjectedTriangle& t : m_Triangles) forEachCell(t, [this](std::size_t c) { ++m_CellStart[c + 1]; });
  std::partial_sum(m_CellStart.begin(), m_CellStart.end(), m_CellStart.begin());
  m_CellItems.resize(m_CellStart.back());
  // `fill` is a moving write position per cell, copied so that the offsets themselves stay intact.
  // Placing triangles in index order leaves each cell's list ascending.
  std::vector<int> fill(m_CellStart.begin(), m_CellStart.end() - 1);
  for (int i = 0; i < static_cast<int>(m_Triangles.size()); ++i)
    forEachCell(m_Triangles[i], [&](std::size_t c) { m_CellItems[fill[c]++] = i; });
}

// Decides whether the line through the point meets the triangle, border included, and sets the
// height and inside flag of the hit. The corners must be counter-clockwise. `oHit` is left as it
// was when the answer is false.
bool PointsProjection::Meets(const ProjectedTriangle& iTriangle, const Point2& iPoint, double iSquaredTolerance,
                             RawHit& oHit) const {
  const std::array<Point2, 3>& c = iTriangle.m_Corners;
  const CGAL::Orientation o0 = CGAL::orientation(c[0], c[1], iPoint);
  const CGAL::Orientation o1 = CGAL::orientation(c[1], c[2], iPoint);
  const CGAL::Orientation o2 = CGAL::orientation(c[2], c[0], iPoint);
  // A collinear answer counts as inside, so a point on an edge shared by two triangles hits both.
  // No crossing is lost there, and merging the pair is left to `Project`.
  const bool inside = o0 != CGAL::RIGHT_TURN && o1 != CGAL::RIGHT_TURN && o2 != CGAL::RIGHT_TURN;
  if (!inside) {
    if (iSquaredTolerance <= 0.0) return false;
    bool near = false;
    for (int k = 0; k < 3 && !near; ++k)
      near = CompareSquaredDistance(iPoint, Segment2(c[k], c[(k + 1) % 3]), iSquaredTolerance) != CGAL::LARGER;
    if (!near) return false;
  }
  const double x = iPoint.x(), y = iPoint.y();
  if (!inside) {
    // Only within the tolerance: the height at the nearest point of the triangle's border (a
    // height construction, not a decision).
    double bestSquared = HUGE_VAL;
    // With corners (0,0), (4,0), (0,4), heights 0, 4, 8 and point (2,-1), the first edge gives t =
    // 0.5, squared distance 1 and height 2. The other edges are farther, at 4.5 and 5. The strict
    // comparison keeps the earlier edge on a tie.
    for (int k = 0; k < 3; ++k) {
      const Point2& a = c[k];
      const Point2& b = c[(k + 1) % 3];
      const double ex = b.x() - a.x(), ey = b.y() - a.y();
      const double length = ex * ex + ey * ey;
      const double t = length > 0.0 ? std::clamp(((x - a.x()) * ex + (y - a.y()) * ey) / length, 0.0, 1.0) : 0.0;
      const double dx = a.x() + t * ex - x, dy = a.y() + t * ey - y;
      if (dx * dx + dy * dy < bestSquared) {
        bestSquared = dx * dx + dy * dy;
        oHit.m_Height = iTriangle.m_Heights[k] + t * (iTriangle.m_Heights[(k + 1) % 3] - iTriangle.m_Heights[k]);
      }
    }
  } else {
    // Barycentric coordinates of the point (a height construction, not a decision).
    const double ax = c[0].x(), ay = c[0].y(), bx = c[1].x(), by = c[1].y(), cx = c[2].x(), cy = c[2].y();
    // For the same corners and heights, point (1,1) has area term 16 and weights 0.5, 0.25 and
    // 0.25, so its height is 3. Taking the last weight as the remainder keeps the sum at 1.
    const double area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    const double w0 = ((bx - x) * (cy - y) - (by - y) * (cx - x)) / area;
    const double w1 = ((cx - x) * (ay - y) - (cy - y) * (ax - x)) / area;
    const double w2 = 1.0 - w0 - w1;
    oHit.m_Height = w0 * iTriangle.m_Heights[0] + w1 * iTriangle.m_Heights[1] + w2 * iTriangle.m_Heights[2];
  }
  oHit.m_Inside = inside;
  return true;
}

// True when the line passes within the tolerance of a corner or edge that both triangles share, so
// their two hits are one crossing of the surface. Triangles without a common corner never join,
// which keeps stacked sheets apart. Coincident triangles crossed away from their border also stay
// separate.
bool PointsProjection::CrossTogether(const ProjectedTriangle& iA, const ProjectedTriangle& iB, const Point2& iPoint,
                                     double iSquaredTolerance) const {
  // The shared corners (equal 3D positions), as indices into iA.
  int shared[3];
  int count = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (iA.m_Positions[i] == iB.m_Positions[j]) {
        // The break records each corner of iA at most once, so `shared` cannot overflow.
        shared[count++] = i;
        break;
      }
  // Corners come first because triangles of a fan may share just one, and then there is no common
  // edge to test.
  for (int k = 0; k < count; ++k)
    if (CompareSquaredDistance(iPoint, iA.m_Corners[shared[k]], iSquaredTolerance) != CGAL::LARGER) return true;
  for (int k = 0; k + 1 < count; ++k)
    for (int l = k + 1; l < count; ++l)
      if (CompareSquaredDistance(iPoint, Segment2(iA.m_Corners[shared[k]], iA.m_Corners[shared[l]]),
                                         iSquaredTolerance) != CGAL::LARGER)
        return true;
  return false;
}

// Returns false only for a non-finite point or tolerance or a negative tolerance. A line that
// misses the mesh is a success with an empty list, so callers must not read an empty `oHits` as a
// failure.
bool PointsProjection::Project(const VELMathPoint2D& iPoint, std::vector<VELBRENProjectionHit>& oHits,
                               double iTolerance, bool iOnePerSheet) const {
  oHits.clear();
  if (!std::isfinite(iPoint.x) || !std::isfinite(iPoint.y) || !std::isfinite(iTolerance) || iTolerance < 0.0)
    return false;
  // Must come before any use of the grid, which has no cells in this case.
  if (m_Triangles.empty()) return true;
  const double squaredTolerance = iTolerance * iTolerance;
  // The box reject below is a filter only: widened so that it never drops a triangle the exact
  // test would keep.
  const double reach = iTolerance * (1.0 + 1e-9) + 1e-300;
  if (iPoint.x < m_Low[0] - reach || iPoint.x > m_High[0] + reach || iPoint.y < m_Low[1] - reach ||
      iPoint.y > m_High[1] + reach)
    return true;
  const int x0 = CellIndex(iPoint.x - reach, 0), x1 = CellIndex(iPoint.x + reach, 0);
  const int y0 = CellIndex(iPoint.y - reach, 1), y1 = CellIndex(iPoint.y + reach, 1);
  std::vector<int> candidates;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const std::size_t cell = static_cast<std::size_t>(y) * m_Counts[0] + x;
      candidates.insert(candidates.end(), m_CellItems.begin() + m_CellStart[cell],
                        m_CellItems.begin() + m_CellStart[cell + 1]);
    }
  // A triangle is listed in every cell its box touches, so several cells can repeat it, and a
  // repeat would become a second hit. A single cell's list has no repeats and is already
  // ascending.
  if (x0 != x1 || y0 != y1) {
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  }
  const Point2 point(iPoint.x, iPoint.y);
  std::vector<RawHit> raw;
  for (int index : candidates) {
    const ProjectedTriangle& t = m_Triangles[index];
    if (iPoint.x < t.m_Low[0] - reach || iPoint.x > t.m_High[0] + reach || iPoint.y < t.m_Low[1] - reach ||
        iPoint.y > t.m_High[1] + reach)
      continue;
    RawHit hit{0.0, index, false};
    if (Meets(t, point, squaredTolerance, hit)) raw.push_back(hit);
  }
  // Equal heights are ordered by triangle id, which makes the result independent of the order in
  // the grid.
  std::sort(raw.begin(), raw.end(), [this](const RawHit& a, const RawHit& b) {
    return a.m_Height != b.m_Height ? a.m_Height < b.m_Height : m_Triangles[a.m_Index].m_Id < m_Triangles[b.m_Index].m_Id;
  });
  if (iOnePerSheet && raw.size() > 1) {
    // Union-find over the raw hits: two hits join when their triangles meet where the line
    // crosses. The group's kept hit is its lowest position in `raw` among inside hits, else its
    // lowest; `raw` is sorted, so the choice does not depend on the candidates' order.
    std::vector<int> parent(raw.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&parent](int i) {
      while (parent[i] != i) i = parent[i] = parent[parent[i]];
      return i;
    };
    // Joining is transitive: hits whose triangles do not meet still end in one group through a
    // third. Pairs already in one group skip the geometric test.
    for (std::size_t i = 0; i < raw.size(); ++i)
      for (std::size_t j = i + 1; j < raw.size(); ++j)
        if (find(static_cast<int>(i)) != find(static_cast<int>(j)) &&
            CrossTogether(m_Triangles[raw[i].m_Index], m_Triangles[raw[j].m_Index], point, squaredTolerance))
          parent[find(static_cast<int>(j))] = find(static_cast<int>(i));
    std::vector<int> kept(raw.size(), -1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const int root = find(static_cast<int>(i));
      const int current = kept[root];
      // An inside hit replaces a tolerance-only one. Between hits of the same kind the lower
      // triangle id wins, whatever the heights: inside hits at 2.0 (id 7) and 2.1 (id 4) leave
      // 2.1.
      const bool better = current < 0 || (raw[i].m_Inside && !raw[current].m_Inside) ||
                          (raw[i].m_Inside == raw[current].m_Inside &&
                           m_Triangles[raw[i].m_Index].m_Id < m_Triangles[raw[current].m_Index].m_Id);
      if (better) kept[root] = static_cast<int>(i);
    }
    std::vector<RawHit> merged;
    for (std::size_t i = 0; i < raw.size(); ++i)
      if (find(static_cast<int>(i)) == static_cast<int>(i)) merged.push_back(raw[kept[i]]);
    // The hits were gathered in the order of their group roots, and a kept hit may have another
    // height than its root, so the order must be restored.
    std::sort(merged.begin(), merged.end(), [this](const RawHit& a, const RawHit& b) {
      return a.m_Height != b.m_Height ? a.m_Height < b.m_Height
                                      : m_Triangles[a.m_Index].m_Id < m_Triangles[b.m_Index].m_Id;
    });
    raw.swap(merged);
  }
  // Without mesh overlap only the lowest hit is reported. This relies on the sort, and comes after
  // merging so that the height is that of the kept hit.
  if (m_MeshOverlap == 0 && raw.size() > 1) raw.erase(raw.begin() + 1, raw.end());
  oHits.reserve(raw.size());
  for (const RawHit& hit : raw) oHits.push_back({hit.m_Height, m_Triangles[hit.m_Index].m_Id});
  return true;
}

}  // namespace

// Checks the arguments, projects the mesh's triangles onto the plane across the direction and
// builds the grid over them. Failures are logged and give null. A mesh whose triangles all lie
// along the direction still gives a projector, whose valid queries find nothing.
std::unique_ptr<VELBRENPointsProjectionAlongCanonicalDirOpe> VELBRENCreatePointsProjectionAlongCanonicalDirOpe(
    const VELIPolySurface* iMesh, int iDirection, int iMeshOverlap) {
  if (!iMesh) {
    VEL_LOG_ERROR("Error Null Pointer : (iMesh)");
    return nullptr;
  }
  if (iDirection < 0 || iDirection > 2 || (iMeshOverlap != 0 && iMeshOverlap != 1)) {
    VEL_LOG_ERROR("eKIBInvalidInput: direction " << iDirection << ", mesh overlap " << iMeshOverlap);
    return nullptr;
  }
  // The axes follow cyclically: direction 2 gives (x, y), 0 gives (y, z) and 1 gives (z, x). Query
  // points must use the same order, so for direction 1 their first coordinate is z.
  const int u = (iDirection + 1) % 3, v = (iDirection + 2) % 3;
  std::vector<ProjectedTriangle> triangles;
  try {
    triangles.reserve(static_cast<std::size_t>(std::max(0, iMesh->GetNbTriangles())));
    for (int id = iMesh->GetNextTriangle(0); id > 0; id = iMesh->GetNextTriangle(id)) {
      int corners[3];
      // Triangles that cannot be read are skipped, whereas a non-finite vertex below refuses the
      // whole mesh.
      if (FAILED(iMesh->GetTriangle(id, corners))) continue;
      ProjectedTriangle t;
      t.m_Id = id;
      bool finite = true;
      for (int k = 0; k < 3; ++k) {
        iMesh->GetVertexPosition(corners[k], t.m_Positions[k]);
        finite = finite && std::isfinite(t.m_Positions[k].x) && std::isfinite(t.m_Positions[k].y) &&
                 std::isfinite(t.m_Positions[k].z);
      }
      if (!finite) {
        VEL_LOG_ERROR("eKIBInvalidInput: triangle " << id << " has a vertex position that is not finite");
        return nullptr;
      }
      for (int k = 0; k < 3; ++k) {
        t.m_Corners[k] = Point2(t.m_Positions[k][u], t.m_Positions[k][v]);
        t.m_Heights[k] = t.m_Positions[k][iDirection];
      }
      const CGAL::Orientation orientation = CGAL::orientation(t.m_Corners[0], t.m_Corners[1], t.m_Corners[2]);
      if (orientation == CGAL::COLLINEAR) continue;  // along the direction: the line never crosses it
      // `Meets` treats a right turn as outside, so clockwise triangles are flipped by swapping two
      // corners, with heights and positions following to stay parallel.
      if (orientation == CGAL::RIGHT_TURN) {
        std::swap(t.m_Corners[1], t.m_Corners[2]);
        std::swap(t.m_Heights[1], t.m_Heights[2]);
        std::swap(t.m_Positions[1], t.m_Positions[2]);
      }
      for (int axis = 0; axis < 2; ++axis) {
        t.m_Low[axis] = std::min({t.m_Corners[0][axis], t.m_Corners[1][axis], t.m_Corners[2][axis]});
        t.m_High[axis] = std::max({t.m_Corners[0][axis], t.m_Corners[1][axis], t.m_Corners[2][axis]});
      }
      triangles.push_back(t);
    }
    auto projection = std::make_unique<PointsProjection>(iDirection, iMeshOverlap);
    projection->Build(std::move(triangles));
    return projection;
  } catch (const std::exception& e) {
    // Exceptions, including a failed allocation while the grid is built, end here as a null result
    // instead of reaching the caller.
    VEL_LOG_ERROR("eKIBGeometryFailed: " << e.what());
    return nullptr;
  }
}
