#pragma once
/// Contact detection between two sets of body trees: for every pair of objects (one from each
/// set) that come within the accuracy of each other, the contact meshes on both sides. Runs the
/// clash test of VELPolyInterfClashOper as well (its list is filled the same way).
///
/// Units/frame: those of the trees, mm; the contact meshes are in that frame too.
/// Accuracy: for each object pair the AccuracyChooser given (SetAccuracyChooser) answers the
///   distance within which triangles are in contact (mm, finite, >= 0; another answer fails the
///   run with E_INVALIDARG and one line); without a chooser, the tolerance's length.
/// Contact: a triangle of one object is in contact with a triangle of the other when they lie
///   within the accuracy of each other (exact decision, as for the clash) and, with refined
///   contact areas (SetRefineContactAreas, default true), when they lie against each other:
///   every corner of one of them lies within the accuracy of the other's plane (exact sign of a
///   polynomial in the coordinates, interval filter then rational arithmetic). Refinement thus
///   drops the triangles that meet the other object only along an edge or at a corner (the
///   sides of a block under the rim of a plate lying on it). Degenerate triangles have no plane
///   and never lie against another.
/// Contact meshes (SetComputeContactMeshes, default true): the first object's contact mesh is a
///   new mesh of its triangles in contact with the second object (corners placed in the trees'
///   frame, vertices shared as in the body's face meshes), in ascending (face, triangle id)
///   order; the second object's likewise. Without contact meshes, the entries carry null meshes.
/// Outputs (GetContacts): valid after Run returned S_OK: one entry per object pair with at least
///   one contact, in the order of the clash list; empty (never null) when nothing is in contact
///   and after a failed Run. The stop options of the clash test apply to the clash list only.
/// Failure seam: "VELPolyInterfClashContactOper::Run" (E_FAIL, one error line, empty outputs).
/// Ownership: the chooser and the tree sets are borrowed; each entry holds a reference on its
///   meshes (callers take their own with rpl::SharedPtr).
/// Thread-safety, cost: as VELPolyInterfClashOper, plus O(m) for m triangles in contact.
#include "meshops/VELPolyInterfClashOper.h"
#include "mesh/VELIPolyMesh.h"

class VELPolyInterfContact {
public:
  int GetFirstObjectId() const { return m_FirstObjectId; }
  int GetSecondObjectId() const { return m_SecondObjectId; }
  /// The contact meshes on the first and the second object's side (borrowed; null without
  /// contact meshes).
  VELIPolyMesh* GetFirstObjectContact() const { return m_FirstContact.Get(); }
  VELIPolyMesh* GetSecondObjectContact() const { return m_SecondContact.Get(); }

  int m_FirstObjectId = 0;
  int m_SecondObjectId = 0;
  rpl::SharedPtr<VELIPolyMesh> m_FirstContact;
  rpl::SharedPtr<VELIPolyMesh> m_SecondContact;
};

class VELPolyInterfContactList {
public:
  int Size() const { return static_cast<int>(m_Contacts.size()); }
  const VELPolyInterfContact& Get(int iIndex) const { return m_Contacts[iIndex]; }
  std::vector<VELPolyInterfContact> m_Contacts;
};

class VELPolyInterfClashContactOper : public VELPolyInterfClashOper {
public:
  /// Chooses the contact accuracy of a pair of objects.
  class AccuracyChooser {
  public:
    virtual ~AccuracyChooser() = default;
    /// The accuracy (mm) for the objects of these ids.
    virtual double ChooseAccuracy(int iFirstObjectId, int iSecondObjectId) const = 0;
  };

  explicit VELPolyInterfClashContactOper(const VELTolerance& iTolerance) : VELPolyInterfClashOper(iTolerance) {}

  void SetComputeContactMeshes(bool iOn) { m_ComputeContactMeshes = iOn; }
  void SetRefineContactAreas(bool iOn) { m_RefineContactAreas = iOn; }
  /// The chooser (borrowed; null: the tolerance's length).
  void SetAccuracyChooser(const AccuracyChooser* iChooser) { m_Chooser = iChooser; }

  HRESULT Run() override;
  const VELPolyInterfContactList* GetContacts() const { return &m_Contacts; }

private:
  HRESULT FindContacts();

  bool m_ComputeContactMeshes = true;
  bool m_RefineContactAreas = true;
  const AccuracyChooser* m_Chooser = nullptr;
  VELPolyInterfContactList m_Contacts;
};
