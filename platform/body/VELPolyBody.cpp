/*
 * Builds the body's graph of faces, vertices, edges and volumes and answers lookups in it. A new
 * element takes its container's current size as its index before it is appended, so an index is
 * also a position, and the ownership checks rely on that to work in constant time. Construction
 * runs bottom up: vertices must exist before the edges that join them, and faces before they are
 * put in a volume.
 */
#include "body/VELPolyBody.h"

#include <algorithm>

rpl::SharedPtr<VELPolyLine> VELPolyLine::New(int, bool, bool) { return rpl::SharedPtr<VELPolyLine>::Attach(new VELPolyLine()); }

rpl::SharedPtr<VELPolyPoint> VELPolyPoint::New(const VELMathPoint& iPosition) {
  return rpl::SharedPtr<VELPolyPoint>::Attach(new VELPolyPoint(iPosition));
}

HRESULT VELPolyBodyDefaultAttributes::SetDomainDimension(int iDimension, bool iHasIt) {
  // Dimension 4 is refused before the four-entry array is indexed; the getter answers false for it
  // instead of failing.
  if (iDimension < 0 || iDimension > 3) return E_INVALIDARG;
  m_Dimensions[iDimension] = iHasIt;
  return S_OK;
}

bool VELPolyBodyDefaultAttributes::GetDomainDimension(int iDimension) const {
  return iDimension >= 0 && iDimension <= 3 && m_Dimensions[iDimension];
}

rpl::SharedPtr<VELPolyBody> VELPolyBody::NewNative(bool iWithVolumes) {
  return rpl::SharedPtr<VELPolyBody>::Attach(new VELPolyBody(iWithVolumes));
}

VELPolyBody::VELPolyBody(bool iWithVolumes)
    : m_WithVolumes(iWithVolumes), m_Attributes(std::make_unique<VELPolyBodyDefaultAttributes>()) {}
VELPolyBody::~VELPolyBody() = default;

VELPolyFace* VELPolyBody::MakeFace(VELIPolySurface& iSurface) {
  auto face = std::make_unique<VELPolyFace>();
  face->m_Index = GetNbFaces();
  face->m_Surface = rpl::SharedPtr<VELIPolySurface>(&iSurface);
  m_Faces.push_back(std::move(face));
  // The element sits in its own heap block, so this pointer survives later growth of the vector.
  return m_Faces.back().get();
}

VELPolyVertex* VELPolyBody::MakeVertex(VELPolyPoint* iPoint) {
  if (!iPoint) return nullptr;
  auto vertex = std::make_unique<VELPolyVertex>();
  vertex->m_Index = GetNbVertices();
  vertex->m_Point = rpl::SharedPtr<VELPolyPoint>(iPoint);
  m_Vertices.push_back(std::move(vertex));
  return m_Vertices.back().get();
}

VELPolyEdge* VELPolyBody::MakeEdge(VELPolyLine* iCurve, VELPolyVertex* iStart, VELPolyVertex* iEnd) {
  // Owns also rejects null vertices. The same vertex may serve as both start and end, which allows
  // a closed edge.
  if (!iCurve || !Owns(iStart) || !Owns(iEnd)) return nullptr;
  auto edge = std::make_unique<VELPolyEdge>();
  edge->m_Index = GetNbEdges();
  edge->m_Curve = rpl::SharedPtr<VELPolyLine>(iCurve);
  edge->m_Start = iStart;
  edge->m_End = iEnd;
  m_Edges.push_back(std::move(edge));
  return m_Edges.back().get();
}

VELPolyVolume* VELPolyBody::MakeVolume() {
  auto volume = std::make_unique<VELPolyVolume>();
  volume->m_Index = GetNbVolumes();
  m_Volumes.push_back(std::move(volume));
  return m_Volumes.back().get();
}

HRESULT VELPolyBody::VolumeAddFace(VELPolyVolume* iVolume, VELPolyFace* iFace) {
  // The range test must come before the lookup. Volume 2 of another body passes the range test
  // when this body has three volumes, and is then rejected because the pointers differ.
  if (!iVolume || !Owns(iFace) || iVolume->m_Index >= GetNbVolumes() || m_Volumes[iVolume->m_Index].get() != iVolume) {
    return E_INVALIDARG;
  }
  std::vector<VELPolyFace*>& faces = iVolume->m_Faces;
  // Only this volume's list is searched, so one face may belong to several volumes. The search is
  // linear in the faces already added.
  if (std::find(faces.begin(), faces.end(), iFace) != faces.end()) return S_FALSE;
  faces.push_back(iFace);
  return S_OK;
}

bool VELPolyBody::Owns(const VELPolyVertex* iVertex) const {
  // The index is only a hint for where to look; the pointer comparison decides, since elements of
  // different bodies can share an index.
  return iVertex && iVertex->m_Index < GetNbVertices() && m_Vertices[iVertex->m_Index].get() == iVertex;
}

bool VELPolyBody::Owns(const VELPolyFace* iFace) const {
  return iFace && iFace->m_Index < GetNbFaces() && m_Faces[iFace->m_Index].get() == iFace;
}

VELPolyFace* VELPolyBody::GetFace(int iIndex) const {
  return iIndex >= 0 && iIndex < GetNbFaces() ? m_Faces[iIndex].get() : nullptr;
}
VELPolyVertex* VELPolyBody::GetVertex(int iIndex) const {
  return iIndex >= 0 && iIndex < GetNbVertices() ? m_Vertices[iIndex].get() : nullptr;
}
VELPolyEdge* VELPolyBody::GetEdge(int iIndex) const {
  return iIndex >= 0 && iIndex < GetNbEdges() ? m_Edges[iIndex].get() : nullptr;
}
VELPolyVolume* VELPolyBody::GetVolume(int iIndex) const {
  return iIndex >= 0 && iIndex < GetNbVolumes() ? m_Volumes[iIndex].get() : nullptr;
}

HRESULT VELPolyBody::GetBoundingBox(VELMathBox& oBox) const {
  // Gathered in a local box, so the caller's box is replaced and its earlier content does not
  // count.
  VELMathBox box;
  for (const std::unique_ptr<VELPolyFace>& face : m_Faces) {
    VELMathBox faceBox;
    face->GetSurface()->GetBoundingBox(faceBox);
    box.AddInside(faceBox);
  }
  for (const std::unique_ptr<VELPolyEdge>& edge : m_Edges) {
    for (const VELMathPoint& point : edge->GetCurve()->GetPoints()) box.AddInside(point);
  }
  // Vertices count on their own, so a point used by no edge or face still enlarges the box.
  for (const std::unique_ptr<VELPolyVertex>& vertex : m_Vertices) box.AddInside(vertex->GetPoint()->GetPosition());
  oBox = box;
  return S_OK;
}

namespace Poly {

HRESULT SetSolidType(VELPolyBody& ioBody) {
  ioBody.SetType(VELPolyBody::eSolid);
  return S_OK;
}

HRESULT SetSkinType(VELPolyBody& ioBody) {
  ioBody.SetType(VELPolyBody::eSkin);
  return S_OK;
}

}  // namespace Poly
