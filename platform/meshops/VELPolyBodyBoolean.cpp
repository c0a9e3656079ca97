// Booleans of closed solids on CGAL Polygon Mesh Processing's corefinement: exact predicates
// first, exact constructions when the rounded result fails its checks.
#include "meshops/VELPolyBodyBoolean.h"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <cmath>
#include <exception>
#include <algorithm>
#include <stdexcept>

#include "meshops/VELPolyBodySolidSoup.h"
#include "meshops/VELPolyBodyTriangleSoup.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using Epick = CGAL::Exact_predicates_inexact_constructions_kernel;
using Epeck = CGAL::Exact_predicates_exact_constructions_kernel;

/// The soup as a CGAL mesh of kernel K; false when the triangles are no oriented 2-manifold
/// (an edge held by more than two triangles, or two neighbours disagreeing on orientation).
/// iChecked skips that test for soups checked before.
template <class K>
bool ToSurfaceMesh(const vel::meshops::TriangleSoup& iSoup, CGAL::Surface_mesh<typename K::Point_3>& oMesh,
                   bool iChecked = false) {
  std::vector<typename K::Point_3> points;
  points.reserve(iSoup.m_Positions.size());
  for (const VELMathPoint& p : iSoup.m_Positions) points.emplace_back(p.x, p.y, p.z);
  std::vector<std::vector<std::size_t>> polygons;
  polygons.reserve(iSoup.m_Triangles.size());
  for (const std::array<int, 3>& t : iSoup.m_Triangles)
    polygons.push_back({static_cast<std::size_t>(t[0]), static_cast<std::size_t>(t[1]), static_cast<std::size_t>(t[2])});
  if (!iChecked && !PMP::is_polygon_soup_a_polygon_mesh(polygons)) return false;
  PMP::polygon_soup_to_polygon_mesh(points, polygons, oMesh);
  return true;
}

using Key = std::array<double, 3>;

template <class Point>
Key KeyOf(const Point& iPoint) {
  return {CGAL::to_double(iPoint.x()), CGAL::to_double(iPoint.y()), CGAL::to_double(iPoint.z())};
}

/// The triangles of a CGAL mesh as a soup: vertices rounded to doubles, then put in canonical
/// order (CGAL's corefinement orders its output by memory addresses, so that two runs on the same
/// operands may list the same triangles in different orders). Two distinct exact vertices a
/// rounding apart (where an intersection point falls within an ulp of an operand's edge, as
/// around faces lying in one plane) round to one point: the triangles between them collapse to
/// that point or a segment and are dropped, which is the collapse of the edge joining them. The
/// caller's result check decides whether what is left is still a solid (it is not when the two
/// vertices were not joined by an edge).
template <class Mesh>
vel::meshops::TriangleSoup ToSoup(const Mesh& iMesh) {
  vel::meshops::TriangleSoup soup;
  std::vector<int> soupVertex(iMesh.number_of_vertices() + iMesh.number_of_removed_vertices(), -1);
  for (auto v : iMesh.vertices()) {
    const Key key = KeyOf(iMesh.point(v));
    soupVertex[v.idx()] = static_cast<int>(soup.m_Positions.size());
    soup.m_Positions.emplace_back(key[0], key[1], key[2]);
  }
  for (auto f : iMesh.faces()) {
    std::array<int, 3> corners{-1, -1, -1};
    int k = 0;
    for (auto v : CGAL::vertices_around_face(iMesh.halfedge(f), iMesh)) {
      if (k < 3) corners[k] = soupVertex[v.idx()];
      ++k;
    }
    if (k != 3) throw std::runtime_error("a result face is not a triangle");
    soup.m_Triangles.push_back(corners);
  }
  vel::meshops::CanonicalizeSoup(soup);
  const auto collapsed = [](const std::array<int, 3>& iTriangle) {
    return iTriangle[0] == iTriangle[1] || iTriangle[1] == iTriangle[2] || iTriangle[0] == iTriangle[2];
  };
  const auto kept = std::remove_if(soup.m_Triangles.begin(), soup.m_Triangles.end(), collapsed);
  if (kept != soup.m_Triangles.end()) {
    soup.m_Triangles.erase(kept, soup.m_Triangles.end());
    vel::meshops::CanonicalizeSoup(soup);  // drops the vertices of no triangle
  }
  return soup;
}

using vel::meshops::SoupCheck;

/// The part of a skin inside (iInside) or outside a solid, on kernel K; false when the library
/// refuses it.
template <class K>
bool ClipSkin(const vel::meshops::TriangleSoup& iSkin, const vel::meshops::TriangleSoup& iSolid, bool iInside,
              vel::meshops::TriangleSoup& oResult) {
  using Mesh = CGAL::Surface_mesh<typename K::Point_3>;
  Mesh skin, solid;
  if (!ToSurfaceMesh<K>(iSkin, skin) || !ToSurfaceMesh<K>(iSolid, solid)) return false;
  // Clipping keeps what lies inside the clipper: the solid turned inside out bounds its outside.
  if (!iInside) PMP::reverse_face_orientations(solid);
  if (!PMP::clip(skin, solid, CGAL::parameters::clip_volume(false))) return false;
  skin.collect_garbage();
  oResult = ToSoup(skin);
  return true;
}

/// Whether a rounded skin result keeps the contract: empty, or a manifold surface free of
/// self-intersection.
bool IsSoundSkin(const vel::meshops::TriangleSoup& iResult) {
  bool hasBorder = false;
  return iResult.m_Triangles.empty() || vel::meshops::CheckSurfaceSoup(iResult, hasBorder) == SoupCheck::eSound;
}

/// The Boolean on kernel K; false when the library refuses it. The result is rounded to doubles;
/// oTouched tells, per result vertex, whether it lies on an intersection curve or at no operand
/// vertex's position (what the result check must look at around).
template <class K>
bool Corefine(const vel::meshops::TriangleSoup& iA, const vel::meshops::TriangleSoup& iB, int iOperation,
              vel::meshops::TriangleSoup& oResult, std::vector<bool>& oTouched) {
  using Mesh = CGAL::Surface_mesh<typename K::Point_3>;
  Mesh a, b, out;
  ToSurfaceMesh<K>(iA, a, true);
  ToSurfaceMesh<K>(iB, b, true);
  auto curves = out.template add_property_map<typename Mesh::Edge_index, bool>("e:curve", false).first;
  const auto none = CGAL::parameters::default_values();
  const auto outNp = CGAL::parameters::edge_is_constrained_map(curves);
  bool done = false;
  switch (iOperation) {
    case VELPolyBoolean::eBooleanUnion: done = PMP::corefine_and_compute_union(a, b, out, none, none, outNp); break;
    case VELPolyBoolean::eBooleanIntersection:
      done = PMP::corefine_and_compute_intersection(a, b, out, none, none, outNp);
      break;
    case VELPolyBoolean::eBooleanSubtraction:
      done = PMP::corefine_and_compute_difference(a, b, out, none, none, outNp);
      break;
    default: return false;
  }
  if (!done) return false;
  std::vector<Key> curveKeys, operandKeys;
  for (auto e : out.edges())
    if (curves[e])
      for (int side = 0; side < 2; ++side) curveKeys.push_back(KeyOf(out.point(out.vertex(e, side))));
  for (const vel::meshops::TriangleSoup* operand : {&iA, &iB})
    for (const VELMathPoint& p : operand->m_Positions) operandKeys.push_back({p.x, p.y, p.z});
  for (std::vector<Key>* keys : {&curveKeys, &operandKeys}) {
    std::sort(keys->begin(), keys->end());
    keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
  }
  oResult = ToSoup(out);
  oTouched.assign(oResult.m_Positions.size(), false);
  for (std::size_t v = 0; v < oResult.m_Positions.size(); ++v) {
    const VELMathPoint& p = oResult.m_Positions[v];
    const Key key{p.x, p.y, p.z};
    oTouched[v] = std::binary_search(curveKeys.begin(), curveKeys.end(), key) ||
                  !std::binary_search(operandKeys.begin(), operandKeys.end(), key);
  }
  return true;
}

/// Whether a rounded result keeps the contract: empty, or a solid.
bool IsSoundResult(const vel::meshops::TriangleSoup& iResult, const std::vector<bool>& iTouched) {
  return iResult.m_Triangles.empty() || vel::meshops::CheckResultSoup(iResult, iTouched) == SoupCheck::eSound;
}

}  // namespace

struct VELPolyBodyBoolean::Operand {
  vel::meshops::TriangleSoup m_Soup;
  int m_Index = 0;
  bool m_TypedSkin = false;
};

VELPolyBodyBoolean::VELPolyBodyBoolean(const VELPolyBodyBooleanOptions* iOptions) {
  if (iOptions) m_Options = *iOptions;
}

VELPolyBodyBoolean::~VELPolyBodyBoolean() = default;

HRESULT VELPolyBodyBoolean::AddOperand(const VELPolyBody& iBody, const VELMathTransformation* iTransformation,
                                       int iIndex) {
  m_Ready = false;
  auto operand = std::make_unique<Operand>();
  operand->m_Index = iIndex;
  operand->m_TypedSkin = !Poly::IsSolid(iBody);
  const HRESULT hr = vel::meshops::BuildCanonicalOperandSoup("VELPolyBodyBoolean", m_Operands.size() + 1, iBody,
                                                             iTransformation, operand->m_Soup);
  m_Operands.push_back(std::move(operand));
  if (FAILED(hr)) m_BadOperand = true;
  return hr;
}

HRESULT VELPolyBodyBoolean::Run() {
  m_Ready = false;
  if (vel::testing::ShouldFail("VELPolyBodyBoolean::Run")) {
    VEL_LOG_ERROR("VELPolyBodyBoolean: the geometry library failed");
    return E_FAIL;
  }
  if (const HRESULT hr = vel::meshops::CheckTwoValidOperands("VELPolyBodyBoolean", m_Operands.size(), m_BadOperand);
      FAILED(hr))
    return hr;
  m_SkinFirst = false;
  try {
    for (std::size_t k = 0; k < 2; ++k) {
      const vel::meshops::TriangleSoup& soup = m_Operands[k]->m_Soup;
      if (soup.m_Triangles.empty()) continue;
      SoupCheck check = SoupCheck::eSound;
      bool hasBorder = false;
      if (k == 0 && m_Operands[0]->m_TypedSkin) {
        check = vel::meshops::CheckSurfaceSoup(soup, hasBorder);
        m_SkinFirst = hasBorder;
      }
      if (!m_SkinFirst || k == 1) check = check == SoupCheck::eSound ? vel::meshops::CheckSolidSoup(soup) : check;
      switch (check) {
        case SoupCheck::eSound: break;
        case SoupCheck::eNotManifold:
          VEL_LOG_ERROR("VELPolyBodyBoolean: operand " << k + 1 << " is not an oriented manifold surface");
          return eOperandNotManifold;
        case SoupCheck::eOpen:
          VEL_LOG_ERROR("VELPolyBodyBoolean: operand " << k + 1 << " is not closed");
          return eOperandOpen;
        case SoupCheck::eSelfIntersecting:
          VEL_LOG_ERROR("VELPolyBodyBoolean: operand " << k + 1 << " intersects itself");
          return eOperandSelfIntersecting;
        case SoupCheck::eInsideOut:
          VEL_LOG_ERROR("VELPolyBodyBoolean: operand " << k + 1 << " has its normals pointing in");
          return eOperandInsideOut;
        case SoupCheck::eGeometryFailed:
          VEL_LOG_ERROR("VELPolyBodyBoolean: the check of operand " << k + 1 << " failed");
          return E_FAIL;
      }
    }
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR("VELPolyBodyBoolean: the operand check failed: " << iError.what());
    return E_FAIL;
  } catch (...) {
    VEL_LOG_ERROR("VELPolyBodyBoolean: the operand check failed");
    return E_FAIL;
  }
  m_Ready = true;
  return S_OK;
}

rpl::SharedPtr<VELPolyBody> VELPolyBodyBoolean::GetResult(VELPolyBodyNaryObserver* iObserver, int iOperation) {
  if (!m_Ready) {
    VEL_LOG_ERROR("VELPolyBodyBoolean: no result without a successful Run");
    return nullptr;
  }
  if (iOperation < VELPolyBoolean::eBooleanUnion || iOperation > VELPolyBoolean::eBooleanSubtraction) {
    VEL_LOG_ERROR("VELPolyBodyBoolean: unknown operation " << iOperation);
    return nullptr;
  }
  const vel::meshops::TriangleSoup& a = m_Operands[0]->m_Soup;
  const vel::meshops::TriangleSoup& b = m_Operands[1]->m_Soup;
  vel::meshops::TriangleSoup result;
  if (m_SkinFirst && iOperation == VELPolyBoolean::eBooleanUnion) {
    VEL_LOG_ERROR("VELPolyBodyBoolean: a skin and a solid have no union");
    return nullptr;
  }
  try {
    const bool aEmpty = a.m_Triangles.empty(), bEmpty = b.m_Triangles.empty();
    if (m_SkinFirst) {
      // The part of the skin inside the solid (intersection) or outside it (subtraction).
      const bool inside = iOperation == VELPolyBoolean::eBooleanIntersection;
      if (bEmpty) {
        if (!inside) result = a;
      } else {
        bool sound = ClipSkin<Epick>(a, b, inside, result) && IsSoundSkin(result);
        if (!sound) {
          result = {};
          sound = ClipSkin<Epeck>(a, b, inside, result) && IsSoundSkin(result);
        }
        if (!sound) {
          VEL_LOG_ERROR("VELPolyBodyBoolean: the skin Boolean " << iOperation << " of " << a.m_Triangles.size()
                                                                << " and " << b.m_Triangles.size()
                                                                << " triangles gave no sound skin");
          return nullptr;
        }
      }
    } else if (aEmpty || bEmpty) {
      // With an empty operand the result is one of the operands or nothing.
      if (iOperation == VELPolyBoolean::eBooleanUnion) result = aEmpty ? b : a;
      else if (iOperation == VELPolyBoolean::eBooleanSubtraction && bEmpty) result = a;
    } else {
      std::vector<bool> touched;
      bool sound = Corefine<Epick>(a, b, iOperation, result, touched) && IsSoundResult(result, touched);
      if (!sound) {
        result = {};
        sound = Corefine<Epeck>(a, b, iOperation, result, touched) && IsSoundResult(result, touched);
      }
      if (!sound) {
        VEL_LOG_ERROR("VELPolyBodyBoolean: the Boolean " << iOperation << " of " << a.m_Triangles.size() << " and "
                                                         << b.m_Triangles.size()
                                                         << " triangles gave no closed solid");
        return nullptr;
      }
    }
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR("VELPolyBodyBoolean: the Boolean " << iOperation << " failed: " << iError.what());
    return nullptr;
  } catch (...) {
    VEL_LOG_ERROR("VELPolyBodyBoolean: the Boolean " << iOperation << " failed");
    return nullptr;
  }
  rpl::SharedPtr<VELPolyBody> body;
  try {
    const bool byGroup = !m_SkinFirst && m_Options.HasOptionBit(VELPolyBodyBooleanOptions::eMultipleResults);
    body = byGroup ? vel::meshops::BodyOfVolumeGroups(vel::meshops::SplitIntoVolumeGroups(result))
                   : vel::meshops::BodyOfSoup(result, !m_SkinFirst);
  } catch (...) {
    body = nullptr;
  }
  if (!body) {
    VEL_LOG_ERROR("VELPolyBodyBoolean: the result mesh could not be built");
    return nullptr;
  }
  if (iObserver) iObserver->ReactToResult(*body, iOperation);
  return body;
}
