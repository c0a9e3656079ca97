// The shared 2D data of a support-zone run that does not depend on polygons: the zone
// projections (each zone's mesh and its vertical projector) and the raster of the tray, which
// registers every zone in the pixels its bounding rectangle touches.
#include <cmath>

#include "VELTORComputeSupportZoneImplQIN.h"
#include "math/VELMathBox.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "stream/VELLogLines.h"

namespace {

// Margin by which the raster widens each pixel when a rectangle is tested against it.
constexpr double kRasterMargin = 0.0001;
// Projection axis (z) and mesh-overlap mode (sheets above one another) of the zone projectors.
constexpr int kProjectionAxis = 2;
constexpr int kProjectionOverlap = 1;

constexpr const char* kSource = "VELTORComputeSupportZoneImplQIN";

}  // namespace

bool VELTORComputeSupportZoneImplQIN::FaceIndexOrder::operator()(const VELPolyFace2D* iA,
                                                                 const VELPolyFace2D* iB) const {
  return iA->GetIndex() < iB->GetIndex();
}

void VELTORComputeSupportZoneImplQIN::EnterZone(const VELTORSupportZone& iZone) {
  const std::int32_t uniqueId = iZone.GetZoneId().m_UniqueId;
  if (m_ZonesById.emplace(uniqueId, iZone).second && iZone.GetPolyMesh())
    m_InputMeshes.insert(iZone.GetPolyMesh());
}

void VELTORComputeSupportZoneImplQIN::ClearRunState() {
  // The zones own their meshes: clearing the map releases those a run made.
  m_ZonesById.clear();
  m_InputMeshes.clear();
  m_ZoneProjections.clear();
  m_Raster = VELKIBRaster();
  m_TrayBox2D = VELMathBox2D();
  m_BottomsOverlaidPolygon2D->Clear();
}

void VELTORComputeSupportZoneImplQIN::InitZoneProjections() {
  for (const auto& [uniqueId, zone] : m_ZonesById) {
    ZoneProjection_t& entry = m_ZoneProjections[zone.GetZoneId()];
    entry.m_Mesh = zone.GetPolyMesh();
    entry.m_Projection.reset();
  }
}

void VELTORComputeSupportZoneImplQIN::CreateMissingProjections() {
  for (auto& [zoneId, entry] : m_ZoneProjections) {
    if (entry.m_Projection || !entry.m_Mesh) continue;
    // A refused mesh (non-finite positions) gives no projector: the zone then has no hit.
    entry.m_Projection = VELBRENCreatePointsProjectionAlongCanonicalDirOpe(entry.m_Mesh, kProjectionAxis,
                                                                           kProjectionOverlap);
  }
}

VELKIBErrorTypes VELTORComputeSupportZoneImplQIN::RasterizeZonesOnTray(ZidsByPixel_t& oZidsByPixel) {
  const char* function = "VELTORComputeSupportZoneImplQIN::RasterizeZonesOnTray";
  const std::size_t nbZones = m_ZoneProjections.size();
  const double width = m_TrayBox2D.GetHigh().x - m_TrayBox2D.GetLow().x;
  const double height = m_TrayBox2D.GetHigh().y - m_TrayBox2D.GetLow().y;
  // Without a zone or with an empty or flat tray there is nothing to register: the pixel sizes
  // would be 0 or NaN. The raster stays empty, so every pixel query answers -1.
  if (nbZones == 0 || m_TrayBox2D.IsEmpty() || !(width > 0.0) || !(height > 0.0) || !std::isfinite(width) ||
      !std::isfinite(height)) {
    m_Raster = VELKIBRaster();
    VEL_LOG_INFO("RasterizeZonesOnTray : no zone or an empty tray, no raster (" << nbZones << " zones)");
    return eKIBNoError;
  }
  const int cellsPerSide = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(nbZones))));
  const double dx = width / cellsPerSide;
  const double dy = height / cellsPerSide;
  const int nx = static_cast<int>(std::ceil(width / dx));
  const int ny = static_cast<int>(std::ceil(height / dy));
  if (m_Raster.Init(m_TrayBox2D.GetLow().x, m_TrayBox2D.GetLow().y, dx, dy, nx, ny, kRasterMargin) != 0) {
    m_Raster = VELKIBRaster();
    return eKIBNoError;
  }

  for (const auto& [zoneId, entry] : m_ZoneProjections) {
    if (!entry.m_Mesh) continue;
    VELMathBox localBox;
    VELMathPoint low(0.0, 0.0, 0.0), high(0.0, 0.0, 0.0);
    if (entry.m_Mesh->GetBoundingBox(localBox) < 0)
      VEL_LOG_ERROR_AT(function, kSource, __LINE__, "\n[FAILUREOF:Mesh->GetBoundingBox(LocalBox)]");
    if (localBox.IsEmpty()) {
      VEL_LOG_ERROR_AT(function, kSource, __LINE__, "\n[FAILUREOF:LocalBox.GetLowLimit(Low)]");
      VEL_LOG_ERROR_AT(function, kSource, __LINE__, "\n[FAILUREOF:LocalBox.GetHighLimit(High)]");
    } else {
      low = localBox.GetLow();
      high = localBox.GetHigh();
    }
    const VELMathPoint2D corners[2][3] = {
        {{low.x, low.y}, {low.x, high.y}, {high.x, high.y}},
        {{low.x, low.y}, {high.x, high.y}, {high.x, low.y}},
    };
    for (const auto& triangle : corners) {
      int rowRange[2] = {100000, -100000};
      int* rowSpans = nullptr;
      if (m_Raster.GetPixelsImpactedByTriangle(triangle[0], triangle[1], triangle[2], rowRange, rowSpans) <= 0)
        continue;
      for (int row = rowRange[0]; row <= rowRange[1]; ++row)
        for (int column = rowSpans[2 * row]; column <= rowSpans[2 * row + 1]; ++column)
          oZidsByPixel[row * nx + column].insert(zoneId.m_UniqueId);
    }
  }
  return eKIBNoError;
}
