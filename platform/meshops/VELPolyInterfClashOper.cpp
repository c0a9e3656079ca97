// Clash and contact between two sets of body trees. The trees are descended together; leaf
// pairs whose boxes come within the distance are tested triangle by triangle with Epick's
// filtered predicates (never a constructed distance compared in double).
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Exact_rational.h>
#include <CGAL/Interval_nt.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyInterfClashContactOper.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using Segment3 = Kernel::Segment_3;
using Triangle3 = Kernel::Triangle_3;
using Tree = VELPolyBodyBVHTree;

/// The box filter is widened by this relative amount so that the rounding of its sums never
/// drops a pair the exact test would keep.
constexpr double kBoxSlack = 1e-9;

Point3 ToPoint(const VELMathPoint& iPoint) { return Point3(iPoint.x, iPoint.y, iPoint.z); }

/// Epick's filtered comparison of a squared distance with a squared bound (exact).
template <class A, class B>
CGAL::Comparison_result CompareSquaredDistance(const A& iA, const B& iB, double iSquared) {
  return Kernel().compare_squared_distance_3_object()(iA, iB, Kernel::FT(iSquared));
}

bool Within(const Point3& iP, const Point3& iQ, double iSquared) {
  return CompareSquaredDistance(iP, iQ, iSquared) != CGAL::LARGER;
}
bool Within(const Point3& iP, const Segment3& iS, double iSquared) {
  return iS.is_degenerate() ? Within(iP, iS.source(), iSquared)
                            : CompareSquaredDistance(iP, iS, iSquared) != CGAL::LARGER;
}
bool Within(const Segment3& iS, const Segment3& iT, double iSquared) {
  if (iS.is_degenerate()) return Within(iS.source(), iT, iSquared);
  if (iT.is_degenerate()) return Within(iT.source(), iS, iSquared);
  return CompareSquaredDistance(iS, iT, iSquared) != CGAL::LARGER;
}
bool Within(const Point3& iP, const Triangle3& iT, double iSquared) {
  return CompareSquaredDistance(iP, iT, iSquared) != CGAL::LARGER;
}
/// A segment against a non-degenerate triangle.
bool Within(const Segment3& iS, const Triangle3& iT, double iSquared) {
  if (iS.is_degenerate()) return Within(iS.source(), iT, iSquared);
  if (CGAL::do_intersect(iS, iT)) return true;
  if (Within(iS.source(), iT, iSquared) || Within(iS.target(), iT, iSquared)) return true;
  for (int k = 0; k < 3; ++k)
    if (Within(iS, Segment3(iT.vertex(k), iT.vertex(k + 1)), iSquared)) return true;
  return false;
}

/// True when every corner of iB lies certainly farther than iRadius from the plane of iA, all on
/// one side (interval arithmetic, so the answer "apart" is certified; false means "not known").
/// A cheap filter that settles most pairs whose boxes overlap but which lie apart (two sheets
/// one above the other) before the exact distance comparison.
bool IsCertainlyApartByPlane(const Tree::Triangle& iA, const Tree::Triangle& iB, double iRadius) {
  using Interval = CGAL::Interval_nt<false>;
  CGAL::Protect_FPU_rounding<true> protect;
  const auto& a = iA.m_Corners;
  const Interval ux = Interval(a[1].x) - a[0].x, uy = Interval(a[1].y) - a[0].y, uz = Interval(a[1].z) - a[0].z;
  const Interval vx = Interval(a[2].x) - a[0].x, vy = Interval(a[2].y) - a[0].y, vz = Interval(a[2].z) - a[0].z;
  const Interval nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const Interval bound = Interval(iRadius) * iRadius * (nx * nx + ny * ny + nz * nz);
  int side = 0;
  for (const VELMathPoint& p : iB.m_Corners) {
    const Interval d = nx * (Interval(p.x) - a[0].x) + ny * (Interval(p.y) - a[0].y) + nz * (Interval(p.z) - a[0].z);
    const int sign = d.inf() > 0.0 ? 1 : (d.sup() < 0.0 ? -1 : 0);
    if (sign == 0 || (side != 0 && sign != side)) return false;
    side = sign;
    const Interval gap = d * d - bound;
    if (!(gap.inf() > 0.0)) return false;
  }
  return true;
}

bool TrianglesWithin(const Tree::Triangle& iA, const Tree::Triangle& iB, double iSquared) {
  if (IsCertainlyApartByPlane(iA, iB, std::sqrt(iSquared) * (1.0 + kBoxSlack)) ||
      IsCertainlyApartByPlane(iB, iA, std::sqrt(iSquared) * (1.0 + kBoxSlack)))
    return false;
  const Triangle3 a(ToPoint(iA.m_Corners[0]), ToPoint(iA.m_Corners[1]), ToPoint(iA.m_Corners[2]));
  const Triangle3 b(ToPoint(iB.m_Corners[0]), ToPoint(iB.m_Corners[1]), ToPoint(iB.m_Corners[2]));
  const bool flatA = a.is_degenerate(), flatB = b.is_degenerate();
  // Touching or crossing triangles (the usual case of a contact) are decided by the intersection
  // predicate, whose static filters answer coplanar pairs fast; the distance comparison then
  // only serves triangles apart.
  if (!flatA && !flatB) return CGAL::do_intersect(a, b) || CompareSquaredDistance(a, b, iSquared) != CGAL::LARGER;
  // A degenerate triangle is the union of its three edges (a segment or a point).
  if (flatA && flatB) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (Within(Segment3(a.vertex(i), a.vertex(i + 1)), Segment3(b.vertex(j), b.vertex(j + 1)), iSquared))
          return true;
    return false;
  }
  const Triangle3& flat = flatA ? a : b;
  const Triangle3& solid = flatA ? b : a;
  for (int i = 0; i < 3; ++i)
    if (Within(Segment3(flat.vertex(i), flat.vertex(i + 1)), solid, iSquared)) return true;
  return false;
}

/// The sign of d^2 - r^2 |n|^2, d = n.(p - a), n = (b - a) x (c - a): not positive when p lies
/// within r of the plane of (a, b, c).
template <class NT>
CGAL::Uncertain<CGAL::Sign> PlaneGapSign(const VELMathPoint& iA, const VELMathPoint& iB, const VELMathPoint& iC,
                                         const VELMathPoint& iP, double iRadius) {
  const NT ux = NT(iB.x) - NT(iA.x), uy = NT(iB.y) - NT(iA.y), uz = NT(iB.z) - NT(iA.z);
  const NT vx = NT(iC.x) - NT(iA.x), vy = NT(iC.y) - NT(iA.y), vz = NT(iC.z) - NT(iA.z);
  const NT nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const NT d = nx * (NT(iP.x) - NT(iA.x)) + ny * (NT(iP.y) - NT(iA.y)) + nz * (NT(iP.z) - NT(iA.z));
  const NT r = NT(iRadius);
  return CGAL::sign(d * d - r * r * (nx * nx + ny * ny + nz * nz));
}

bool NearPlane(const VELMathPoint& iA, const VELMathPoint& iB, const VELMathPoint& iC, const VELMathPoint& iP,
               double iRadius) {
  // A point on the plane (the usual case of a contact) is told by the orientation predicate.
  if (CGAL::orientation(ToPoint(iA), ToPoint(iB), ToPoint(iC), ToPoint(iP)) == CGAL::COPLANAR) return true;
  {
    CGAL::Protect_FPU_rounding<true> protect;
    const CGAL::Uncertain<CGAL::Sign> sign = PlaneGapSign<CGAL::Interval_nt<false>>(iA, iB, iC, iP, iRadius);
    if (sign.is_certain()) return sign.make_certain() != CGAL::POSITIVE;
  }
  return PlaneGapSign<CGAL::Exact_rational>(iA, iB, iC, iP, iRadius).make_certain() != CGAL::POSITIVE;
}

/// The triangles lie against each other: every corner of one lies within iRadius of the other's
/// plane (degenerate triangles have no plane).
bool LieAgainst(const Tree::Triangle& iA, const Tree::Triangle& iB, double iRadius) {
  const auto& a = iA.m_Corners;
  const auto& b = iB.m_Corners;
  if (CGAL::collinear(ToPoint(a[0]), ToPoint(a[1]), ToPoint(a[2])) ||
      CGAL::collinear(ToPoint(b[0]), ToPoint(b[1]), ToPoint(b[2])))
    return false;
  auto allNear = [iRadius](const std::array<VELMathPoint, 3>& iPlane, const std::array<VELMathPoint, 3>& iCorners) {
    for (const VELMathPoint& p : iCorners)
      if (!NearPlane(iPlane[0], iPlane[1], iPlane[2], p, iRadius)) return false;
    return true;
  };
  return allNear(a, b) || allNear(b, a);
}

bool BoxesWithin(const Tree::Node& iA, const Tree::Node& iB, double iDistance) {
  double squared = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    const double gap = std::max({0.0, iB.m_Low[axis] - iA.m_High[axis], iA.m_Low[axis] - iB.m_High[axis]});
    squared += gap * gap;
  }
  return squared <= iDistance * iDistance * (1.0 + kBoxSlack);
}

/// Rounding allowance of the slab tests, relative to the largest coordinate: the dot products'
/// rounding (and that of the slabs' own bounds) is below 1e-15 of it, so 1e-12 leaves a margin
/// of three orders of magnitude.
constexpr double kSlabRoundingUnits = 1e-12;

/// True when the corners of iOther's leaf lie certainly farther than iDistance from the slab of
/// iLeaf (a unit direction and a range along it; a gap g along a unit direction bounds the
/// Euclidean distance from below). A filter: false means "not known".
bool IsApartBySlab(const Tree::Node& iLeaf, const Tree& iOther, const Tree::Node& iOtherLeaf, double iDistance) {
  if (!iLeaf.m_HasSlab) return false;
  double low = HUGE_VAL, high = -HUGE_VAL, magnitude = 0.0;
  for (int axis = 0; axis < 3; ++axis)
    magnitude = std::max({magnitude, std::fabs(iLeaf.m_Low[axis]), std::fabs(iLeaf.m_High[axis])});
  for (int k = iOtherLeaf.m_Begin; k < iOtherLeaf.m_End; ++k)
    for (const VELMathPoint& p : iOther.GetTriangles()[iOther.GetOrder()[k]].m_Corners) {
      const double s = iLeaf.m_Normal[0] * p.x + iLeaf.m_Normal[1] * p.y + iLeaf.m_Normal[2] * p.z;
      low = std::min(low, s);
      high = std::max(high, s);
      magnitude = std::max({magnitude, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    }
  const double margin = iDistance * (1.0 + kBoxSlack) + kSlabRoundingUnits * (1.0 + magnitude);
  return low > iLeaf.m_SlabHigh + margin || high < iLeaf.m_SlabLow - margin;
}

/// True when node iOther lies certainly farther than iDistance from the slab of iNode. iOther's
/// extent along iNode's direction n is bounded without visiting its corners: for a point p of
/// iOther, n.p = m.p + (n - m).p, where m is iOther's own direction (m.p lies in its slab) and
/// (n - m).p is bounded over iOther's box; tight when the two directions are close.
bool AreNodesApartBySlabs(const Tree::Node& iNode, const Tree::Node& iOther, double iDistance) {
  if (!iNode.m_HasSlab || !iOther.m_HasSlab) return false;
  double low = iOther.m_SlabLow, high = iOther.m_SlabHigh, magnitude = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    const double d = iNode.m_Normal[axis] - iOther.m_Normal[axis];
    low += std::min(d * iOther.m_Low[axis], d * iOther.m_High[axis]);
    high += std::max(d * iOther.m_Low[axis], d * iOther.m_High[axis]);
    magnitude = std::max({magnitude, std::fabs(iOther.m_Low[axis]), std::fabs(iOther.m_High[axis]),
                          std::fabs(iNode.m_Low[axis]), std::fabs(iNode.m_High[axis])});
  }
  const double margin = iDistance * (1.0 + kBoxSlack) + kSlabRoundingUnits * (1.0 + magnitude);
  return low > iNode.m_SlabHigh + margin || high < iNode.m_SlabLow - margin;
}

/// Builds the contact mesh of the marked triangles of a tree.
rpl::SharedPtr<VELIPolyMesh> BuildContactMesh(const Tree& iTree, const std::vector<char>& iMarked) {
  std::vector<int> picked;
  for (int i = 0; i < static_cast<int>(iMarked.size()); ++i)
    if (iMarked[i]) picked.push_back(i);
  const auto& triangles = iTree.GetTriangles();
  std::sort(picked.begin(), picked.end(), [&triangles](int a, int b) {
    return triangles[a].m_Face != triangles[b].m_Face ? triangles[a].m_Face < triangles[b].m_Face
                                                      : triangles[a].m_Id < triangles[b].m_Id;
  });
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  std::map<std::pair<int, int>, int> vertexOf;  // (face, source vertex) -> new vertex
  for (int index : picked) {
    const Tree::Triangle& t = triangles[index];
    int corners[3];
    for (int k = 0; k < 3; ++k) {
      auto [it, isNew] = vertexOf.try_emplace({t.m_Face, t.m_Vertices[k]}, 0);
      if (isNew) mesh->AddVertex(t.m_Corners[k], it->second);
      corners[k] = it->second;
    }
    int id = 0;
    mesh->AddTriangle(corners, id);
  }
  return rpl::SharedPtr<VELIPolyMesh>(mesh);
}

}  // namespace

namespace vel::meshops {

bool VisitTrianglePairsWithin(const VELPolyBodyBVHTree& iA, const VELPolyBodyBVHTree& iB, double iDistance,
                              const std::function<bool(int, int)>& iVisitor) {
  if (iA.IsEmpty() || iB.IsEmpty()) return true;
  const auto& nodesA = iA.GetNodes();
  const auto& nodesB = iB.GetNodes();
  const double squared = iDistance * iDistance;
  // Depth-first, the node with more triangles split first; the pushes keep left before right.
  std::vector<std::pair<int, int>> stack{{0, 0}};
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    const Tree::Node& na = nodesA[a];
    const Tree::Node& nb = nodesB[b];
    if (!BoxesWithin(na, nb, iDistance)) continue;
    if (AreNodesApartBySlabs(na, nb, iDistance) || AreNodesApartBySlabs(nb, na, iDistance)) continue;
    if (na.IsLeaf() && nb.IsLeaf()) {
      if (IsApartBySlab(na, iB, nb, iDistance) || IsApartBySlab(nb, iA, na, iDistance)) continue;
      for (int i = na.m_Begin; i < na.m_End; ++i)
        for (int j = nb.m_Begin; j < nb.m_End; ++j) {
          const int ta = iA.GetOrder()[i], tb = iB.GetOrder()[j];
          if (TrianglesWithin(iA.GetTriangles()[ta], iB.GetTriangles()[tb], squared) && !iVisitor(ta, tb))
            return false;
        }
      continue;
    }
    const bool splitA = !na.IsLeaf() && (nb.IsLeaf() || na.m_End - na.m_Begin >= nb.m_End - nb.m_Begin);
    if (splitA) {
      stack.push_back({na.m_Right, b});
      stack.push_back({na.m_Left, b});
    } else {
      stack.push_back({a, nb.m_Right});
      stack.push_back({a, nb.m_Left});
    }
  }
  return true;
}

}  // namespace vel::meshops

VELPolyInterfClashOper::VELPolyInterfClashOper(const VELTolerance& iTolerance) : m_Tolerance(iTolerance.GetLength()) {}

VELPolyInterfClashOper::~VELPolyInterfClashOper() = default;

HRESULT VELPolyInterfClashOper::CheckInput(const char* iOperator) const {
  if (!m_First || !m_Second) {
    VEL_LOG_ERROR("Error Null Pointer : (" << (m_First ? "iSecond" : "iFirst") << ") in " << iOperator);
    return E_POINTER;
  }
  if (!std::isfinite(m_Tolerance) || m_Tolerance < 0.0) {
    VEL_LOG_ERROR("E_INVALIDARG: " << iOperator << " tolerance " << m_Tolerance);
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT VELPolyInterfClashOper::FindClashes() {
  for (int i = 0; i < m_First->GetNbTrees(); ++i)
    for (int j = 0; j < m_Second->GetNbTrees(); ++j) {
      const VELPolyBodyBVHTree& a = *m_First->GetTreeAt(i);
      const VELPolyBodyBVHTree& b = *m_Second->GetTreeAt(j);
      VELPolyInterfClash clash;
      clash.m_FirstObjectId = a.GetObjectId();
      clash.m_SecondObjectId = b.GetObjectId();
      vel::meshops::VisitTrianglePairsWithin(a, b, m_Tolerance, [&](int ta, int tb) {
        clash.m_TrianglePairs.emplace_back(ta, tb);
        return !m_StopAtFirstInterference;
      });
      if (clash.m_TrianglePairs.empty()) continue;
      m_Clashes.m_Clashes.push_back(std::move(clash));
      if (m_StopAtFirstClash) return S_OK;
    }
  return S_OK;
}

HRESULT VELPolyInterfClashOper::Run() {
  m_Clashes.m_Clashes.clear();
  if (vel::testing::ShouldFail("VELPolyInterfClashOper::Run")) {
    VEL_LOG_ERROR("E_FAIL: VELPolyInterfClashOper::Run failed");
    return E_FAIL;
  }
  if (const HRESULT check = CheckInput("VELPolyInterfClashOper"); FAILED(check)) return check;
  try {
    return FindClashes();
  } catch (const std::exception& e) {
    m_Clashes.m_Clashes.clear();
    VEL_LOG_ERROR("E_FAIL: VELPolyInterfClashOper::Run: " << e.what());
    return E_FAIL;
  }
}

HRESULT VELPolyInterfClashContactOper::FindContacts() {
  for (int i = 0; i < m_First->GetNbTrees(); ++i)
    for (int j = 0; j < m_Second->GetNbTrees(); ++j) {
      const VELPolyBodyBVHTree& a = *m_First->GetTreeAt(i);
      const VELPolyBodyBVHTree& b = *m_Second->GetTreeAt(j);
      const double accuracy = m_Chooser ? m_Chooser->ChooseAccuracy(a.GetObjectId(), b.GetObjectId()) : m_Tolerance;
      if (!std::isfinite(accuracy) || accuracy < 0.0) {
        VEL_LOG_ERROR("E_INVALIDARG: contact accuracy " << accuracy << " for objects " << a.GetObjectId() << " and "
                                                        << b.GetObjectId());
        return E_INVALIDARG;
      }
      std::vector<char> markedA(a.GetTriangles().size(), 0), markedB(b.GetTriangles().size(), 0);
      bool any = false;
      vel::meshops::VisitTrianglePairsWithin(a, b, accuracy, [&](int ta, int tb) {
        if (!m_RefineContactAreas || LieAgainst(a.GetTriangles()[ta], b.GetTriangles()[tb], accuracy)) {
          markedA[ta] = markedB[tb] = 1;
          any = true;
        }
        return true;
      });
      if (!any) continue;
      VELPolyInterfContact contact;
      contact.m_FirstObjectId = a.GetObjectId();
      contact.m_SecondObjectId = b.GetObjectId();
      if (m_ComputeContactMeshes) {
        contact.m_FirstContact = BuildContactMesh(a, markedA);
        contact.m_SecondContact = BuildContactMesh(b, markedB);
      }
      m_Contacts.m_Contacts.push_back(std::move(contact));
    }
  return S_OK;
}

HRESULT VELPolyInterfClashContactOper::Run() {
  m_Clashes.m_Clashes.clear();
  m_Contacts.m_Contacts.clear();
  if (vel::testing::ShouldFail("VELPolyInterfClashContactOper::Run")) {
    VEL_LOG_ERROR("E_FAIL: VELPolyInterfClashContactOper::Run failed");
    return E_FAIL;
  }
  if (const HRESULT check = CheckInput("VELPolyInterfClashContactOper"); FAILED(check)) return check;
  try {
    HRESULT result = FindClashes();
    if (SUCCEEDED(result)) result = FindContacts();
    if (FAILED(result)) {
      m_Clashes.m_Clashes.clear();
      m_Contacts.m_Contacts.clear();
    }
    return result;
  } catch (const std::exception& e) {
    m_Clashes.m_Clashes.clear();
    m_Contacts.m_Contacts.clear();
    VEL_LOG_ERROR("E_FAIL: VELPolyInterfClashContactOper::Run: " << e.what());
    return E_FAIL;
  }
}
