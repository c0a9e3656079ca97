#pragma once
/// Closes the thick wall of one support face into a solid: the wall strips between each top loop
/// and the bottom loop of the same index, combined with the top and bottom surfaces (the inner
/// sides of the combine: what lies between them), then typed solid and given its volumes.
///
/// Units/frame: those of the loops and meshes, mm, build frame.
/// Tolerances: the Boolean options of the wire supports, built from the configuration and the
///   tolerance given to the constructor (null tolerance: the default one).
/// Options: SetSurfaces(top, bottom) — either may be null: a missing surface is left out of the
///   combine (the bottom one, when set, is turned over so that it faces down).
/// Preconditions of Run: as many top loops as bottom loops, and loops of equal size pairwise
///   (loop i of the top faces loop i of the bottom, point k facing point k). Otherwise, and when
///   the wall strips cannot be built, Run returns (null, null) with one error line.
/// Outputs of Run: (walls, solid). walls: a new body of the wall strips (one band per loop pair).
///   solid: the combine's result marked solid, with volumes when the volumes convertor accepts
///   it; null when the combine gives nothing or keeps nothing (the loops and the surfaces enclose
///   no region, for instance without surfaces).
/// Ownership: the builder holds one reference on each surface and on the configuration; copies
///   share them. The results belong to the caller.
/// Thread-safety: one builder per thread; distinct builders may share const surfaces.
/// Cost: the volume support's bands (linear in the points) plus one combine.
#include <utility>
#include <vector>

#include "VELTORExport.h"
#include "body/VELPolyBody.h"
#include "math/VELMathPoint.h"
#include "math/VELTolerance.h"
#include "mesh/VELIPolyMesh.h"
#include "stream/VELSoftwareConfiguration.h"

namespace VELTORWireSupportCommon {

class VELTOR_EXPORT VELTORBuildThickTube {
public:
  using Loops = std::vector<std::vector<VELMathPoint>>;
  using Result = std::pair<rpl::SharedPtr<VELPolyBody>, rpl::SharedPtr<VELPolyBody>>;

  /// iConfig may be null; iTolerance is borrowed (may be null: the default tolerance).
  VELTORBuildThickTube(VELSoftwareConfiguration* iConfig, const VELTolerance* iTolerance);
  VELTORBuildThickTube(const VELTORBuildThickTube&) = default;
  VELTORBuildThickTube& operator=(const VELTORBuildThickTube&) = default;
  VELTORBuildThickTube(VELTORBuildThickTube&&) noexcept = default;
  /// Exchanges the surfaces and the configuration with the source; copies the tolerance pointer.
  VELTORBuildThickTube& operator=(VELTORBuildThickTube&& ioOther) noexcept;
  ~VELTORBuildThickTube();

  /// Takes a reference on each given mesh (null clears), releasing the one it replaces.
  void SetSurfaces(const rpl::SharedPtr<VELIPolyMesh>& iTop, const rpl::SharedPtr<VELIPolyMesh>& iBottom);

  /// See the header comment. Never throws.
  Result Run(const Loops& iTopLoops, const Loops& iBottomLoops);

private:
  rpl::SharedPtr<VELIPolyMesh> _TopSurface;
  rpl::SharedPtr<VELIPolyMesh> _BotSurface;
  rpl::SharedPtr<VELSoftwareConfiguration> _SoftwareConfig;
  const VELTolerance* _VELTolerance = nullptr;
};

}  // namespace VELTORWireSupportCommon
