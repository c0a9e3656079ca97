#pragma once
/// 2D polygon tools of the support-zone computation: Booleans and overlays with their partition
/// sizes, the 2D polygon of a mesh's border loops, the intersection polygon, loop and face
/// assembly, the inner point of a face, the faces of an overlay inside a box, the choice of the
/// best component of a mesh, and small conversions.
///
/// Units/frame: the meshes' xy plane; lengths and areas in the meshes' unit.
/// Exact arithmetic: every tool that builds one uses mode `eDouble`; the inner point uses the
/// process-wide point-in-polygon operator (VELTORProcessStatics).
/// Partitions: 100 cells when every polygon involved has a size (`GetSize`, its vertex count) of
/// at most 1000, otherwise 1000 cells; tolerance 0.
/// Failures: a failing platform call gives one error line "[FAILUREOF:<call>]" and the tool
/// returns 37 (null for the tools that build a polygon).
/// Thread-safety: no state; the tools may run on many threads at once on polygons and meshes
/// that nobody edits (their outputs excepted).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "body/VELPolyBody.h"
#include "exact/VELPolyExactArithmetic.h"
#include "math/VELMathBox.h"
#include "math/VELMathPoint2D.h"
#include "mesh/VELIPolyMesh.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "system/VELKIBErrorTypes.h"

namespace VELTORComputeSupportZoneImplQINTool {

/// Partition size of the tools for polygons of these sizes.
unsigned int GetPartitionSize(int iLargestPolygonSize);

/// Runs the Boolean operation iOperation (0 overlay, 2 parts of iA inside iB, 3 union, 4
/// intersection, 5 iA minus iB) into oResult, which must be an empty polygon other than iA and
/// iB. When iB is iA, one operand only is fed (the union of a polygon with itself merges its
/// overlapping faces). iMergeOverlappingFaces is handed to the operator. 0, or 37 with one error
/// line.
VELKIBErrorTypes ApplyBooleanOperation(int iOperation, const VELPolyPolygon2D& iA, const VELPolyPolygon2D& iB,
                                       VELPolyPolygon2D& oResult, bool iMergeOverlappingFaces,
                                       VELPolyExactArithmetic::Mode iMode);

/// Replaces ioInput by its overlay (crossings become vertices, faces rebuilt). 0, or 37 with one
/// error line and ioInput unchanged.
VELKIBErrorTypes ApplyVELPolyPolygonOverlay2D(VELPolyPolygon2D& ioInput);

/// Adds the xy projections of the mesh's border loops to ioPolygon: counter-clockwise loops
/// first, then, when iIncludeClockwiseLoops, the others, each in the extractor's order (with
/// iReverse each loop's points are reversed before their turn is decided). With iMakeFace the
/// first loop added makes a new face (not a hole) and every later loop joins it. oNbLoops: the
/// number of loops added. 0, or 37 (loops added before the failure stay).
VELKIBErrorTypes BuildPolygon2DWithMeshLoops(const VELIPolySurface& iMesh, bool iIncludeClockwiseLoops,
                                             VELPolyPolygon2D& ioPolygon, std::int64_t& oNbLoops, bool iReverse,
                                             bool iMakeFace);

/// A new polygon: the region of polyg2DFromMesh inside polygFaces (operation 2), or null with
/// the error line "VELPolyBooleanOper2D.Run failed !!!".
std::unique_ptr<VELPolyPolygon2D> BuildintersectionPolygon(const VELPolyPolygon2D& polyg2DFromMesh,
                                                           const VELPolyPolygon2D& polygFaces,
                                                           bool iMergeOverlappingFaces);

/// Adds a loop through the vertices (of ioPolyg): a new face (not a hole) that becomes
/// ioCurrentFace when it is null, else an inner loop of ioCurrentFace. 0, or 37.
VELKIBErrorTypes LoopAdder(const std::vector<VELPolyVertex2D*>& iLoopVertices, VELPolyPolygon2D& ioPolyg,
                           VELPolyFace2D*& ioCurrentFace);

/// Source vertex to target vertex, shared by the FaceAdder calls copying faces into one polygon.
using FaceAdderVertexMap = std::unordered_map<const VELPolyVertex2D*, VELPolyVertex2D*>;

/// Copies iFace (of another polygon) into ioTarget as one face, reusing the vertices ioMap
/// already holds and entering the new ones. A failed position read ("GetVertexPosition failed")
/// or vertex addition ("AddVertex failed") stops the copy there with one error line.
void FaceAdder(const VELPolyFace2D& iFace, VELPolyPolygon2D& ioTarget, FaceAdderVertexMap& ioMap);

/// A new polygon holding a copy of each face in order; faces sharing vertices share them in the
/// copy. Never null.
std::unique_ptr<VELPolyPolygon2D> BuildPolygonFromFaces(const std::vector<VELPolyFace2D*>& iFaces);

/// A point strictly inside the face: the centroid of a triangle, the box centre and quarter
/// points, points between border points in x order, midpoints of consecutive sorted border
/// points; when none is inside, the lexicographically smallest border point, found only when
/// the face's area exceeds 1e-6 (with an information line).
std::pair<bool, VELMathPoint2D> InnerPointOfFace(const VELPolyPolygon2D& iPolygon, const VELPolyFace2D& iFace);

/// The faces of the polygon (all faces, in order) with at least one loop vertex inside the xy
/// of the box (borders included).
std::deque<VELPolyFace2D*> CellsInBox(const VELMathBox& iBox, const VELPolyPolygon2D& iPolygon);

/// The best connected component of the mesh (see ChooseBestAreaOfMeshes); the mesh itself when
/// it has no component or none qualifies. Never null for a mesh that is not null.
rpl::SharedPtr<VELIPolyMesh> ChooseBestArea(const rpl::SharedPtr<VELIPolyMesh>& iMesh, double iAref,
                                            const double* iZLimit);

/// The highest component whose area is acceptable against iAref: a component of area at most
/// 0.75 iAref chosen first gives way to the next one of area at least 0.75 iAref. Among two or
/// more, a component whose low z is above *iZLimit is never taken. One component: itself; none
/// or none acceptable: null. Prints its choice as a plain block.
rpl::SharedPtr<VELIPolyMesh> ChooseBestAreaOfMeshes(const std::vector<rpl::SharedPtr<VELIPolyMesh>>& iComponents,
                                                    double iAref, const double* iZLimit);

/// True, with one information line, when the polygon's area is at most iThreshold (false for a
/// NaN area).
bool IsZonePairTooSmall(const VELPolyPolygon2D& iPolygon, double iThreshold);

/// (low z, high z) of the mesh's box; (0, 0) for an empty mesh.
std::pair<double, double> GetZRange(const VELIPolySurface& iMesh);

/// A new skin body with one face on the mesh (the face references the mesh).
rpl::SharedPtr<VELPolyBody> MakeBodyFromMesh(VELIPolyMesh& iMesh);

/// A new double-precision mesh of the body's faces (coincident vertices merged); null when the
/// conversion fails.
rpl::SharedPtr<VELIPolyMesh> MakeMeshFromBody(const VELPolyBody& iBody);

/// The pointer as a standard output stream prints it (for dump names).
std::string AddressText(const void* iPointer);

}  // namespace VELTORComputeSupportZoneImplQINTool
