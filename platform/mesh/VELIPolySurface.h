#pragma once
/// The read side of a triangle mesh: indexed vertices and triangles, their positions, optional
/// per-vertex normals and texture coordinates, a per-triangle face identifier, a box, layers,
/// iterators and the vertex-facet neighbourhood.
///
/// Ids. Vertex ids and triangle ids start at 1 and are handed out in order of addition; 0 means
/// "none". An id is never reused after its element is removed, so ids of a surface may have
/// gaps: `GetMaxVertexIndex` and `GetMaxTriangleIndex` are the largest ids handed out so far
/// (0 when none), fit to size a table indexed by id (size max + 1). Iteration visits live
/// elements in ascending id.
///
/// Triangles are ordered triples of vertex ids (the orientation is the order). Degenerate
/// triangles (zero area, even a repeated vertex id) and non-manifold configurations are held
/// as they are; the tools below say how they treat them.
///
/// Results are HRESULT: S_OK (0) on success, E_INVALIDARG for an id that names no live element,
/// E_FAIL for a value that is not there (a normal that was never set), E_NOTIMPL for a change
/// asked of a read-only surface.
///
/// Thread-safety: every const operation may run on many threads at once (the box and the
/// neighbourhood are built once, under a lock, on first use). Changes of a mesh must not run
/// concurrently with any other use of it; a change drops the cached box and neighbourhood.
/// Reference counting is atomic (VELPolyRefCounted).
#include <array>
#include <string>
#include <vector>

#include "math/VELMathBox.h"
#include "math/VELMathPoint.h"
#include "math/VELMathVector.h"
#include "system/VELKIBErrorTypes.h"
#include "system/VELPolyRefCounted.h"

class VELIPolySurface;
class VELIPolySurfaceVertexFacetNeighborhood;

/// Vertex positions of a surface, by vertex id. Holds a reference on its surface.
class VELIPolySurfaceVertexPositionLayer : public VELPolyRefCounted {
public:
  virtual HRESULT Get(int iVertex, VELMathPoint& oPosition) const = 0;
  /// Moves a vertex; E_NOTIMPL on a read-only surface.
  virtual HRESULT Set(int iVertex, const VELMathPoint& iPosition) = 0;
  /// Shorthand for Get; (0, 0, 0) for an id that names no vertex.
  VELMathPoint GetPosition(int iVertex) const {
    VELMathPoint position;
    Get(iVertex, position);
    return position;
  }
};

/// One normal per vertex. Get answers E_FAIL for a vertex whose normal was never set.
class VELIPolySurfaceVertexNormalLayer : public VELPolyRefCounted {
public:
  virtual HRESULT Get(int iVertex, VELMathVector& oNormal) const = 0;
  virtual HRESULT Set(int iVertex, const VELMathVector& iNormal) = 0;
};

/// Texture coordinates of dimension 2 (u, v) or 3 (u, v, w) per vertex. Get fills the
/// `GetDimension()` first values of oCoords (the others are set to 0) and answers E_FAIL for a
/// vertex whose coordinates were never set; Set reads the `GetDimension()` first values.
class VELIPolySurfaceVertexTextureCoordLayer : public VELPolyRefCounted {
public:
  virtual int GetDimension() const = 0;
  virtual const std::string& GetName() const = 0;
  virtual HRESULT Get(int iVertex, double oCoords[3]) const = 0;
  virtual HRESULT Set(int iVertex, const double iCoords[3]) = 0;
};

/// Walks live triangles in ascending id: Begin, then while !IsAtEnd(): GetTriangleIndex, Next.
/// A snapshot-free cursor: the surface must not change while it is used.
class VELIPolyMeshTriangleIterator : public VELPolyRefCounted {
public:
  explicit VELIPolyMeshTriangleIterator(const VELIPolySurface& iSurface);
  ~VELIPolyMeshTriangleIterator() override;
  void Begin();
  bool IsAtEnd() const { return m_Current == 0; }
  void Next();
  int GetTriangleIndex() const { return m_Current; }

private:
  const VELIPolySurface* m_Surface;
  int m_Current = 0;
};

/// Walks live vertices in ascending id, like VELIPolyMeshTriangleIterator.
class VELIPolyMeshVertexIterator : public VELPolyRefCounted {
public:
  explicit VELIPolyMeshVertexIterator(const VELIPolySurface& iSurface);
  ~VELIPolyMeshVertexIterator() override;
  void Begin();
  bool IsAtEnd() const { return m_Current == 0; }
  void Next();
  int GetVertexIndex() const { return m_Current; }

private:
  const VELIPolySurface* m_Surface;
  int m_Current = 0;
};

class VELIPolySurface : public VELPolyRefCounted {
public:
  // Counts and bounds.
  virtual int GetNbVertices() const = 0;
  virtual int GetNbTriangles() const = 0;
  virtual int GetMaxVertexIndex() const = 0;
  virtual int GetMaxTriangleIndex() const = 0;
  virtual bool IsVertex(int iVertex) const = 0;
  virtual bool IsTriangle(int iTriangle) const = 0;
  /// The smallest live id greater than iAfter, or 0 when there is none (iAfter = 0: the first).
  virtual int GetNextVertex(int iAfter) const = 0;
  virtual int GetNextTriangle(int iAfter) const = 0;

  // Elements.
  virtual HRESULT GetVertexPosition(int iVertex, VELMathPoint& oPosition) const = 0;
  /// The three vertex ids of a triangle, in its order.
  virtual HRESULT GetTriangle(int iTriangle, int oVertices[3]) const = 0;
  HRESULT GetTriangle(int iTriangle, std::array<int, 3>& oVertices) const {
    return GetTriangle(iTriangle, oVertices.data());
  }
  /// The face identifier of a triangle: 0 when it has none (the default), else a positive number
  /// that groups triangles into faces (the OBJ writer writes one group per identifier).
  virtual HRESULT GetTriangleFaceId(int iTriangle, int& oFaceId) const = 0;

  /// The box of the live vertices (of a sub-mesh: of the vertices its triangles use); an empty
  /// box for an empty surface. Cached; safe for concurrent callers. Always S_OK.
  virtual HRESULT GetBoundingBox(VELMathBox& oBox) const = 0;

  /// The live ids in ascending order, replacing the content of oIds.
  virtual void GetVertexIds(std::vector<int>& oIds) const;
  virtual void GetTriangleIds(std::vector<int>& oIds) const;

  // Attributes (see the layers). Surfaces without them answer E_FAIL / false / 0.
  virtual bool HasVertexNormals() const { return false; }
  virtual HRESULT GetVertexNormal(int iVertex, VELMathVector& oNormal) const { return E_FAIL; }
  /// Texture-coordinate layers, numbered from 0 in order of creation.
  virtual int GetNbTextureCoordLayers() const { return 0; }
  virtual int GetTextureCoordDimension(int iLayer) const { return 0; }
  virtual const std::string& GetTextureCoordLayerName(int iLayer) const;
  virtual HRESULT GetVertexTextureCoord(int iLayer, int iVertex, double oCoords[3]) const { return E_FAIL; }

  /// The surface's vertex-facet neighbourhood: a snapshot of its adjacency taken at the first
  /// call after the last change, shared by later callers (a new reference each). Never null.
  virtual rpl::SharedPtr<VELIPolySurfaceVertexFacetNeighborhood> GetVertexFacetNeighborhood() const = 0;

  // Layers and iterators: new objects holding a reference on this surface (never null, except
  // the normal and texture layers of a surface that has none).
  rpl::SharedPtr<VELIPolyMeshTriangleIterator> GetTriangleIterator() const;
  rpl::SharedPtr<VELIPolyMeshVertexIterator> GetVertexIterator() const;
  rpl::SharedPtr<const VELIPolySurfaceVertexPositionLayer> GetVertexPositionConstLayer() const;
  rpl::SharedPtr<VELIPolySurfaceVertexPositionLayer> GetVertexPositionLayer();
  rpl::SharedPtr<const VELIPolySurfaceVertexNormalLayer> GetVertexNormalConstLayer() const;
  rpl::SharedPtr<VELIPolySurfaceVertexNormalLayer> GetVertexNormalLayer();
  /// The texture-coordinate layer iLayer (the first by default), or null.
  rpl::SharedPtr<const VELIPolySurfaceVertexTextureCoordLayer> GetVertexTextureCoordConstLayer(int iLayer = 0) const;
  rpl::SharedPtr<VELIPolySurfaceVertexTextureCoordLayer> GetVertexTextureCoordLayer(int iLayer = 0);

  // Changes, used by the layers; a read-only surface answers E_NOTIMPL.
  virtual HRESULT SetVertexPosition(int iVertex, const VELMathPoint& iPosition) { return E_NOTIMPL; }
  virtual HRESULT SetVertexNormal(int iVertex, const VELMathVector& iNormal) { return E_NOTIMPL; }
  virtual HRESULT SetVertexTextureCoord(int iLayer, int iVertex, const double iCoords[3]) { return E_NOTIMPL; }
};
