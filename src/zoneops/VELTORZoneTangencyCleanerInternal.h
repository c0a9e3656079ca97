#pragma once
/// The steps of the zone tangency cleaner (VELTORZoneTangencyCleaner), each usable alone.
///
/// Units: mm. Every step reads its inputs only, except those that say they change a mesh or a
/// body. Thread-safety: no shared state; one call per thread on its own outputs.
#include <vector>

#include "body/VELPolyBody.h"
#include "mesh/VELIPolyMesh.h"
#include "meshops/VELPolyBodyBVHTreeSet.h"
#include "meshops/VELPolyBodyOverlayOptions.h"
#include "meshops/VELPolyInterfClashContactOper.h"

namespace VELTORZoneTangencyCleanerInternal {

/// Answers the contact operator's accuracy query with the tangency tolerance, for every pair.
class TangentAccuracyChooser : public VELPolyInterfClashContactOper::AccuracyChooser {
public:
  explicit TangentAccuracyChooser(double iTolerance) : m_Tolerance(iTolerance) {}
  double ChooseAccuracy(int iFirstObjectId, int iSecondObjectId) const override { return m_Tolerance; }

private:
  double m_Tolerance;
};

/// The contact meshes of one interfering pair of objects: the top zone's side, then the bottom's.
struct ContactPair {
  rpl::SharedPtr<VELIPolyMesh> m_Top;
  rpl::SharedPtr<VELIPolyMesh> m_Bot;
};

/// The contact pairs of the two tree sets, in the contact list's order: empty when the zones do
/// not interfere at the model tolerance (a clash test that stops at the first interference), else
/// one pair per object pair within iTolerance of each other.
std::vector<ContactPair> FindTangentContacts(const VELPolyBodyBVHTreeSet& iTop, const VELPolyBodyBVHTreeSet& iBot,
                                             double iTolerance);

/// A new mesh of the triangles of iContact whose three corners and centroid all lie within
/// iTolerance of the top zone's tree (vertices numbered anew in order of first use).
rpl::SharedPtr<VELIPolyMesh> BuildContactOnTop(const VELIPolySurface& iContact, const VELPolyBodyBVHTree& iTopTree,
                                               double iTolerance);

/// Removes from ioContact (in place) every border vertex p whose closest point q on the top zone
/// has |p.z - q.z| above iTolerance and above the xy distance of p and q, with the triangles
/// that use it; vertices in increasing id. Returns the number of vertices removed.
int CleanContactMesh(VELIPolyMesh& ioContact, const VELPolyBodyBVHTree& iTopTree, double iTolerance);

/// One cutter body per face of the contact mesh's xy projection whose area is at least
/// iMinArea: a vertical band per loop of that face (loops with at least three vertices that have
/// a 3D point), from iHalfHeight below to iHalfHeight above each outline point's height.
std::vector<rpl::SharedPtr<VELPolyBody>> BuildContactCutters(const VELIPolySurface& iContact, double iHalfHeight,
                                                             double iMinArea);

/// Splits ioBody by the cutter; on success the split body replaces it, otherwise it is kept and
/// the splitter warning line is printed. Adds 1 to ioSplitCounter either way. Returns whether the
/// split succeeded.
bool SplitByCutter(const VELPolyBodyOverlayOptions& iOptions, int& ioSplitCounter, VELPolyBody& iCutter,
                   rpl::SharedPtr<VELPolyBody>& ioBody);

/// A new mesh holding the triangles of iMesh in a canonical order: each triangle rotated (its
/// orientation kept) to start at its smallest corner, the triangles sorted by their corners, the
/// vertices numbered in order of first use and shared by equal positions (-0.0 written as 0.0).
/// The splitter reports its pieces in an order that depends on where its cells were allocated;
/// this order depends on the geometry only, so equal pieces give the same bytes on any thread.
/// Face identifiers are not kept.
rpl::SharedPtr<VELIPolyMesh> BuildCanonicalMesh(const VELIPolySurface& iMesh);

}  // namespace VELTORZoneTangencyCleanerInternal
