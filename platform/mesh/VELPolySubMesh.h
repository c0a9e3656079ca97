#pragma once
/// A read-only view on a subset of the triangles of a parent surface. It holds a reference on
/// its parent; its triangles keep their parent ids, its vertices are the parent vertices that its
/// triangles use (with the parent's positions, normals and texture coordinates), and its box is
/// the box of those vertices. Every change of geometry answers E_NOTIMPL; the only change is
/// `AddParentTriangle`. The parent must not change while the view is used.
///
/// Thread-safety: `AddParentTriangle` is exclusive; once filled, the view may be read by many
/// threads at once (its sorted lists, box and neighbourhood are built once under a lock).
#include <atomic>
#include <mutex>
#include <vector>

#include "mesh/VELIPolyMesh.h"

class VELPolySubMesh final : public VELIPolyMesh {
public:
  /// A new empty view on iParent; the caller owns the one reference.
  static rpl::SharedPtr<VELPolySubMesh> New(const VELIPolySurface& iParent);

  /// Adds the parent's triangle iTriangle; E_INVALIDARG when the parent has no such live
  /// triangle. Adding a triangle twice holds it once.
  HRESULT AddParentTriangle(int iTriangle);
  const VELIPolySurface& GetParent() const { return *m_Parent; }

  int GetNbVertices() const override;
  int GetNbTriangles() const override;
  int GetMaxVertexIndex() const override { return m_Parent->GetMaxVertexIndex(); }
  int GetMaxTriangleIndex() const override { return m_Parent->GetMaxTriangleIndex(); }
  bool IsVertex(int iVertex) const override;
  bool IsTriangle(int iTriangle) const override;
  int GetNextVertex(int iAfter) const override;
  int GetNextTriangle(int iAfter) const override;
  HRESULT GetVertexPosition(int iVertex, VELMathPoint& oPosition) const override;
  using VELIPolySurface::GetTriangle;
  HRESULT GetTriangle(int iTriangle, int oVertices[3]) const override;
  HRESULT GetTriangleFaceId(int iTriangle, int& oFaceId) const override;
  HRESULT GetBoundingBox(VELMathBox& oBox) const override;
  void GetVertexIds(std::vector<int>& oIds) const override;
  void GetTriangleIds(std::vector<int>& oIds) const override;
  bool HasVertexNormals() const override { return m_Parent->HasVertexNormals(); }
  HRESULT GetVertexNormal(int iVertex, VELMathVector& oNormal) const override;
  int GetNbTextureCoordLayers() const override { return m_Parent->GetNbTextureCoordLayers(); }
  int GetTextureCoordDimension(int iLayer) const override { return m_Parent->GetTextureCoordDimension(iLayer); }
  const std::string& GetTextureCoordLayerName(int iLayer) const override { return m_Parent->GetTextureCoordLayerName(iLayer); }
  HRESULT GetVertexTextureCoord(int iLayer, int iVertex, double oCoords[3]) const override;
  rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> GetVertexFacetNeighborhood() const override;

  // Read-only: every change answers E_NOTIMPL.
  HRESULT Reserve(int, int) override { return E_NOTIMPL; }
  HRESULT AddVertex(const VELMathPoint&, int&) override { return E_NOTIMPL; }
  using VELIPolyMesh::AddTriangle;
  HRESULT AddTriangle(int, int, int, int&) override { return E_NOTIMPL; }
  HRESULT RemoveTriangle(int, bool) override { return E_NOTIMPL; }
  HRESULT RemoveVertex(int) override { return E_NOTIMPL; }
  HRESULT MergeVertices(int, int) override { return E_NOTIMPL; }
  HRESULT SplitEdge(int, int, const VELMathPoint&, int&, std::vector<int>* = nullptr) override { return E_NOTIMPL; }
  HRESULT FlipTriangle(int) override { return E_NOTIMPL; }
  HRESULT SetTriangleFaceId(int, int) override { return E_NOTIMPL; }

private:
  struct Lists {
    std::vector<int> m_Triangles;  // sorted, unique
    std::vector<int> m_Vertices;   // sorted, unique
    VELMathBox m_Box;
  };
  explicit VELPolySubMesh(const VELIPolySurface& iParent);
  ~VELPolySubMesh() override;
  const Lists& GetLists() const;

  rpl::SharedPtr<const VELIPolySurface> m_Parent;
  std::vector<int> m_Added;  // triangle ids in order of addition, duplicates possible

  mutable std::mutex m_CacheMutex;
  mutable std::atomic<bool> m_ListsReady{false};
  mutable Lists m_Lists;
  mutable std::atomic<bool> m_NeighborhoodReady{false};
  mutable rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> m_Neighborhood;
};
