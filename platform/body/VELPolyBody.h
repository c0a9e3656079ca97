#pragma once
/// A polyhedral body: faces on surfaces (a mesh is a surface), vertices on points, edges on
/// polyline curves between two vertices, volumes made of faces, a solid or skin type and
/// default attributes. Reference counted (VELPolyRefCounted): hold it through
/// rpl::SharedPtr<VELPolyBody> or AddRef/Release.
///
/// Ownership: the body owns its faces, vertices, edges and volumes (the pointers handed out stay
/// valid while the body lives); a face, a vertex and an edge each hold their own counted
/// reference on their surface, point and curve. Faces, vertices, edges and volumes are numbered
/// from 0 in order of creation.
///
/// Type: a new body is a skin; `Poly::SetSolidType` and `Poly::SetSkinType` change it. An empty
/// body is a valid body (empty is not failure).
///
/// Thread-safety: a body may be read by many threads at once; changes are exclusive.
#include <memory>
#include <vector>

#include "math/VELMathPoint.h"
#include "mesh/VELIPolyMesh.h"
#include "system/VELKIBErrorTypes.h"
#include "system/VELPolyRefCounted.h"

/// A 3D polyline (the curve of an edge).
class VELPolyLine : public VELPolyRefCounted {
public:
  /// A new empty polyline; the arguments are the mesh factory's (precision; the flags are
  /// unused) and are kept for symmetry with VELPolyMeshImpl::New.
  static rpl::SharedPtr<VELPolyLine> New(int iPrecision = 1, bool iFlag1 = false, bool iFlag2 = false);
  void AddPoint(const VELMathPoint& iPoint) { m_Points.push_back(iPoint); }
  int GetNbPoints() const { return static_cast<int>(m_Points.size()); }
  const std::vector<VELMathPoint>& GetPoints() const { return m_Points; }

private:
  VELPolyLine() = default;
  std::vector<VELMathPoint> m_Points;
};

/// A 3D point object (the geometry of a body vertex).
class VELPolyPoint : public VELPolyRefCounted {
public:
  static rpl::SharedPtr<VELPolyPoint> New(const VELMathPoint& iPosition);
  const VELMathPoint& GetPosition() const { return m_Position; }

private:
  explicit VELPolyPoint(const VELMathPoint& iPosition) : m_Position(iPosition) {}
  VELMathPoint m_Position;
};

class VELPolyFace {
public:
  int GetIndex() const { return m_Index; }
  /// The face's surface (never null for a face made by MakeFace); borrowed.
  VELIPolySurface* GetSurface() const { return m_Surface.Get(); }
  /// The surface as a mesh (all surfaces of this platform are meshes); borrowed.
  VELIPolyMesh* GetMesh() const { return dynamic_cast<VELIPolyMesh*>(m_Surface.Get()); }

private:
  friend class VELPolyBody;
  int m_Index = 0;
  rpl::SharedPtr<VELIPolySurface> m_Surface;
};

class VELPolyVertex {
public:
  int GetIndex() const { return m_Index; }
  VELPolyPoint* GetPoint() const { return m_Point.Get(); }

private:
  friend class VELPolyBody;
  int m_Index = 0;
  rpl::SharedPtr<VELPolyPoint> m_Point;
};

class VELPolyEdge {
public:
  int GetIndex() const { return m_Index; }
  VELPolyLine* GetCurve() const { return m_Curve.Get(); }
  VELPolyVertex* GetStartVertex() const { return m_Start; }
  VELPolyVertex* GetEndVertex() const { return m_End; }

private:
  friend class VELPolyBody;
  int m_Index = 0;
  rpl::SharedPtr<VELPolyLine> m_Curve;
  VELPolyVertex* m_Start = nullptr;
  VELPolyVertex* m_End = nullptr;
};

class VELPolyVolume {
public:
  int GetIndex() const { return m_Index; }
  const std::vector<VELPolyFace*>& GetFaces() const { return m_Faces; }

private:
  friend class VELPolyBody;
  int m_Index = 0;
  std::vector<VELPolyFace*> m_Faces;
};

/// Attributes of a body; the default kind records, for each domain dimension 0 to 3 (points,
/// curves, surfaces, volumes), whether the body is declared to have it (all false at creation).
class VELPolyBodyAttributes {
public:
  virtual ~VELPolyBodyAttributes() = default;
};

class VELPolyBodyDefaultAttributes : public VELPolyBodyAttributes {
public:
  /// The default attributes behind iAttributes, or null when they are another kind.
  static VELPolyBodyDefaultAttributes* Cast(VELPolyBodyAttributes* iAttributes) {
    return dynamic_cast<VELPolyBodyDefaultAttributes*>(iAttributes);
  }
  /// E_INVALIDARG for a dimension outside 0 to 3.
  HRESULT SetDomainDimension(int iDimension, bool iHasIt);
  bool GetDomainDimension(int iDimension) const;

private:
  bool m_Dimensions[4] = {false, false, false, false};
};

class VELPolyBody : public VELPolyRefCounted {
public:
  enum Type : int { eSkin = 0, eSolid = 1 };

  /// A new empty body of skin type; iWithVolumes records whether the body is meant to carry
  /// volumes (`IsWithVolumes`); volumes can be made either way. The caller owns the reference.
  static rpl::SharedPtr<VELPolyBody> NewNative(bool iWithVolumes = false);

  /// A new face on the surface; the face takes its own reference on it. Null for a null surface.
  VELPolyFace* MakeFace(VELIPolySurface& iSurface);
  VELPolyFace* MakeFace(VELIPolySurface* iSurface) { return iSurface ? MakeFace(*iSurface) : nullptr; }
  /// A new vertex on the point (its own reference); null for a null point.
  VELPolyVertex* MakeVertex(VELPolyPoint* iPoint);
  /// A new edge on the curve between two vertices of this body (its own reference on the curve);
  /// null when the curve is null or a vertex does not belong to this body.
  VELPolyEdge* MakeEdge(VELPolyLine* iCurve, VELPolyVertex* iStart, VELPolyVertex* iEnd);
  VELPolyVolume* MakeVolume();
  /// Adds a face of this body to a volume of this body; E_INVALIDARG otherwise, S_FALSE when the
  /// volume holds it already.
  HRESULT VolumeAddFace(VELPolyVolume* iVolume, VELPolyFace* iFace);

  int GetNbFaces() const { return static_cast<int>(m_Faces.size()); }
  VELPolyFace* GetFace(int iIndex) const;
  int GetNbVertices() const { return static_cast<int>(m_Vertices.size()); }
  VELPolyVertex* GetVertex(int iIndex) const;
  int GetNbEdges() const { return static_cast<int>(m_Edges.size()); }
  VELPolyEdge* GetEdge(int iIndex) const;
  int GetNbVolumes() const { return static_cast<int>(m_Volumes.size()); }
  VELPolyVolume* GetVolume(int iIndex) const;

  Type GetType() const { return m_Type; }
  void SetType(Type iType) { m_Type = iType; }
  bool IsWithVolumes() const { return m_WithVolumes; }
  /// The body's attributes (default kind); borrowed, never null.
  VELPolyBodyAttributes* GetAttributes() const { return m_Attributes.get(); }

  /// The box of every face's surface and every edge's points; S_OK (empty box for an empty body).
  HRESULT GetBoundingBox(VELMathBox& oBox) const;

private:
  explicit VELPolyBody(bool iWithVolumes);
  ~VELPolyBody() override;
  bool Owns(const VELPolyVertex* iVertex) const;
  bool Owns(const VELPolyFace* iFace) const;

  std::vector<std::unique_ptr<VELPolyFace>> m_Faces;
  std::vector<std::unique_ptr<VELPolyVertex>> m_Vertices;
  std::vector<std::unique_ptr<VELPolyEdge>> m_Edges;
  std::vector<std::unique_ptr<VELPolyVolume>> m_Volumes;
  Type m_Type = eSkin;
  bool m_WithVolumes;
  std::unique_ptr<VELPolyBodyAttributes> m_Attributes;
};

namespace Poly {

/// Types a body as a solid / a skin; S_OK, E_POINTER for a null body.
HRESULT SetSolidType(VELPolyBody& ioBody);
HRESULT SetSkinType(VELPolyBody& ioBody);
inline HRESULT SetSolidType(VELPolyBody* ioBody) { return ioBody ? SetSolidType(*ioBody) : E_POINTER; }
inline HRESULT SetSkinType(VELPolyBody* ioBody) { return ioBody ? SetSkinType(*ioBody) : E_POINTER; }
inline bool IsSolid(const VELPolyBody& iBody) { return iBody.GetType() == VELPolyBody::eSolid; }

}  // namespace Poly
