#pragma once
/// Perforates support meshes with holes given as 2D polygons placed on planes: every face of a
/// perforation's polygon is extruded along its plane's normal into a closed prism (the tool), and
/// the tools that come near a support mesh are cut out of it with one skin-against-solid
/// subtraction. With SetBuildToolOnly(true), Run returns the input meshes followed by the tools.
///
/// Units/frame: the polygon is drawn in the plane's (first, second direction) frame, mm; the prism
///   runs from the plane (height 0) to height depth along the plane's normal.
/// Tolerances (constructor): the model tolerance of the body Boolean (borrowed; it must outlive
///   the operator). Every decision of the Boolean is exact.
/// Options: AddPerforation(polygon, plane, depth): a hole to cut; the polygon is borrowed and must
///   outlive Run. SetBuildToolOnly (default false).
/// Outputs (Run): one mesh per input mesh, in input order: the mesh minus the tools that touch its
///   box (a new mesh). A mesh that no tool touches is copied unchanged ("Too[0] dont touch bounding
///   box"); one whose subtraction fails too ("Too[0] generate faillure of boolean subscract!"),
///   so a failure never loses a support. With several perforations each cuts what the previous
///   one left. A face polygon whose prism cannot be built gives no tool (one warning line).
/// Log lines: each perforation of a mesh is timed by "[Perfo:" lines (Perforate, GlobaleSub,
///   AddBody, AddTool, Substract, GetDiff), and ends with the count of meshes no tool touched.
/// Ownership: the returned meshes hold their own references (inputs are referenced, not copied,
///   when returned as they are). Thread-safety: one operator, one thread.
/// Cost: one prism build per face of each polygon; one body Boolean per mesh and perforation.
#include <vector>

#include "VELTORExport.h"
#include "math/VELMathPlane.h"
#include "math/VELTolerance.h"
#include "mesh/VELIPolyMesh.h"
#include "polygon2d/VELPolyPolygon2D.h"

class VELPolyBody;

class VELTOR_EXPORT VELTORPerforateSupportOper {
public:
  struct Perforation_t {
    VELMathPlane _Plane;
    double _Depth = 0.0;
    const VELPolyPolygon2D* _Polygon2D = nullptr;
  };

  explicit VELTORPerforateSupportOper(const VELTolerance& iTolerance) : _VELTol(iTolerance) {}
  VELTORPerforateSupportOper(const VELTORPerforateSupportOper& iOther) = default;
  VELTORPerforateSupportOper(VELTORPerforateSupportOper&& ioOther) noexcept
      : _VELTol(ioOther._VELTol), _Perforations(std::move(ioOther._Perforations)), _BuildToolOnly(ioOther._BuildToolOnly) {
    ioOther._Perforations.clear();
  }
  VELTORPerforateSupportOper& operator=(const VELTORPerforateSupportOper&) = delete;
  ~VELTORPerforateSupportOper() = default;

  void AddPerforation(const VELPolyPolygon2D& iPolygon, VELMathPlane iPlane, double iDepth);
  void SetBuildToolOnly(bool iBuildToolOnly) { _BuildToolOnly = iBuildToolOnly; }

  std::vector<rpl::SharedPtr<VELIPolyMesh>> Run(const std::vector<rpl::SharedPtr<VELIPolyMesh>>& iMeshes);
  std::vector<rpl::SharedPtr<VELIPolyMesh>> Run(const rpl::SharedPtr<VELIPolyMesh>& iMesh);

  /// The closed prism of one face polygon (its outer loop and holes) from height 0 to iDepth, in
  /// the polygon's frame; null when it cannot be built.
  static rpl::SharedPtr<VELIPolyMesh> BuildPrism(const VELPolyPolygon2D& iFacePolygon, double iDepth);

protected:
  /// The record's tools in 3D: one prism per face of its polygon, carried onto its plane.
  std::vector<rpl::SharedPtr<VELIPolyMesh>> BuildTools(const Perforation_t& iPerforation) const;
  /// iMesh minus the tools whose box meets its box, as a body (iMesh as a skin body when nothing
  /// is cut).
  static rpl::SharedPtr<VELPolyBody> ApplySubstractOperation(const VELTolerance& iTolerance, VELIPolyMesh& iMesh,
                                                             const std::vector<rpl::SharedPtr<VELIPolyMesh>>& iTools);

private:
  const VELTolerance& _VELTol;
  std::vector<Perforation_t> _Perforations;
  bool _BuildToolOnly = false;
};
