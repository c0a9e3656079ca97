#pragma once
/// Extends a surface mesh beyond its border: along every border loop, a flat ribbon of a given
/// width keeping the heights of the border (outward when the loop turns counter-clockwise in xy,
/// inward otherwise), returned one mesh per loop, or stitched with the surface into one mesh.
/// `KeepOnlyRequired` cuts a surface down to the band around a 3D curve, seen from above.
///
/// Units/frame: model units (mm), build frame; ribbons and bands are laid out in xy.
/// Tolerances: stitching welds vertices within kStitchTolerance.
/// Options (SetConfig): _ReverseLoops (default false) reverses every border loop before its ribbon
///   is built and turns the surface over before stitching; _Stitch (default false) joins the
///   surface and its ribbons into one mesh; _RubbanWidth (default 5.0) is every ribbon's width.
/// Outputs of Run: one new ribbon mesh per border loop, in the extractor's loop order (none for a
///   closed surface); with _Stitch, the one stitched mesh, or an empty list when the stitching
///   gives nothing, so that the caller keeps its own surface.
/// Outputs of KeepOnlyRequired: the surface cut to the band of half-width iDistance around the
///   curve (closed when its ends are closer than 0.1); the surface itself when the cut gives no
///   mesh.
/// Ownership: results are new meshes owned by the caller (KeepOnlyRequired may return the surface
///   itself, with one more reference). Thread-safety: one operator per thread; the surface is only
///   read. Cost: one ribbon (offsets and a 2D Boolean) per border loop, one join when stitching.
#include <vector>

#include "VELTORExport.h"
#include "body/VELPolyBody.h"
#include "math/VELMathPoint.h"
#include "mesh/VELIPolyMesh.h"

class VELTOR_EXPORT VELTORFlatExtrapolatorOper {
public:
  struct Config {
    bool _ReverseLoops = false;
    bool _Stitch = false;
    double _RubbanWidth = 5.0;
  };

  static constexpr double kStitchTolerance = 0.001;

  void SetConfig(const Config& iConfig) { _Config = iConfig; }
  const Config& GetConfig() const { return _Config; }

  /// See the header comment. Never throws.
  std::vector<rpl::SharedPtr<VELIPolyMesh>> Run(VELIPolyMesh& iSurface);

  /// See the header comment. iReverse keeps the part outside the band instead. Never throws.
  static rpl::SharedPtr<VELIPolyMesh> KeepOnlyRequired(VELIPolyMesh& iSurface, std::vector<VELMathPoint> iCurve,
                                                       double iDistance, bool iReverse);

protected:
  /// The surface (turned over with _ReverseLoops) and the ribbons welded into one new mesh; null
  /// when the join gives nothing.
  rpl::SharedPtr<VELIPolyMesh> StitchTogether(VELIPolyMesh& iSurface, std::vector<rpl::SharedPtr<VELIPolyMesh>> iRubbans);
  /// The body's faces in one new mesh (double precision, normals and texture coordinates).
  rpl::SharedPtr<VELIPolyMesh> ToMesh(const VELPolyBody* iBody);

private:
  Config _Config;
};
