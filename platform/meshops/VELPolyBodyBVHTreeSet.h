#pragma once
/// Bounding-volume trees of bodies' triangles, one tree per object id: the operand of the clash,
/// contact and deviation operators.
///
/// Units/frame: a tree holds its body's triangles placed by the transformation given with the
///   body (the frame the operators work in); no transformation keeps the body's own frame.
/// Type (constructor): 1, trees of triangles (axis-aligned boxes, median splits). Other types are
///   refused by AddPolyBody.
/// AddPolyBody(id, body, transformation, entity type): builds the tree of every live triangle of
///   every face of the body, in face order then ascending triangle id. The entity type says what
///   the tree's elements are: 0 triangles (the only kind built here; 1, triangles for ray
///   casting, is accepted as the same). Results: S_OK; E_POINTER for a null body; E_INVALIDARG
///   for an id already used, a type or an entity type not supported, a face that is not a mesh,
///   or a position that is not finite (one error line each, nothing added). An empty body gives
///   an empty tree (every query on it answers "nothing").
/// Outputs: GetTree(id) — the object's tree, borrowed, valid while the set lives; null for an
///   unknown id. Trees are listed in the order they were added.
/// Ownership: the set holds a reference on each body (so the faces' meshes outlive the trees);
///   the tree keeps its own copy of the placed triangles, so later changes of the meshes are not
///   seen (rebuild the set after changing a body).
/// Thread-safety: AddPolyBody needs exclusive access; afterwards every const reader (and every
///   operator reading the set) may run on any number of threads at once.
/// Cost: O(T log T) time and O(T) memory per body of T triangles.
#include <array>
#include <memory>
#include <vector>

#include "body/VELPolyBody.h"
#include "math/VELMathBox.h"
#include "math/VELMathPoint.h"
#include "math/VELMathTransformation.h"

/// The tree of one object.
class VELPolyBodyBVHTree {
public:
  /// A triangle of the tree: its placed corners and where it comes from.
  struct Triangle {
    std::array<VELMathPoint, 3> m_Corners;
    std::array<int, 3> m_Vertices;  ///< vertex ids in the face's mesh
    int m_Face = 0;                 ///< face index in the body
    int m_Id = 0;                   ///< triangle id in the face's mesh
  };
  /// A node: its box, the range m_Begin to m_End - 1 of GetOrder() that it holds, and its two
  /// children (indices into GetNodes()) unless it is a leaf (m_Left < 0).
  struct Node {
    double m_Low[3];
    double m_High[3];
    int m_Left = -1;
    int m_Right = -1;
    int m_Begin = 0;
    int m_End = 0;
    /// A unit direction (the node's mean normal) and the range of its corners' coordinates
    /// along it, a slab holding the node; m_HasSlab false when the mean normal vanishes. Used
    /// to part node pairs that the boxes cannot (sheets one above the other).
    double m_Normal[3] = {0.0, 0.0, 0.0};
    double m_SlabLow = 0.0;
    double m_SlabHigh = 0.0;
    bool m_HasSlab = false;
    bool IsLeaf() const { return m_Left < 0; }
  };

  int GetObjectId() const { return m_ObjectId; }
  const VELPolyBody* GetBody() const { return m_Body.Get(); }
  const std::vector<Triangle>& GetTriangles() const { return m_Triangles; }
  /// The nodes; node 0 is the root (absent for an empty tree).
  const std::vector<Node>& GetNodes() const { return m_Nodes; }
  /// Triangle indices in leaf order.
  const std::vector<int>& GetOrder() const { return m_Order; }
  bool IsEmpty() const { return m_Triangles.empty(); }
  /// The box of the placed triangles (empty for an empty tree).
  VELMathBox GetBoundingBox() const;

private:
  friend class VELPolyBodyBVHTreeSet;
  int BuildNode(int iBegin, int iEnd);
  void SetSlab(Node& ioNode) const;

  int m_ObjectId = 0;
  rpl::SharedPtr<VELPolyBody> m_Body;
  std::vector<Triangle> m_Triangles;
  std::vector<Node> m_Nodes;
  std::vector<int> m_Order;
};

class VELPolyBodyBVHTreeSet {
public:
  enum Type : int { eTriangleTrees = 1 };

  explicit VELPolyBodyBVHTreeSet(int iType = eTriangleTrees) : m_Type(iType) {}
  VELPolyBodyBVHTreeSet(const VELPolyBodyBVHTreeSet&) = delete;
  VELPolyBodyBVHTreeSet& operator=(const VELPolyBodyBVHTreeSet&) = delete;

  int GetType() const { return m_Type; }
  /// Builds and adds the tree of iBody under iObjectId (see the file comment).
  HRESULT AddPolyBody(int iObjectId, VELPolyBody* iBody, const VELMathTransformation* iTransformation,
                      int iEntityType);

  int GetNbTrees() const { return static_cast<int>(m_Trees.size()); }
  /// The i-th tree added (borrowed), null out of range.
  const VELPolyBodyBVHTree* GetTreeAt(int iIndex) const;
  /// The tree of the object id (borrowed), null when none.
  const VELPolyBodyBVHTree* GetTree(int iObjectId) const;

private:
  int m_Type;
  std::vector<std::unique_ptr<VELPolyBodyBVHTree>> m_Trees;
};
