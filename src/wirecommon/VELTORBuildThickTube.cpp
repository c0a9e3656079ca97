#include "VELTORBuildThickTube.h"

#include <exception>

#include "VELTORVolumeSupport.h"
#include "VELTORWireSupportCommonBoolean.h"
#include "VELTORWireSupportSolidClosing.h"
#include "stream/VELLogLines.h"

namespace VELTORWireSupportCommon {

VELTORBuildThickTube::VELTORBuildThickTube(VELSoftwareConfiguration* iConfig, const VELTolerance* iTolerance)
    : _SoftwareConfig(iConfig), _VELTolerance(iTolerance) {}

VELTORBuildThickTube& VELTORBuildThickTube::operator=(VELTORBuildThickTube&& ioOther) noexcept {
  std::swap(_TopSurface, ioOther._TopSurface);
  std::swap(_BotSurface, ioOther._BotSurface);
  std::swap(_SoftwareConfig, ioOther._SoftwareConfig);
  _VELTolerance = ioOther._VELTolerance;
  return *this;
}

VELTORBuildThickTube::~VELTORBuildThickTube() {
  // Released in the order configuration, bottom surface, top surface.
  _SoftwareConfig = nullptr;
  _BotSurface = nullptr;
  _TopSurface = nullptr;
}

void VELTORBuildThickTube::SetSurfaces(const rpl::SharedPtr<VELIPolyMesh>& iTop,
                                       const rpl::SharedPtr<VELIPolyMesh>& iBottom) {
  if (_TopSurface != iTop) _TopSurface = iTop;
  if (_BotSurface != iBottom) _BotSurface = iBottom;
}

VELTORBuildThickTube::Result VELTORBuildThickTube::Run(const Loops& iTopLoops, const Loops& iBottomLoops) {
  try {
    // Loop i of the top faces loop i of the bottom: a count that differs has no pairing.
    if (iTopLoops.size() != iBottomLoops.size()) {
      VEL_LOG_ERROR("the thick tube needs as many top loops as bottom loops (" << iTopLoops.size() << " top, "
                                                                                << iBottomLoops.size() << " bottom)");
      return {};
    }
    VELTORVolumeSupport volumeSupport;
    for (size_t i = 0; i < iTopLoops.size(); ++i) {
      // A refused border would leave a hole in the walls, and the tube would silently lose it.
      if (volumeSupport.AddWallBorder(iTopLoops[i], iBottomLoops[i]) < 0) {
        VEL_LOG_ERROR("the thick tube's loop pair " << i << " has " << iTopLoops[i].size() << " top points and "
                                                    << iBottomLoops[i].size() << " bottom points");
        return {};
      }
    }
    rpl::SharedPtr<VELPolyBody> walls = rpl::SharedPtr<VELPolyBody>::Attach(volumeSupport.RunOperator());
    if (!walls) {
      VEL_LOG_ERROR("the thick tube's wall strips could not be built (" << iTopLoops.size() << " loop pairs)");
      return {};
    }

    rpl::SharedPtr<VELPolyBody> surfaces = SolidClosing::BuildCapsBody(_TopSurface.Get(), _BotSurface.Get());
    const VELPolyBodyBooleanOptions options = Boolean::DefaultOptions(_SoftwareConfig.Get(), _VELTolerance, true);
    rpl::SharedPtr<VELPolyBody> combined = Boolean::DoCombine(4, *walls, *surfaces, &options, nullptr);
    // A combine that keeps nothing gives an empty body, which would stand for the face as if it
    // were its solid: no solid instead.
    if (combined && combined->GetNbFaces() == 0) return {walls, nullptr};
    // A combined body the convertor refuses is still returned, typed solid.
    rpl::SharedPtr<VELPolyBody> withVolumes = SolidClosing::ConvertToSolidWithVolumes(combined);
    return {walls, withVolumes ? withVolumes : combined};
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("the thick tube failed: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR("the thick tube failed: unknown exception");
  }
  return {};
}

}  // namespace VELTORWireSupportCommon
