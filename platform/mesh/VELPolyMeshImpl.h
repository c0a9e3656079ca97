#pragma once
/// The platform's triangle mesh: contiguous arrays indexed by id (positions, corners, liveness,
/// use counts, optional normals, texture coordinates and face identifiers). No per-element heap
/// allocation; adding is amortised O(1); iteration is O(largest id).
///
/// The first SplitEdge or MergeVertices builds an index of the triangles of each vertex (about
/// 30 bytes per vertex and per triangle corner), which every later edit keeps, so that those
/// edits cost the valence of the vertices they touch instead of a pass over the triangles.
///
/// Positions are stored in double precision, or rounded to single precision on every store when
/// the mesh is made with precision 0 (Poly::ePrecisionFloat).
///
/// Thread-safety: see VELIPolySurface (concurrent const use is safe; changes are exclusive).
///
/// Observers (VELIPolyMeshObserver.h) are told of every edit, in registration order.
///
/// Failure seams (tests): "VELPolyMeshImpl::AddTriangle" makes AddTriangle answer E_OUTOFMEMORY,
/// as a failed allocation would, with nothing added; "VELPolyMeshImpl::SplitEdge" makes SplitEdge
/// answer E_OUTOFMEMORY with nothing changed (oNewVertex set to 0).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mesh/VELIPolyMesh.h"
#include "mesh/VELPolyPrecision.h"

class VELPolyMeshImpl final : public VELIPolyMesh {
public:
  /// A new empty mesh, owned by the returned handle. iWithNormals adds the vertex normal layer;
  /// iWithTextureCoords adds a texture-coordinate layer of dimension 2 named "DEFAULT_TC_SET".
  static rpl::SharedPtr<VELPolyMeshImpl> New(int iPrecision = Poly::ePrecisionDouble, bool iWithNormals = false,
                                             bool iWithTextureCoords = false);
  /// The mesh behind a surface when it is a VELPolyMeshImpl, else null (no reference taken).
  static VELPolyMeshImpl* Cast(VELIPolySurface* iSurface);
  static const VELPolyMeshImpl* Cast(const VELIPolySurface* iSurface);

  int GetPrecision() const { return m_Precision; }

  /// Adds the vertex normal layer (no normal set); S_FALSE when the mesh has it already.
  HRESULT AddVertexNormalLayer();
  /// Adds a texture-coordinate layer of dimension 2 or 3 (E_INVALIDARG otherwise); oLayer, when
  /// given, receives its number. Layer names need not be unique; the first one wins a lookup.
  HRESULT AddVertexTextureCoordLayer(const std::string& iName, int iDimension = 2, int* oLayer = nullptr);
  /// The number of the first texture-coordinate layer of that name, or -1.
  int FindTextureCoordLayer(const std::string& iName) const;

  // VELIPolySurface
  int GetNbVertices() const override { return m_NbVertices; }
  int GetNbTriangles() const override { return m_NbTriangles; }
  int GetMaxVertexIndex() const override { return static_cast<int>(m_Positions.size()) - 1; }
  int GetMaxTriangleIndex() const override { return static_cast<int>(m_Corners.size()) - 1; }
  bool IsVertex(int iVertex) const override {
    return iVertex > 0 && iVertex < static_cast<int>(m_VertexAlive.size()) && m_VertexAlive[iVertex];
  }
  bool IsTriangle(int iTriangle) const override {
    return iTriangle > 0 && iTriangle < static_cast<int>(m_TriangleAlive.size()) && m_TriangleAlive[iTriangle];
  }
  int GetNextVertex(int iAfter) const override;
  int GetNextTriangle(int iAfter) const override;
  HRESULT GetVertexPosition(int iVertex, VELMathPoint& oPosition) const override;
  using VELIPolySurface::GetTriangle;
  HRESULT GetTriangle(int iTriangle, int oVertices[3]) const override;
  HRESULT GetTriangleFaceId(int iTriangle, int& oFaceId) const override;
  HRESULT GetBoundingBox(VELMathBox& oBox) const override;
  void GetVertexIds(std::vector<int>& oIds) const override;
  void GetTriangleIds(std::vector<int>& oIds) const override;
  bool HasVertexNormals() const override { return m_HasNormals; }
  HRESULT GetVertexNormal(int iVertex, VELMathVector& oNormal) const override;
  int GetNbTextureCoordLayers() const override { return static_cast<int>(m_TextureLayers.size()); }
  int GetTextureCoordDimension(int iLayer) const override;
  const std::string& GetTextureCoordLayerName(int iLayer) const override;
  HRESULT GetVertexTextureCoord(int iLayer, int iVertex, double oCoords[3]) const override;
  rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> GetVertexFacetNeighborhood() const override;
  HRESULT SetVertexPosition(int iVertex, const VELMathPoint& iPosition) override;
  HRESULT SetVertexNormal(int iVertex, const VELMathVector& iNormal) override;
  HRESULT SetVertexTextureCoord(int iLayer, int iVertex, const double iCoords[3]) override;

  // VELIPolyMesh
  HRESULT Reserve(int iNbVertices, int iNbTriangles) override;
  HRESULT AddVertex(const VELMathPoint& iPosition, int& oId) override;
  using VELIPolyMesh::AddTriangle;
  HRESULT AddTriangle(int iV0, int iV1, int iV2, int& oId) override;
  HRESULT RemoveTriangle(int iTriangle, bool iRemoveIsolatedVertices) override;
  HRESULT RemoveVertex(int iVertex) override;
  HRESULT MergeVertices(int iKept, int iRemoved) override;
  HRESULT SplitEdge(int iVertexA, int iVertexB, const VELMathPoint& iPosition, int& oNewVertex,
                    std::vector<int>* oNewTriangles = nullptr) override;
  HRESULT FlipTriangle(int iTriangle) override;
  HRESULT SetTriangleFaceId(int iTriangle, int iFaceId) override;
  HRESULT RegisterObserver(VELIPolyMeshObserver* iObserver) override;
  HRESULT UnregisterObserver(VELIPolyMeshObserver* iObserver) override;

  /// Direct read access for the platform's own tools (no check): the corners of a live triangle.
  const std::array<int, 3>& CornersOf(int iTriangle) const { return m_Corners[iTriangle]; }
  const VELMathPoint& PositionOf(int iVertex) const { return m_Positions[iVertex]; }

private:
  struct TextureLayer {
    std::string m_Name;
    int m_Dimension = 2;
    std::vector<double> m_Coords;      // 3 per vertex id
    std::vector<std::uint8_t> m_IsSet;  // per vertex id
  };

  explicit VELPolyMeshImpl(int iPrecision);
  ~VELPolyMeshImpl() override;
  VELMathPoint Rounded(const VELMathPoint& iPosition) const;
  void Changed();
  void InterpolateAttributes(int iVertexA, int iVertexB, int iNewVertex, double iParameter);
  void BuildVertexTriangles();
  void LinkTriangle(int iTriangle);
  void UnlinkTriangle(int iTriangle);
  /// The live triangles of a vertex in ascending id (the index must be built).
  std::vector<int> SortedTrianglesOf(int iVertex) const;
  template <class F>
  void Notify(F&& iCall) const {
    for (VELIPolyMeshObserver* observer : m_Observers) iCall(*observer);
  }

  int m_Precision;
  int m_NbVertices = 0;
  int m_NbTriangles = 0;
  std::vector<VELMathPoint> m_Positions{VELMathPoint()};      // index 0 unused
  std::vector<std::uint8_t> m_VertexAlive{0};
  std::vector<int> m_VertexUses{0};                           // live triangle corners per vertex
  std::vector<std::array<int, 3>> m_Corners{{0, 0, 0}};        // index 0 unused
  std::vector<std::uint8_t> m_TriangleAlive{0};
  std::vector<int> m_FaceIds;                                  // empty until a face id is set
  bool m_HasNormals = false;
  std::vector<VELMathVector> m_Normals;                        // per vertex id when m_HasNormals
  std::vector<std::uint8_t> m_NormalIsSet;
  std::vector<TextureLayer> m_TextureLayers;
  std::vector<VELIPolyMeshObserver*> m_Observers;              // not owned
  bool m_HasVertexTriangles = false;
  std::vector<std::vector<int>> m_VertexTriangles;             // per vertex id, once built

  // Caches for const readers: built once under m_CacheMutex, published by the atomic flags.
  mutable std::mutex m_CacheMutex;
  mutable std::atomic<bool> m_BoxReady{false};
  mutable VELMathBox m_Box;
  mutable std::atomic<bool> m_NeighborhoodReady{false};
  mutable rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> m_Neighborhood;
};
