// Voxel wrapping of a body on OpenVDB: unsigned distance field, level surface, cavities dropped,
// canonical order.
#include "meshops/VELPolyVoxelConvexHull.h"

#include <openvdb/openvdb.h>
#include <openvdb/tools/MeshToVolume.h>
#include <openvdb/tools/VolumeToMesh.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numeric>
#include <vector>

#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyMeshValidity.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

constexpr float eBandWidth = 2.0f;  // cells on each side of the triangles: the level (0.75) and its next cell
constexpr double eIsoCells = 0.75;  // the wrap's distance from the body, in cells

// Concurrent hulls may all arrive here first: call_once makes the others wait until the library is
// registered, and lets the next caller try again if the initialisation throws.
void InitialiseOpenVdb() {
  static std::once_flag once;
  std::call_once(once, [] { openvdb::initialize(); });
}

bool IsFinite(const VELMathPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Parent lookup with path halving.
int Find(std::vector<int>& ioParent, int i) {
  while (ioParent[i] != i) i = ioParent[i] = ioParent[ioParent[i]];
  return i;
}

}  // namespace

std::unique_ptr<VELPolyVoxelConvexHull> VELPolyVoxelConvexHull::New(const char* iName, VELSoftwareConfiguration*) {
  std::unique_ptr<VELPolyVoxelConvexHull> hull(new VELPolyVoxelConvexHull());
  if (iName) hull->m_Name = iName;
  return hull;
}

// Stores the values unchecked; Wrap validates them on each run. Each axis takes two neighbouring
// slots, so axis a reads its low side at 2 * a and its high side at 2 * a + 1.
void VELPolyVoxelConvexHull::SetBox(double iXLow, double iXHigh, double iYLow, double iYHigh, double iZLow,
                                    double iZHigh, int iNbX, int iNbY, int iNbZ) {
  const double box[6] = {iXLow, iXHigh, iYLow, iYHigh, iZLow, iZHigh};
  std::copy(box, box + 6, m_Box);
  m_Counts[0] = iNbX;
  m_Counts[1] = iNbY;
  m_Counts[2] = iNbZ;
}

// The transformation is copied, so the caller's may go away after the call. Without one, the
// previous matrix stays in the member but the flag keeps Wrap from applying it.
void VELPolyVoxelConvexHull::SetBody(const VELPolyBody& iBody, const VELMathTransformation* iTransformation) {
  m_Body = rpl::SharedPtr<const VELPolyBody>(&iBody);
  m_HasTransformation = iTransformation != nullptr;
  if (iTransformation) m_Transformation = *iTransformation;
}

void VELPolyVoxelConvexHull::SetMaxNbCells(double iMaxNbCells) {
  // NaN fails this comparison too and restores the default. The cap is thus at least 1, which the
  // enlarging loop in Wrap needs in order to end.
  m_MaxNbCells = iMaxNbCells >= 1.0 ? iMaxNbCells : eDefaultMaxNbCells;
}

// Wrap catches only what the voxel grid throws; an exception from its other steps, such as a
// failed allocation, becomes E_FAIL here.
HRESULT VELPolyVoxelConvexHull::Compute(VELIPolyMesh& ioMesh) {
  try {
    return Wrap(ioMesh);
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR("VELPolyVoxelConvexHull: the wrap failed: " << iError.what());
  } catch (...) {
    VEL_LOG_ERROR("VELPolyVoxelConvexHull: the wrap failed");
  }
  return E_FAIL;
}

HRESULT VELPolyVoxelConvexHull::Wrap(VELIPolyMesh& ioMesh) {
  const std::string who = "VELPolyVoxelConvexHull" + (m_Name.empty() ? std::string() : " " + m_Name);
  // Cleared first, so that a run rejected before its cell size is known reports 0 and not the size
  // of the run before.
  m_CellSizeUsed = 0.0;
  if (vel::testing::ShouldFail("VELPolyVoxelConvexHull::Compute")) {
    VEL_LOG_ERROR(who << ": the wrap failed");
    return E_FAIL;
  }
  if (!m_Body) {
    VEL_LOG_ERROR(who << ": no body to wrap");
    return E_INVALIDARG;
  }
  double cell = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    const double low = m_Box[2 * axis], high = m_Box[2 * axis + 1];
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low) || m_Counts[axis] < 1) {
      VEL_LOG_ERROR(who << ": invalid box or cell count on axis " << axis << " (" << low << " to " << high << ", "
                        << m_Counts[axis] << " cells)");
      return E_INVALIDARG;
    }
    // The coarsest axis decides, since the cells are cubes: sides 10, 4 and 2 with counts 10, 8
    // and 1 ask for 1, 0.5 and 2, giving a cell of 2.
    cell = std::max(cell, (high - low) / m_Counts[axis]);
  }
  // The cap on the box's cell count: enlarge the cell until the box holds few enough.
  auto cellsOf = [&](double iCell) {
    // Counted in double, because the product of three large counts could overflow an integer.
    double cells = 1.0;
    for (int axis = 0; axis < 3; ++axis) cells *= std::ceil((m_Box[2 * axis + 1] - m_Box[2 * axis]) / iCell);
    return cells;
  };
  // One cube-root step may fall short because cellsOf rounds up, hence the loop; the factor 1.0001
  // guarantees progress when the ratio is close to 1. A cube of side 10 with cell 1 and a cap of
  // 500 goes from 1000 cells to 8 per side (512), then grows in small steps until 7 per side (343)
  // fit.
  const double asked = cell;
  while (cellsOf(cell) > m_MaxNbCells) cell *= std::max(1.0001, std::cbrt(cellsOf(cell) / m_MaxNbCells));
  if (cell != asked)
    VEL_LOG_WARNING(who << ": the cell size " << asked << " asks for " << cellsOf(asked) << " cells; enlarged to "
                        << cell << " to stay within " << m_MaxNbCells << " cells");
  m_CellSizeUsed = cell;

  // The body's triangles in the box's frame.
  const VELMathPoint origin(m_Box[0], m_Box[2], m_Box[4]);
  std::vector<openvdb::Vec3s> points;
  std::vector<openvdb::Vec3I> triangles;
  for (int f = 0; f < m_Body->GetNbFaces(); ++f) {
    const VELPolyFace* face = m_Body->GetFace(f);
    const VELIPolySurface* surface = face ? face->GetSurface() : nullptr;
    if (!surface) continue;
    // Maps this face's vertex indices to positions in points, -1 until first used. It restarts for
    // each face, so vertices on a border between faces are entered once per face; the distance
    // field depends only on where the triangles lie, not on shared indices.
    std::vector<int> indexOf(static_cast<std::size_t>(surface->GetMaxVertexIndex()) + 1, -1);
    for (int t = surface->GetNextTriangle(0); t; t = surface->GetNextTriangle(t)) {
      int v[3];
      if (FAILED(surface->GetTriangle(t, v))) continue;
      openvdb::Vec3I corners;
      for (int k = 0; k < 3; ++k) {
        if (indexOf[v[k]] < 0) {
          VELMathPoint p;
          surface->GetVertexPosition(v[k], p);
          if (m_HasTransformation) p = m_Transformation * p;
          if (!IsFinite(p)) {
            VEL_LOG_ERROR(who << ": vertex " << v[k] << " of face " << f << " is not finite");
            return E_INVALIDARG;
          }
          // Subtract in double, then narrow: near 1e6 a float steps by 0.0625, near 10 by about
          // 1e-6.
          const VELMathVector local = p - origin;
          indexOf[v[k]] = static_cast<int>(points.size());
          points.emplace_back(static_cast<float>(local.x), static_cast<float>(local.y), static_cast<float>(local.z));
        }
        corners[k] = static_cast<openvdb::Index32>(indexOf[v[k]]);
      }
      triangles.push_back(corners);
    }
  }
  if (triangles.empty()) {
    VEL_LOG_ERROR(who << ": the body has no triangle to wrap");
    return E_INVALIDARG;
  }

  // The distance field and its level surface, on the hull's own threads.
  std::vector<openvdb::Vec3s> surfacePoints;
  std::vector<openvdb::Vec3I> surfaceTriangles;
  std::vector<openvdb::Vec4I> surfaceQuads;
  try {
    InitialiseOpenVdb();
    // The arena bounds the parallel loops OpenVDB starts inside execute, without changing the
    // thread limit of the rest of the process.
    tbb::task_arena arena(std::max(1, m_NbThreads));
    arena.execute([&] {
      openvdb::math::Transform::Ptr transform = openvdb::math::Transform::createLinearTransform(cell);
      // A voxel's value is the distance from its centre: centres on the integer grid of the
      // transform, here at multiples of the cell from the box's low corner.
      const std::vector<openvdb::Vec4I> noQuads;
      openvdb::FloatGrid::Ptr distance =
          openvdb::tools::meshToUnsignedDistanceField<openvdb::FloatGrid>(*transform, points, triangles, noQuads,
                                                                          eBandWidth);
      // The level is a length while the band above is counted in cells: for a cell of 2 the
      // surface lies at 1.5 and the band reaches 4. The field has no sign, so a thick solid gets a
      // level surface on both sides of its walls.
      openvdb::tools::volumeToMesh(*distance, surfacePoints, surfaceTriangles, surfaceQuads, eIsoCells * cell, 0.0);
    });
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR(who << ": the voxel grid failed: " << iError.what());
    return E_FAIL;
  } catch (...) {
    VEL_LOG_ERROR(who << ": the voxel grid failed");
    return E_FAIL;
  }

  // Triangles of the level surface; quads split along their shorter diagonal.
  std::vector<VELMathPoint> positions(surfacePoints.size());
  for (std::size_t i = 0; i < surfacePoints.size(); ++i)
    positions[i] = origin + VELMathVector(surfacePoints[i].x(), surfacePoints[i].y(), surfacePoints[i].z());
  std::vector<std::array<int, 3>> result;
  result.reserve(surfaceTriangles.size() + 2 * surfaceQuads.size());
  for (const openvdb::Vec3I& t : surfaceTriangles)
    result.push_back({static_cast<int>(t[0]), static_cast<int>(t[1]), static_cast<int>(t[2])});
  for (const openvdb::Vec4I& q : surfaceQuads) {
    const int a = static_cast<int>(q[0]), b = static_cast<int>(q[1]), c = static_cast<int>(q[2]),
              d = static_cast<int>(q[3]);
    // Both splits follow the order a, b, c, d, so the two triangles keep the quad's orientation.
    if (positions[b].SquareDistanceTo(positions[d]) < positions[a].SquareDistanceTo(positions[c])) {
      result.push_back({a, b, d});
      result.push_back({b, c, d});
    } else {
      result.push_back({a, b, c});
      result.push_back({a, c, d});
    }
  }
  // Shells (triangles joined through shared points) and their enclosed volumes. The shell of
  // largest volume is an outer one: its sign tells how the grid oriented the surface, and the
  // whole surface is turned outward by it. Cavities are then the shells of negative volume.
  std::vector<int> parent(positions.size());
  // Every point starts as its own shell. Points that no triangle uses stay alone with volume 0 and
  // so never affect the signs below.
  std::iota(parent.begin(), parent.end(), 0);
  for (const std::array<int, 3>& t : result) {
    parent[Find(parent, t[1])] = Find(parent, t[0]);
    parent[Find(parent, t[2])] = Find(parent, t[0]);
  }
  std::vector<double> volume(positions.size(), 0.0);
  for (const std::array<int, 3>& t : result) {
    const VELMathVector a = positions[t[0]] - origin, b = positions[t[1]] - origin, c = positions[t[2]] - origin;
    // Six times the signed volume of the tetrahedron from the origin to the triangle; the factor
    // is left in since only signs and relative sizes count. Over a closed shell the parts outside
    // it cancel. The sum gathers in the slot of the shell's root, the other slots staying 0.
    volume[Find(parent, t[0])] += a * (b ^ c);
  }
  double largest = 0.0;
  for (double v : volume)
    if (std::fabs(v) > std::fabs(largest)) largest = v;
  // Triangles and volumes must flip together, or the cavity test below would read stale signs.
  // With an outer shell at -600 and its inner wall at 200, the flip gives 600 and -200, and the
  // inner wall is the cavity.
  if (largest < 0.0) {
    for (std::array<int, 3>& t : result) std::swap(t[1], t[2]);
    for (double& v : volume) v = -v;
  }
  if (m_Option == 1) {
    // Any corner finds the shell's root, so the swap above does not matter here. Only the sign
    // decides: a separate piece lying inside a cavity has positive volume and stays.
    result.erase(std::remove_if(result.begin(), result.end(),
                                [&](const std::array<int, 3>& t) { return volume[Find(parent, t[0])] < 0.0; }),
                 result.end());
  }
  if (result.empty()) {
    VEL_LOG_ERROR(who << ": the wrap left no surface (cell size " << cell << ")");
    return E_FAIL;
  }

  // Canonical order: used vertices sorted by position, each triangle from its smallest vertex,
  // triangles sorted.
  std::vector<int> used;
  {
    // Dropped shells leave their points behind in positions; marking the used ones keeps isolated
    // vertices out of the result.
    std::vector<char> isUsed(positions.size(), 0);
    for (const std::array<int, 3>& t : result)
      for (int v : t) isUsed[v] = 1;
    for (std::size_t i = 0; i < positions.size(); ++i)
      if (isUsed[i]) used.push_back(static_cast<int>(i));
  }
  std::sort(used.begin(), used.end(), [&](int a, int b) { return positions[a] < positions[b]; });
  std::vector<int> rank(positions.size(), -1);
  // The inverse of used: from an index in positions to the place in sorted order.
  for (std::size_t r = 0; r < used.size(); ++r) rank[used[r]] = static_cast<int>(r);
  for (std::array<int, 3>& t : result) {
    for (int& v : t) v = rank[v];
    // Rotating keeps the orientation, which sorting the corners could reverse: (5, 2, 7) becomes
    // (2, 7, 5), not (2, 5, 7).
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
  }
  std::sort(result.begin(), result.end());

  // The check runs on a private mesh, so a wrap that fails it never reaches the caller's.
  rpl::SharedPtr<VELPolyMeshImpl> wrap = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
  wrap->Reserve(static_cast<int>(used.size()), static_cast<int>(result.size()));
  for (int v : used) {
    int id = 0;
    wrap->AddVertex(positions[v], id);
  }
  for (const std::array<int, 3>& t : result) {
    int id = 0;
    // Relies on the new mesh numbering its vertices from 1 in the order added: rank 0 is vertex 1.
    wrap->AddTriangle(t[0] + 1, t[1] + 1, t[2] + 1, id);
  }
  VELPolyMeshValidityReport report;
  if (FAILED(VELPolyMeshValidity::Check(*wrap, report)) || !report.IsValid()) {
    VEL_LOG_ERROR(who << ": the wrap is not a valid closed surface: " << report.Describe());
    return E_FAIL;
  }

  // Append to the caller's mesh.
  if (FAILED(ioMesh.Reserve(static_cast<int>(used.size()), static_cast<int>(result.size())))) {
    VEL_LOG_ERROR(who << ": the result mesh cannot hold " << result.size() << " triangles");
    return E_FAIL;
  }
  // The caller's mesh may already hold vertices, so triangles use the ids it hands back instead of
  // rank + 1.
  std::vector<int> idOf(used.size(), 0);
  for (std::size_t r = 0; r < used.size(); ++r) ioMesh.AddVertex(positions[used[r]], idOf[r]);
  for (const std::array<int, 3>& t : result) {
    int id = 0;
    ioMesh.AddTriangle(idOf[t[0]], idOf[t[1]], idOf[t[2]], id);
  }
  return S_OK;
}
