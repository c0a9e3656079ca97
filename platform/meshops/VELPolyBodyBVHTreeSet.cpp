// Bounding-volume trees: median splits along the longest axis of the centroids' box, with the
// triangle index breaking ties, so the tree depends only on the input.
#include "meshops/VELPolyBodyBVHTreeSet.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "stream/VELLogLines.h"

namespace {

/// Triangles per leaf: small leaves keep the exact pair tests few; 4 is the usual choice.
constexpr int kLeafSize = 4;

}  // namespace

VELMathBox VELPolyBodyBVHTree::GetBoundingBox() const {
  if (m_Nodes.empty()) return VELMathBox();
  const Node& root = m_Nodes[0];
  return VELMathBox({root.m_Low[0], root.m_Low[1], root.m_Low[2]}, {root.m_High[0], root.m_High[1], root.m_High[2]});
}

// Sums the cross products of the node's triangles, so larger triangles weigh more, then projects
// the corners on the normalized sum to get the slab's range. It reads m_Begin and m_End, which
// must be set beforehand.
void VELPolyBodyBVHTree::SetSlab(Node& ioNode) const {
  double n[3] = {0.0, 0.0, 0.0};
  for (int k = ioNode.m_Begin; k < ioNode.m_End; ++k) {
    const Triangle& t = m_Triangles[m_Order[k]];
    const VELMathVector u = t.m_Corners[1] - t.m_Corners[0], v = t.m_Corners[2] - t.m_Corners[0];
    n[0] += u.y * v.z - u.z * v.y;
    n[1] += u.z * v.x - u.x * v.z;
    n[2] += u.x * v.y - u.y * v.x;
  }
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Opposite normals can cancel, as (0,0,1) and (0,0,-1) do; the negated test also catches NaN.
  // The node then keeps m_HasSlab false.
  if (!(length > 0.0) || !std::isfinite(length)) return;
  for (int axis = 0; axis < 3; ++axis) ioNode.m_Normal[axis] = n[axis] / length;
  ioNode.m_SlabLow = HUGE_VAL;
  ioNode.m_SlabHigh = -HUGE_VAL;
  for (int k = ioNode.m_Begin; k < ioNode.m_End; ++k)
    for (const VELMathPoint& p : m_Triangles[m_Order[k]].m_Corners) {
      const double s = ioNode.m_Normal[0] * p.x + ioNode.m_Normal[1] * p.y + ioNode.m_Normal[2] * p.z;
      ioNode.m_SlabLow = std::min(ioNode.m_SlabLow, s);
      ioNode.m_SlabHigh = std::max(ioNode.m_SlabHigh, s);
    }
  ioNode.m_HasSlab = true;
}

// Builds the subtree over m_Order[iBegin, iEnd) and returns its node index. The slot is taken
// before recursing, so a parent precedes its children and the first call gets index 0, the root.
int VELPolyBodyBVHTree::BuildNode(int iBegin, int iEnd) {
  const int index = static_cast<int>(m_Nodes.size());
  m_Nodes.emplace_back();
  // The node is filled in a local copy because the recursive calls append to m_Nodes and may
  // reallocate it, which would invalidate a reference into it.
  Node node;
  for (int axis = 0; axis < 3; ++axis) {
    node.m_Low[axis] = HUGE_VAL;
    node.m_High[axis] = -HUGE_VAL;
  }
  double centroidLow[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, centroidHigh[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int k = iBegin; k < iEnd; ++k) {
    const Triangle& t = m_Triangles[m_Order[k]];
    for (int axis = 0; axis < 3; ++axis) {
      double sum = 0.0;
      for (const VELMathPoint& p : t.m_Corners) {
        node.m_Low[axis] = std::min(node.m_Low[axis], p[axis]);
        node.m_High[axis] = std::max(node.m_High[axis], p[axis]);
        sum += p[axis];
      }
      // The sum of the three corner coordinates is three times the centroid's, which orders
      // triangles the same way without a division.
      centroidLow[axis] = std::min(centroidLow[axis], sum);
      centroidHigh[axis] = std::max(centroidHigh[axis], sum);
    }
  }
  node.m_Begin = iBegin;
  node.m_End = iEnd;
  SetSlab(node);
  if (iEnd - iBegin > kLeafSize) {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (centroidHigh[a] - centroidLow[a] > centroidHigh[axis] - centroidLow[axis]) axis = a;
    auto key = [this, axis](int i) {
      const Triangle& t = m_Triangles[i];
      return t.m_Corners[0][axis] + t.m_Corners[1][axis] + t.m_Corners[2][axis];
    };
    // Five triangles split into two and three. Both halves are non-empty, since a split needs more
    // than kLeafSize triangles, so the recursion ends.
    const int middle = iBegin + (iEnd - iBegin) / 2;
    // Only this node's range is permuted, so the box and slab computed above still describe the
    // same triangles. Comparing indices on equal keys gives a strict order even among coincident
    // centroids.
    std::nth_element(m_Order.begin() + iBegin, m_Order.begin() + middle, m_Order.begin() + iEnd,
                     [&key](int a, int b) { return key(a) != key(b) ? key(a) < key(b) : a < b; });
    node.m_Left = BuildNode(iBegin, middle);
    node.m_Right = BuildNode(middle, iEnd);
  }
  m_Nodes[index] = node;
  return index;
}

HRESULT VELPolyBodyBVHTreeSet::AddPolyBody(int iObjectId, VELPolyBody* iBody,
                                           const VELMathTransformation* iTransformation, int iEntityType) {
  if (!iBody) {
    VEL_LOG_ERROR("Error Null Pointer : (iBody)");
    return E_POINTER;
  }
  if (m_Type != eTriangleTrees || (iEntityType != 0 && iEntityType != 1) || GetTree(iObjectId)) {
    VEL_LOG_ERROR("E_INVALIDARG: tree set type " << m_Type << ", entity type " << iEntityType << ", object id "
                                                 << iObjectId << (GetTree(iObjectId) ? " already used" : ""));
    return E_INVALIDARG;
  }
  // The tree is filled privately and joins m_Trees only at the end, so each error return below
  // discards it and leaves the set unchanged.
  auto tree = std::make_unique<VELPolyBodyBVHTree>();
  tree->m_ObjectId = iObjectId;
  tree->m_Body = rpl::SharedPtr<VELPolyBody>(iBody);
  for (int f = 0; f < iBody->GetNbFaces(); ++f) {
    const VELIPolySurface* surface = iBody->GetFace(f)->GetSurface();
    if (!surface) {
      VEL_LOG_ERROR("E_INVALIDARG: face " << f << " of object " << iObjectId << " has no mesh");
      return E_INVALIDARG;
    }
    for (int id = surface->GetNextTriangle(0); id > 0; id = surface->GetNextTriangle(id)) {
      VELPolyBodyBVHTree::Triangle t;
      t.m_Face = f;
      t.m_Id = id;
      if (FAILED(surface->GetTriangle(id, t.m_Vertices.data()))) continue;
      for (int k = 0; k < 3; ++k) {
        VELMathPoint p;
        surface->GetVertexPosition(t.m_Vertices[k], p);
        if (iTransformation) p = (*iTransformation) * p;
        // Checked after placement, so an overflow caused by the transformation is caught too. A
        // NaN coordinate would break the ordering that nth_element relies on.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
          VEL_LOG_ERROR("E_INVALIDARG: vertex " << t.m_Vertices[k] << " of face " << f << " of object " << iObjectId
                                                << " is not finite");
          return E_INVALIDARG;
        }
        t.m_Corners[k] = p;
      }
      tree->m_Triangles.push_back(t);
    }
  }
  tree->m_Order.resize(tree->m_Triangles.size());
  // The tree sorts these indices and leaves m_Triangles in face and id order.
  std::iota(tree->m_Order.begin(), tree->m_Order.end(), 0);
  if (!tree->m_Triangles.empty()) {
    // This is an estimate, not a bound: 20 triangles reserve 12 nodes but split into 10, 5, then 2
    // and 3, making 15.
    tree->m_Nodes.reserve(2 * tree->m_Triangles.size() / kLeafSize + 2);
    tree->BuildNode(0, static_cast<int>(tree->m_Triangles.size()));
  }
  m_Trees.push_back(std::move(tree));
  return S_OK;
}

const VELPolyBodyBVHTree* VELPolyBodyBVHTreeSet::GetTreeAt(int iIndex) const {
  return iIndex >= 0 && iIndex < GetNbTrees() ? m_Trees[iIndex].get() : nullptr;
}

// Scans the trees linearly; at most one can match, because AddPolyBody refuses an id already in
// use.
const VELPolyBodyBVHTree* VELPolyBodyBVHTreeSet::GetTree(int iObjectId) const {
  for (const auto& tree : m_Trees)
    if (tree->m_ObjectId == iObjectId) return tree.get();
  return nullptr;
}
