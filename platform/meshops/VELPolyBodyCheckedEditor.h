#pragma once
/// An editor that works on its own copy of a mesh, so that a failed clean-up never leaves a
/// half-edited input.
///
/// The constructor copies the mesh (geometry and triangle face identifiers) into a working mesh
/// (VELPolyMeshImpl, double precision). Edits change only the working mesh; `GetResult` hands
/// out a new body on a copy of it.
/// `RemoveDuplicateMicroTopology()`: joins the working mesh's vertices closer than the model
///   tolerance's length (vel::meshops::WeldPoints: transitive, each cluster at the position of
///   its smallest vertex id), then drops the triangles left with a repeated vertex, the
///   triangles with the same three vertices as an earlier one (ascending id, the first is
///   kept), and the vertices no triangle uses. Surviving triangles keep their order and
///   orientation; ids are renumbered from 1.
/// Tolerances: the model tolerance's length L (0.001 mm by default) bounds the joins, in mm.
/// Options: the mode is recorded for the callers (`GetMode`); every mode edits the private copy.
/// Results: S_OK; E_FAIL (one error line) when the copy could not be made, on the failure seams
///   "VELPolyBodyCheckedEditor::VELPolyBodyCheckedEditor" (at construction: every later call
///   then fails too) and "VELPolyBodyCheckedEditor::RemoveDuplicateMicroTopology", or when the
///   weld refuses the coordinates; the working mesh is then left as it was before the call.
/// Outputs: `GetWorkingMesh` (borrowed, null when the copy failed); `GetResult(1)` a new body
///   (the caller's reference) with one face on a new copy of the working mesh, or null when the
///   copy failed. Any flag value gives the same.
/// Ownership: the input mesh is read in the constructor only and never kept.
/// Thread-safety: one editor, one thread; the input may be read by other threads meanwhile.
/// Cost: O(n) expected for n vertices and triangles, plus the sort of the triangles' vertex sets.
#include "body/VELPolyBody.h"
#include "math/VELTolerance.h"
#include "mesh/VELPolyMeshImpl.h"
#include "system/VELKIBErrorTypes.h"

class VELPolyBodyCheckedEditor {
public:
  VELPolyBodyCheckedEditor(const VELIPolySurface& iMesh, const VELTolerance& iTolerance, int iMode);
  VELPolyBodyCheckedEditor(const VELPolyBodyCheckedEditor&) = delete;
  VELPolyBodyCheckedEditor& operator=(const VELPolyBodyCheckedEditor&) = delete;

  HRESULT RemoveDuplicateMicroTopology();

  VELPolyMeshImpl* GetWorkingMesh() const { return m_Working.Get(); }
  const VELTolerance& GetTolerance() const { return *m_Tolerance; }
  int GetMode() const { return m_Mode; }
  rpl::SharedPtr<VELPolyBody> GetResult(int iFlag) const;

  /// Replaces the working mesh (used by the editing operators that rebuild it).
  void SetWorkingMesh(rpl::SharedPtr<VELPolyMeshImpl> iMesh) { m_Working = std::move(iMesh); }

private:
  HRESULT Clean();

  const VELTolerance* m_Tolerance;
  int m_Mode;
  rpl::SharedPtr<VELPolyMeshImpl> m_Working;
};

/// A new one-face body on a new copy of iMesh (double precision), or null when the copy failed.
rpl::SharedPtr<VELPolyBody> VELPolyBuildBodyOnMeshCopy(const VELIPolySurface& iMesh);
