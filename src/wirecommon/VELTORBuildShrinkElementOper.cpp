#include "VELTORBuildShrinkElementOper.h"

#include <cmath>
#include <exception>
#include <map>

#include "Polygon2D3D.h"
#include "Polygon2D3DOper.h"
#include "VELTORRubbanSides.h"
#include "VELTORWireSupportCommon.h"
#include "VELTORWireSupportCommonDebug.h"
#include "meshops/VELPolyMeshNormalComputer.h"
#include "stream/VELLogLines.h"

using VELTORWireSupportCommonDebug::DEBUGDUMPFACE;
using VELTORWireSupportCommonDebug::DUMPPOLY;

namespace VELTORWireSupportCommon {

namespace {

/// For every point, its first hit on the surface along the direction; points without a hit are
/// left out.
std::vector<VELMathPoint> ProjectOnSurface(VELPolyBody& iSurface, const std::vector<VELMathPoint>& iWire,
                                           const VELMathVector& iDirection) {
  std::vector<VELMathPoint> projected;
  for (const std::vector<VELMathPoint>& hits : CastRays(iSurface, iWire, iDirection))
    if (!hits.empty()) projected.push_back(hits.front());
  return projected;
}

/// Hangs a wall of one direction length from every chain, away from the support: for each chain
/// vertex v a new vertex at v - direction, and a quad between consecutive pairs (and between the
/// last and the first pair of a closed chain).
void ExtrudeChains(const std::vector<SideChain>& iChains, const VELMathVector& iDirection,
                   const std::map<int, int>& iMeshIds, VELIPolyMesh& ioMesh) {
  for (const SideChain& chain : iChains) {
    int firstV = 0, firstN = 0, previousV = 0, previousN = 0;
    for (int vertex : chain._Vertices) {
      const auto found = iMeshIds.find(vertex);
      if (found == iMeshIds.end()) continue;
      const int v = found->second;
      VELMathPoint position;
      if (FAILED(ioMesh.GetVertexPosition(v, position))) continue;
      int n = 0, triangle = 0;
      if (FAILED(ioMesh.AddVertex(position - iDirection, n))) continue;
      if (previousV != 0) {
        ioMesh.AddTriangle(previousV, n, v, triangle);
        ioMesh.AddTriangle(previousV, previousN, n, triangle);
      } else {
        firstV = v;
        firstN = n;
      }
      previousV = v;
      previousN = n;
    }
    if (chain._Closed && previousV != 0 && previousV != firstV) {
      int triangle = 0;
      ioMesh.AddTriangle(previousV, firstN, firstV, triangle);
      ioMesh.AddTriangle(previousV, previousN, firstN, triangle);
    }
  }
}

}  // namespace

namespace {

/// One band tool: the ribbon of the projected wire between the offsets iD1 and iD2 (as DoRubban
/// takes them), its far side lifted and shifted along the direction, its near side given a wall.
rpl::SharedPtr<VELIPolyMesh> BuildBandTool(Polygon2D3D& iProjected, double iD1, double iD2, bool iLiftSecondSide,
                                           const VELTORBuildShrinkElementOper::Parameters& iParameters,
                                           const char* iDumpName) {
  std::map<int, int> firstMap, secondMap;
  Polygon2D3D band = Polygon2D3DOper::DoRubban(iProjected, iD1, iD2, &firstMap, &secondMap);
  if (band._Polygon) DEBUGDUMPFACE(*band._Polygon, iDumpName, nullptr);

  Polygon2D3DOper::RubbanSides_st sides = MakeRubbanSides(firstMap, secondMap, true);
  const std::set<int>& lifted = iLiftSecondSide ? sides._Second : sides._First;
  const std::set<int>& nearSide = iLiftSecondSide ? sides._First : sides._Second;
  const double lift = VELTORBuildShrinkElementOper::kBandFactor * iParameters._Height;
  for (int k : lifted) band._MapZ[k] += lift;
  const std::vector<SideChain> chains =
      band._Polygon ? CollectSideChains(*band._Polygon, nearSide) : std::vector<SideChain>{};

  Polygon2D3DOper::internal::TriangulateBorderToBorder(band, sides);
  std::map<int, int> meshIds;
  rpl::SharedPtr<VELIPolyMesh> mesh = Polygon2D3DOper::internal::make3D(band, meshIds, true);
  if (!mesh) return nullptr;

  // With the lift, the shift carries each far vertex along the direction from where it lay.
  const VELMathVector& direction = iParameters._Direction;
  const double f = lift / direction.z;
  for (int k : lifted) {
    const auto found = meshIds.find(k);
    VELMathPoint position;
    if (found == meshIds.end() || FAILED(mesh->GetVertexPosition(found->second, position))) continue;
    mesh->SetVertexPosition(found->second, position + VELMathVector(direction.x * f, direction.y * f, 0.0));
  }
  ExtrudeChains(chains, direction, meshIds, *mesh);
  return mesh;
}

}  // namespace

std::vector<rpl::SharedPtr<VELIPolyMesh>> VELTORBuildShrinkElementOper::Run(VELPolyBody& iSurface) {
  std::vector<rpl::SharedPtr<VELIPolyMesh>> tools;
  try {
    const Parameters& p = _Parameters;
    const VELMathVector& d = p._Direction;
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The far edges move by height / z along the direction: a flat or non-unit direction would
    // send them to infinity or to the wrong place.
    if (!p._Wires.empty() && (!(std::abs(length - 1.0) <= kUnitTolerance) || !(std::abs(d.z) > kMinDirectionZ))) {
      VEL_LOG_WARNING("the shrink direction (" << d.x << ", " << d.y << ", " << d.z
                                               << ") is not a unit vector with z away from 0: no shrink tool for "
                                               << p._Wires.size() << " wires");
      return tools;
    }
    for (size_t w = 0; w < p._Wires.size(); ++w) {
      const std::vector<VELMathPoint>& wire = p._Wires[w];
      {
        Polygon2D3D input(wire, true, nullptr);
        Polygon2D3D moved = Polygon2D3DOper::DoTranslate(input, d * 100.0, nullptr);
        if (rpl::SharedPtr<VELPolyBody> body = input.To3DWireBody()) DUMPPOLY(*body, "wire2d3d.poly");
        if (rpl::SharedPtr<VELPolyBody> body = moved.To3DWireBody()) DUMPPOLY(*body, "wire2d3ddecal.poly");
      }
      std::vector<VELMathPoint> projected = ProjectOnSurface(iSurface, wire, d);
      // Fewer than two points on the surface make no band (and no point to start one from).
      if (projected.size() < 2) {
        VEL_LOG_WARNING("the shrink wire " << w << " meets the surface at " << projected.size() << " of its "
                                           << wire.size() << " points: no shrink tool for it");
        continue;
      }
      Polygon2D3D::DoCloseLoop(projected);
      Polygon2D3D normal(projected, true, nullptr);
      if (normal._Polygon) DEBUGDUMPFACE(*normal._Polygon, "normal.txt", nullptr);
      if (rpl::SharedPtr<VELPolyBody> body = normal.To3DWireBody()) DUMPPOLY(*body, "normal.poly");

      rpl::SharedPtr<VELIPolyMesh> outer = BuildBandTool(normal, -p._ThicknessOut * p._Ratio,
                                                         kBandFactor * p._ThicknessOut, true, p, "shrinkrubbanOut.txt");
      rpl::SharedPtr<VELIPolyMesh> inner = BuildBandTool(normal, kBandFactor * p._ThicknessIn,
                                                         -p._ThicknessIn * p._Ratio, false, p, "shrinkrubbanIn.txt");
      if (outer) tools.push_back(outer);
      if (inner) tools.push_back(inner);
    }
    for (const rpl::SharedPtr<VELIPolyMesh>& tool : tools) VELPolyMeshNormalComputer::ComputeVertexNormals(*tool, 0);
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("the shrink tools failed: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR("the shrink tools failed: unknown exception");
  }
  return tools;
}

}  // namespace VELTORWireSupportCommon
