/*
 * Splits a body's triangles into closed shells and rebuilds them as a solid body with one volume
 * per shell. Convert reads the triangles as a soup with shared vertex indices, pairs them across
 * edges by sorting, walks the pairs to collect and orient each shell, and reverses a shell when
 * SignOfVolume finds it negative. The order matters: pairing needs three distinct corners per
 * triangle, and the walk needs a neighbour across every edge. The result body is begun only after
 * all shells have passed these checks.
 */
#include "body/VELPolyBodyWithVolumesConvertor.h"

#include <CGAL/Exact_rational.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <numeric>

#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyTriangleSoup.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

using vel::meshops::TriangleSoup;

// One side of a triangle, keyed by its two soup vertices in ascending order so that all uses of an
// edge sort together. m_Forward tells whether the triangle runs from low to high. Triangle (5, 2,
// 7) gives 2-5 backward, 2-7 forward and 5-7 backward.
struct EdgeUse {
  int m_Low, m_High, m_Triangle;
  bool m_Forward;
};

/// Six times the signed volume of the tetrahedron (origin, p, q, r): p . (q x r), as its six
/// products.
template <class Number>
Number TripleProduct(const VELMathPoint& p, const VELMathPoint& q, const VELMathPoint& r) {
  // Converting before any arithmetic matters for the rational type: a finite double converts
  // exactly, so no product is rounded.
  const Number px(p.x), py(p.y), pz(p.z), qx(q.x), qy(q.y), qz(q.z), rx(r.x), ry(r.y), rz(r.z);
  return px * (qy * rz - qz * ry) + py * (qz * rx - qx * rz) + pz * (qx * ry - qy * rx);
}

/// The exact sign of the sum of the triple products of the shell's oriented triangles.
int SignOfVolume(const TriangleSoup& iSoup, const std::vector<int>& iTriangles, const std::vector<char>& iFlipped) {
  // For a closed, consistently oriented shell the sum does not depend on where the origin lies.
  // The quick double sum comes first; magnitude adds up the absolute products to measure how much
  // rounding it may carry.
  double sum = 0.0, magnitude = 0.0;
  auto corners = [&](int iTriangle) {
    std::array<int, 3> c = iSoup.m_Triangles[iTriangle];
    if (iFlipped[iTriangle]) std::swap(c[1], c[2]);
    return c;
  };
  for (int t : iTriangles) {
    const std::array<int, 3> c = corners(t);
    const VELMathPoint &p = iSoup.m_Positions[c[0]], &q = iSoup.m_Positions[c[1]], &r = iSoup.m_Positions[c[2]];
    sum += TripleProduct<double>(p, q, r);
    magnitude += std::fabs(p.x) * (std::fabs(q.y * r.z) + std::fabs(q.z * r.y)) +
                 std::fabs(p.y) * (std::fabs(q.z * r.x) + std::fabs(q.x * r.z)) +
                 std::fabs(p.z) * (std::fabs(q.x * r.y) + std::fabs(q.y * r.x));
  }
  // Each triple product is off by at most 8 units of roundoff of its magnitude, and the running
  // sum adds one unit per term: beyond this bound the double sum has the exact sign.
  const double bound = (8.0 + static_cast<double>(iTriangles.size())) * std::numeric_limits<double>::epsilon() * magnitude;
  // Example: 12 triangles with magnitude 100 give a bound of 20 * 2.2e-16 * 100, about 4.4e-13. A
  // sum of 6 is settled here, a sum of 1e-14 goes on to the rational sum. If the products
  // overflow, the bound is infinite or not a number, both tests fail and the rational sum decides.
  if (sum > bound) return 1;
  if (sum < -bound) return -1;
  CGAL::Exact_rational exact(0);
  for (int t : iTriangles) {
    const std::array<int, 3> c = corners(t);
    exact += TripleProduct<CGAL::Exact_rational>(iSoup.m_Positions[c[0]], iSoup.m_Positions[c[1]],
                                                 iSoup.m_Positions[c[2]]);
  }
  return CGAL::sign(exact);
}

}  // namespace

namespace {
rpl::SharedPtr<VELPolyBody> Convert(const VELPolyBody& iBody, const VELMathTransformation* iTransformation);
}

rpl::SharedPtr<VELPolyBody> VELPolyBodyWithVolumesConvertor::Run(const VELPolyBody& iBody,
                                                                 const VELMathTransformation* iTransformation, void*) {
  // Convert returns null itself for input it rejects; the handler gives the same outcome to
  // exceptions thrown beneath it, such as std::bad_alloc.
  try {
    return Convert(iBody, iTransformation);
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR("VELPolyBodyWithVolumesConvertor: the conversion failed: " << iError.what());
    return nullptr;
  }
}

namespace {

rpl::SharedPtr<VELPolyBody> Convert(const VELPolyBody& iBody, const VELMathTransformation* iTransformation) {
  if (vel::testing::ShouldFail("VELPolyBodyWithVolumesConvertor::Run")) {
    VEL_LOG_ERROR("VELPolyBodyWithVolumesConvertor: the conversion failed");
    return nullptr;
  }
  TriangleSoup soup;
  if (FAILED(vel::meshops::BuildTriangleSoup(iBody, soup))) {
    VEL_LOG_ERROR("VELPolyBodyWithVolumesConvertor: a vertex coordinate is not finite");
    return nullptr;
  }
  if (iTransformation) {
    // Placing the vertices may bring two of them onto one position: rebuild the identities.
    for (VELMathPoint& position : soup.m_Positions) position = *iTransformation * position;
    // The corners are redirected through same, so that triangles meeting at a merged position
    // share an index again. A triangle whose own corners have merged is rejected by the next loop.
    std::vector<int> same;
    vel::meshops::WeldPoints(soup.m_Positions, 0.0, same);
    for (std::array<int, 3>& triangle : soup.m_Triangles)
      for (int& corner : triangle) corner = same[corner];
  }
  const int n = static_cast<int>(soup.m_Triangles.size());
  std::vector<EdgeUse> uses;
  uses.reserve(3 * static_cast<std::size_t>(n));
  for (int t = 0; t < n; ++t) {
    const std::array<int, 3>& c = soup.m_Triangles[t];
    // Corners (a, a, b) would use the edge a-b twice from one triangle, which would pass for a
    // pair and make the triangle its own neighbour.
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) {
      VEL_LOG_ERROR("VELPolyBodyWithVolumesConvertor: triangle " << soup.m_IdOfTriangle[t] << " of face "
                                                                  << soup.m_FaceOfTriangle[t]
                                                                  << " repeats a vertex: no closed shell");
      return nullptr;
    }
    for (int k = 0; k < 3; ++k) {
      const int a = c[k], b = c[(k + 1) % 3];
      uses.push_back({std::min(a, b), std::max(a, b), t, a < b});
    }
  }
  std::sort(uses.begin(), uses.end(), [](const EdgeUse& x, const EdgeUse& y) {
    return std::tie(x.m_Low, x.m_High, x.m_Triangle) < std::tie(y.m_Low, y.m_High, y.m_Triangle);
  });
  // Every edge is held by exactly two triangles: the pairs are the shells' adjacency.
  std::vector<std::array<int, 3>> across(static_cast<std::size_t>(n), {-1, -1, -1});
  // Slot k stands for the side from corner k to corner (k + 1) % 3, here and in across. A 1 means
  // both triangles run the shared edge the same way, so exactly one of them has to be flipped.
  std::vector<std::array<char, 3>> sameDirection(static_cast<std::size_t>(n), {0, 0, 0});
  // Finds the side of the triangle that a use came from. With distinct corners exactly one k
  // matches, so the final return is not reached.
  auto slotOf = [&](const EdgeUse& iUse) {
    const std::array<int, 3>& c = soup.m_Triangles[iUse.m_Triangle];
    for (int k = 0; k < 3; ++k)
      if (std::min(c[k], c[(k + 1) % 3]) == iUse.m_Low && std::max(c[k], c[(k + 1) % 3]) == iUse.m_High) return k;
    return 0;
  };
  // Each pass accepts exactly two uses and advances by two, so u always stands at the start of an
  // edge's group. A lone use is an open border; a third use with the same key means more than two
  // triangles meet there.
  for (std::size_t u = 0; u < uses.size(); u += 2) {
    if (u + 1 >= uses.size() || uses[u + 1].m_Low != uses[u].m_Low || uses[u + 1].m_High != uses[u].m_High ||
        (u + 2 < uses.size() && uses[u + 2].m_Low == uses[u].m_Low && uses[u + 2].m_High == uses[u].m_High)) {
      const VELMathPoint& a = soup.m_Positions[uses[u].m_Low];
      const VELMathPoint& b = soup.m_Positions[uses[u].m_High];
      VEL_LOG_ERROR("VELPolyBodyWithVolumesConvertor: a shell is not closed: the edge (" << a.x << " " << a.y << " "
                                                                                          << a.z << ")-(" << b.x << " "
                                                                                          << b.y << " " << b.z
                                                                                          << ") is not held by two triangles");
      return nullptr;
    }
    const EdgeUse &first = uses[u], &second = uses[u + 1];
    const char same = first.m_Forward == second.m_Forward ? 1 : 0;
    across[first.m_Triangle][slotOf(first)] = second.m_Triangle;
    across[second.m_Triangle][slotOf(second)] = first.m_Triangle;
    sameDirection[first.m_Triangle][slotOf(first)] = same;
    sameDirection[second.m_Triangle][slotOf(second)] = same;
  }
  // Shells by breadth-first walks from the first unvisited triangle, orienting as they go.
  std::vector<int> shellOf(static_cast<std::size_t>(n), -1);
  std::vector<char> flipped(static_cast<std::size_t>(n), 0);
  std::vector<std::vector<int>> shells;
  for (int seed = 0; seed < n; ++seed) {
    if (shellOf[seed] >= 0) continue;
    const int shell = static_cast<int>(shells.size());
    shells.emplace_back();
    std::deque<int> queue{seed};
    shellOf[seed] = shell;
    while (!queue.empty()) {
      const int t = queue.front();
      queue.pop_front();
      shells[shell].push_back(t);
      for (int k = 0; k < 3; ++k) {
        const int other = across[t][k];
        // Consistent neighbours run the shared edge in opposite directions.
        const char mustFlip = static_cast<char>(sameDirection[t][k] ^ flipped[t]);
        // Example: t is flipped and both triangles store the edge in the same direction, so 1 ^ 1
        // = 0 and the neighbour keeps its order. A visited triangle that needs the other value
        // means that a path round the shell comes back reversed.
        if (shellOf[other] < 0) {
          shellOf[other] = shell;
          flipped[other] = mustFlip;
          queue.push_back(other);
        } else if (flipped[other] != mustFlip) {
          VEL_LOG_ERROR("VELPolyBodyWithVolumesConvertor: shell " << shell << " is not orientable");
          return nullptr;
        }
      }
    }
    std::sort(shells[shell].begin(), shells[shell].end());
    const int sign = SignOfVolume(soup, shells[shell], flipped);
    if (sign == 0) {
      VEL_LOG_ERROR("VELPolyBodyWithVolumesConvertor: shell " << shell << " encloses no volume");
      return nullptr;
    }
    if (sign < 0)
      for (int t : shells[shell]) flipped[t] ^= 1;
  }
  // The new body: per shell, one face per input face met, then the shell's volume.
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(true);
  Poly::SetSolidType(*body);
  // Maps a soup index to its vertex id in the mesh being filled, with 0 for a vertex not added
  // yet.
  std::vector<int> vertexOfSoup(soup.m_Positions.size(), 0);
  for (const std::vector<int>& shell : shells) {
    VELPolyVolume* volume = body->MakeVolume();
    // The stable sort by input face keeps ascending triangle order within a face and makes each
    // face one run from begin to end.
    std::vector<int> ordered = shell;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](int a, int b) { return soup.m_FaceOfTriangle[a] < soup.m_FaceOfTriangle[b]; });
    for (std::size_t begin = 0; begin < ordered.size();) {
      std::size_t end = begin;
      const int face = soup.m_FaceOfTriangle[ordered[begin]];
      rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
      std::vector<int> touched;
      for (; end < ordered.size() && soup.m_FaceOfTriangle[ordered[end]] == face; ++end) {
        std::array<int, 3> c = soup.m_Triangles[ordered[end]];
        if (flipped[ordered[end]]) std::swap(c[1], c[2]);
        int ids[3];
        for (int k = 0; k < 3; ++k) {
          if (vertexOfSoup[c[k]] == 0) {
            mesh->AddVertex(soup.m_Positions[c[k]], vertexOfSoup[c[k]]);
            touched.push_back(c[k]);
          }
          ids[k] = vertexOfSoup[c[k]];
        }
        int id = 0;
        if (FAILED(mesh->AddTriangle(ids, id))) {
          VEL_LOG_ERROR("VELPolyBodyWithVolumesConvertor: a triangle could not be added");
          return nullptr;
        }
      }
      // The table is shared by all meshes, so ids of this mesh must not leak into the next one.
      // Clearing only the touched entries keeps the cost in proportion to the mesh.
      for (int v : touched) vertexOfSoup[v] = 0;
      body->VolumeAddFace(volume, body->MakeFace(*mesh));
      begin = end;
    }
  }
  return body;
}

}  // namespace
