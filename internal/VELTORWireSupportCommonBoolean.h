#pragma once
/// Boolean helpers of the wire supports: the 2D Boolean of two polygons into a
/// new polygon, and the body Boolean, combine and multiple union that every
/// body Boolean of the wire supports goes through. They hold no state between
/// calls.
///
/// Failures of body operations show as a null body, never as a code: the
/// callers decide what a null result means. Every timed step prints a
/// "[LOGTIME:" line; the debug dumps write only when the wire-support dump
/// switch is set.
///
/// Thread-safety: every helper may run on several threads at once on distinct
/// or const operands; the options objects are only read.
#include <map>
#include <vector>

#include "body/VELPolyBody.h"
#include "boolean2d/VELPolyBooleanOper2D.h"
#include "math/VELTolerance.h"
#include "meshops/VELPolyBodyBoolean.h"
#include "meshops/VELPolyBodyOverlayOptions.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonObserver2D.h"
#include "stream/VELSoftwareConfiguration.h"
#include "system/VELKIBErrorTypes.h"

class VELPolySpatialPartition2D;

namespace VELTORWireSupportCommon::Boolean2D {

/// Map from a vertex of the operator (the result) to the operand vertex it was
/// fed from.
using VertexMap = std::map<VELPolyVertex2D*, VELPolyVertex2D*>;

/// The 2D Boolean iOper of iPolyA (operand 0) and iPolyB (operand 1) into a new
/// polygon. With the Bentley-Ottmann switch on in iOptions, the sweep box is
/// the union of both operands' boxes grown by 0.1 on every side; otherwise
/// iPartition (may be null) is the spatial partition. iMapA / iMapB (may be
/// null, may be the same map) receive operator vertex -> operand vertex;
/// iObserver (may be null) is registered on the result polygon for the run;
/// iFlag is the operator's merge-overlapping-faces flag. Returns 0 with oResult
/// a new polygon owned by the caller; 1 (silent) when an operand is null; 37
/// when feeding an operand or the run fails (one error line). oResult is null
/// on failure.
VELKIBErrorTypes ComputeBooleanOperation(VELPolyPolygonOverlayOptions2D iOptions,
                                         VELPolyBooleanOper2DBase::BooleanOperation iOper, VELPolyPolygon2D* iPolyA,
                                         VELPolyPolygon2D* iPolyB, VELPolySpatialPartition2D* iPartition,
                                         VELPolyPolygon2D*& oResult, VertexMap* iMapA, VertexMap* iMapB,
                                         VELPolyPolygonObserver2D* iObserver, bool iFlag);

}  // namespace VELTORWireSupportCommon::Boolean2D

namespace Boolean {

/// Option bits of the wire supports' body Booleans (their meaning is the
/// Boolean operator's, except kMultipleResultsBit, which `allowMulti`
/// controls).
constexpr unsigned kOptionBitSet1 = 0x1;
constexpr unsigned kOptionBitCleared = 0x8;
constexpr unsigned kMultipleResultsBit = 0x100;
constexpr unsigned kOptionBitSet2 = 0x200;
constexpr unsigned kOptionBitSet3 = 0x80000;

/// The body Boolean options of the wire supports: model tolerance iTolerance
/// (null: the default tolerance), bits 0x1, 0x200, 0x80000 set, 0x8 clear,
/// 0x100 set only when allowMulti is false; the software configuration iConfig
/// (may be null).
VELPolyBodyBooleanOptions DefaultOptions(VELSoftwareConfiguration* iConfig, const VELTolerance* iTolerance,
                                         bool allowMulti);

/// The body Boolean iOper (VELPolyBoolean values: 1 union, 2 intersection, 3
/// subtraction) of iA and iB. When the Boolean gives nothing and iB holds two
/// volumes or more, it is tried again by dividing iB into min(n, 4) groups of
/// volumes (volume i, 1-based, into group i mod K, groups tried 0, 1, ..., K -
/// 1): for union and subtraction each group's result is the first operand of
/// the next group's Boolean; for intersection the results of the groups (each
/// against iA) are united. A group step that gives nothing fails the retry, and
/// the result from before the retry (a body that came back with a non-zero run
/// code) is returned when there was one. Returns null when nothing came of it.
/// Never throws.
rpl::SharedPtr<VELPolyBody> DoBoolean(int iOper, VELPolyBody& iA, VELPolyBody& iB,
                                      const VELPolyBodyBooleanOptions& iOptions,
                                      VELPolyBodyNaryObserver* iObs = nullptr);

/// The body combine (VELPolyBodyCombine) of iA and iB with the given sides
/// value; iOptions may be null (default options). Null unless the combine ran
/// with result 0 and gave a body.
rpl::SharedPtr<VELPolyBody> DoCombine(int sides, VELPolyBody& iA, VELPolyBody& iB,
                                      const VELPolyBodyOverlayOptions* iOptions,
                                      VELPolyBodyNaryObserver* iObs = nullptr);

/// The union of the bodies, by passes of pairwise unions run in parallel (null
/// entries skipped; an odd last body carried to the next pass). A pair whose
/// union fails keeps both its bodies: they are carried to the next pass and,
/// when they are the last two left, joined as two volumes of one body, with a
/// warning line. A single input is returned unchanged (even null); null when
/// the list is empty or every entry is null. The result does not depend on the
/// thread count.
rpl::SharedPtr<VELPolyBody> DoUnionsMulti(std::vector<rpl::SharedPtr<VELPolyBody>> iBodies,
                                          const VELPolyBodyBooleanOptions& iOptions);

/// A new solid body with volumes holding the faces of iA then those of iB, each
/// operand's faces as its own volumes (a body without volumes gives one volume
/// of all its faces). Used to keep two bodies whose union failed.
rpl::SharedPtr<VELPolyBody> JoinAsVolumes(const VELPolyBody& iA, const VELPolyBody& iB);

}  // namespace Boolean
