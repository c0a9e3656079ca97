#pragma once
/// The stock's layer samplers: the defaults of the layer-mesher slots, the triangle-interior
/// sampling they share, the input record of the extruded-polygon sampler and its exported
/// factory `CreateExtrudedPolygonSample`.
///
/// Extruded-polygon sampler (`CreateExtrudedPolygonSample(step, box, inputs, strategy)`): samples
///   a stack of extruded layer pieces directly from their 2D polygons. For each input, in input
///   order: the top caps at ZHigh (TopPolygon1, then TopPolygon2), the bottom cap at ZLow, then
///   the walls: the boundary of WallPolygon sampled by length (points every `step` along each
///   loop, the offset running on from one segment to the next), repeated at the heights ZLow,
///   ZLow + step, ... (each at most ZHigh) and ZHigh. Each part only when its flag is set and its
///   polygon is not null.
/// Caps by strategy: 1 hatching (lines parallel to x at y = k * step, k integer, the pieces
///   inside the polygon's fill boundary included, points every step along each piece and both
///   ends), 2 triangulation (the fill triangulated; each triangle's interior on a lattice of
///   pitch step aligned with its longest edge, and its edges every step), 3 grid (the boundary
///   by length, then the points (x0 + i step, y0 + j step) of the boundary's box inside or on
///   the fill); any other value: no cap. The fill is the union of the faces that are not holes.
/// Thinning: a voxel grid over `box` with voxels of side step / (2 sqrt 3) (diagonal step / 2)
///   keeps at most one sample per voxel: the first one in the order above (inputs in order,
///   parts in order), whatever the number of threads: `Sample` gives the same points, in the
///   same order, as a serial run. Points outside the box are counted in its border voxels. An
///   empty box thins on the same grid anchored at the origin, without bounds. The grid keeps
///   its voxels between `Sample` calls (a second call skips every voxel already filled).
/// Report lines: each `Sample` writes "*-*-*SKIPPEDPOINT_SIMUSAMPLING=" and the number of
///   samples thinned out; destroying the sampler writes "*-*-*TIME_SIMU3DMAP=" and the seconds
///   spent thinning.
/// Failures (`Sample` empty, the container slots null, one error line): a step that is not
///   finite and > 0 or too small for the coordinates (|coordinate| / step above 2^50), an
///   input height that is not finite, or more than kMaxExtrudedSampleCandidates candidate
///   points. A polygon operation that fails ends only the cap or boundary concerned, with its
///   plain "!!!" line.
/// Units/frame: mm, build-plate frame, z along the build axis.
/// Ownership: the polygons are borrowed and must outlive the sampler's `Sample` calls; the
///   inputs list is copied; the factory's result belongs to the caller.
/// Thread-safety: one sampler per thread; `Sample` runs in parallel over the inputs and, inside
///   each, over the wall heights; the polygons are only read.
/// Cost: one candidate per sample point before thinning, one hash insertion each.
#include <cstdint>
#include <memory>
#include <vector>

#include "VELTORExport.h"
#include "distance/VELTORSPowderBedLayerAbstractMesher.h"
#include "math/VELMathBox.h"
#include "math/VELMathPoint.h"

class VELPolyPolygon2D;

/// Candidate points (before thinning) beyond which an extruded-polygon sampling is refused.
constexpr std::uint64_t kMaxExtrudedSampleCandidates = std::uint64_t(1) << 27;

class VELTOR_EXPORT VELTORSPowderBedLayerAbstractMesherPriv : public VELTORSPowderBedLayerAbstractMesher {
public:
  struct Input {
    /// One extruded layer piece (the polygons are not owned).
    struct ExtrudedPolygon {
      const VELPolyPolygon2D* WallPolygon = nullptr;    ///< outline whose boundary is sampled for the walls
      const VELPolyPolygon2D* BottomPolygon = nullptr;  ///< cap sampled at ZLow
      const VELPolyPolygon2D* TopPolygon1 = nullptr;    ///< caps sampled at ZHigh; either may be null
      const VELPolyPolygon2D* TopPolygon2 = nullptr;
      double ZLow = 0.0;
      double ZHigh = 0.0;
      bool SampleBottom = false;
      bool SampleTop = false;
      bool SampleWall = false;
    };
  };

  /// How caps are sampled; any other value samples no cap.
  enum KingOfSamplingStrategy : int { Hatching = 1, Triangulation = 2, Grid = 3 };

  /// The shared output of one sampling run (defined with the sampler).
  struct InternalVecPoint3D;

  VELTORSPowderBedLayerAbstractMesherPriv(double iStep, const ZRange& iZRange)
      : VELTORSPowderBedLayerAbstractMesher(iStep, iZRange) {}

  /// Defaults: no sample, no container.
  std::vector<VELMathPoint> Sample() override { return {}; }
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> SampleForDistanceMapDouble() override { return nullptr; }
  rpl::SharedPtr<VELBRENDistanceMapPoints<float>> SampleForDistanceMapFloat() override { return nullptr; }

  /// Appends to ioPoints the interior samples of the triangle (P0, P1, P2): with A, B the ends of
  /// its longest edge (the first on ties), Q the third corner, e1 along AB, e2 in the plane
  /// towards Q, the points A + s e1 + t e2 for s, t positive multiples of the step strictly
  /// inside the triangle (left of Q's foot, then right of it), kept when their z is in the z
  /// range. Nothing for a step that is not finite and > 0, or a triangle of twice-area below
  /// step^2; a foot of Q off the edge (only by rounding) writes the plain " : bad lambda !!!"
  /// line and samples nothing.
  void SampleTriangleInteriorP(const VELMathPoint& iP0, const VELMathPoint& iP1, const VELMathPoint& iP2,
                               std::vector<VELMathPoint>& ioPoints) const;
};

/// A new extruded-polygon sampler (see the header comment), owned by the returned pointer.
VELTOR_EXPORT std::unique_ptr<VELTORSPowderBedLayerAbstractMesher> CreateExtrudedPolygonSample(
    double iStep, const VELMathBox& iBox,
    const std::vector<VELTORSPowderBedLayerAbstractMesherPriv::Input::ExtrudedPolygon>& iInputs,
    VELTORSPowderBedLayerAbstractMesherPriv::KingOfSamplingStrategy iStrategy);
