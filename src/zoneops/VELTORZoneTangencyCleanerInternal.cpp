/*
 * Turns the near-touching areas of two zones into vertical cutter bodies and splits a body with
 * them. FindTangentContacts yields a pair of contact meshes per interfering object pair;
 * BuildContactOnTop and CleanContactMesh then narrow a contact mesh against the top zone's tree,
 * both through the deviation query of ComputeDeviation. BuildContactCutters extrudes what remains
 * into bands, and SplitByCutter applies one band body at a time, replacing the body it is given.
 * BuildCanonicalMesh stands apart and rewrites a mesh in an order fixed by its geometry. The steps
 * share no state, so the caller carries each result to the next step.
 */
#include "VELTORZoneTangencyCleanerInternal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "math/VELTolerance.h"
#include "mesh/VELPolyMeshImpl.h"
#include "mesh/VELPolySurfaceBorderLoopsExtractor.h"
#include "meshops/VELPolyBodyDeviation.h"
#include "meshops/VELPolyBodySplitter.h"
#include "meshops/VELPolyBodyToPolygon2DConverter.h"
#include "meshops/VELPolyInterfClashOper.h"
#include "meshops/VELPolyPolygonVertex3DPositionLayerImpl.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "spatial/VEL3DPointSetKDTree.h"
#include "stream/VELLogLines.h"

namespace VELTORZoneTangencyCleanerInternal {

namespace {

/// Leaf size of the point trees of the deviation queries (a speed setting, no effect on answers).
constexpr int kPointTreeLeafSize = 10;

/// The closest points on the tree of each point, in order; empty when the query fails.
VELPolyBodyDeviationMap ComputeDeviation(const std::vector<VELMathPoint>& iPoints, const VELPolyBodyBVHTree& iTree) {
  // The result is matched to iPoints by index. A failure gives an empty map, so callers compare
  // its size with the number of points before they index it.
  const VEL3DPointSetKDTree points(iPoints, kPointTreeLeafSize);
  VELPolyBodyDeviation deviation(VELGetDefaultTolerance());
  if (FAILED(deviation.Initialize(&points, &iTree, nullptr)) || FAILED(deviation.Run())) return {};
  return deviation.GetResult();
}

}  // namespace

std::vector<ContactPair> FindTangentContacts(const VELPolyBodyBVHTreeSet& iTop, const VELPolyBodyBVHTreeSet& iBot,
                                             double iTolerance) {
  std::vector<ContactPair> contacts;
  VELPolyInterfClashOper clash(VELGetDefaultTolerance());
  // This first pass answers yes or no: it stops at the first interference and computes no curves,
  // so distant zones skip the costlier contact pass below.
  clash.SetGranularityLevel(0);
  clash.SetComputeIntersectionCurves(false);
  clash.SetStopAtFirstInterference(true);
  clash.SetStopAtFirstClash(true);
  clash.SetOperands(&iTop, &iBot);
  clash.Run();
  const VELPolyInterfClashList* clashes = clash.GetClashes();
  // Zones that do not interfere have no tangency.
  if (!clashes || clashes->Size() == 0) return contacts;

  // The operator receives the chooser's address, so the chooser has to outlive contact.Run(). It
  // is what brings iTolerance into the contact pass; the operator itself is built with the default
  // tolerance.
  const TangentAccuracyChooser chooser(iTolerance);
  VELPolyInterfClashContactOper contact(VELGetDefaultTolerance());
  contact.SetGranularityLevel(0);
  contact.SetComputeIntersectionCurves(true);
  contact.SetComputeContactMeshes(true);
  contact.SetRefineContactAreas(true);
  contact.SetStopAtFirstInterference(false);
  contact.SetStopAtFirstClash(false);
  contact.SetOperands(&iTop, &iBot);
  contact.SetAccuracyChooser(&chooser);
  if (FAILED(contact.Run())) return contacts;
  const VELPolyInterfContactList* list = contact.GetContacts();
  for (int i = 0; list && i < list->Size(); ++i) {
    const VELPolyInterfContact& entry = list->Get(i);
    contacts.push_back({rpl::SharedPtr<VELIPolyMesh>(entry.GetFirstObjectContact()),
                        rpl::SharedPtr<VELIPolyMesh>(entry.GetSecondObjectContact())});
  }
  return contacts;
}

rpl::SharedPtr<VELIPolyMesh> BuildContactOnTop(const VELIPolySurface& iContact, const VELPolyBodyBVHTree& iTopTree,
                                               double iTolerance) {
  rpl::SharedPtr<VELIPolyMesh> kept(VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false));
  std::vector<int> triangles;
  iContact.GetTriangleIds(triangles);
  // Four probes per triangle: its corners, then its centroid.
  std::vector<VELMathPoint> probes;
  // Triangle t owns probes 4t to 4t+3, so triangle 2 has its corners at 8, 9 and 10 and its
  // centroid at 11. The selection loop below relies on this layout.
  probes.reserve(4 * triangles.size());
  std::vector<std::array<int, 3>> corners(triangles.size());
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    iContact.GetTriangle(triangles[t], corners[t]);
    std::array<VELMathPoint, 3> p;
    for (int c = 0; c < 3; ++c) iContact.GetVertexPosition(corners[t][c], p[c]);
    probes.insert(probes.end(), p.begin(), p.end());
    // The centroid catches a triangle that spans a hollow: its corners can touch the top zone
    // while its middle lies away from it.
    probes.emplace_back((p[0].x + p[1].x + p[2].x) / 3.0, (p[0].y + p[1].y + p[2].y) / 3.0,
                        (p[0].z + p[1].z + p[2].z) / 3.0);
  }
  if (triangles.empty()) return kept;
  const VELPolyBodyDeviationMap deviation = ComputeDeviation(probes, iTopTree);
  // A failed query leaves nothing to judge the triangles by, so the result is an empty mesh and
  // not a null pointer.
  if (deviation.size() != probes.size()) return kept;
  // Maps a vertex id of iContact to its id in the new mesh. A corner shared by two kept triangles
  // is added once, so the triangles stay connected.
  std::map<int, int> newIds;
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    bool isOnTop = true;
    for (std::size_t k = 4 * t; k < 4 * t + 4; ++k) isOnTop = isOnTop && deviation[k].m_Distance <= iTolerance;
    if (!isOnTop) continue;
    std::array<int, 3> ids{};
    for (int c = 0; c < 3; ++c) {
      const auto found = newIds.find(corners[t][c]);
      if (found != newIds.end()) {
        ids[c] = found->second;
        continue;
      }
      VELMathPoint position;
      iContact.GetVertexPosition(corners[t][c], position);
      kept->AddVertex(position, ids[c]);
      newIds.emplace(corners[t][c], ids[c]);
    }
    int triangle = 0;
    kept->AddTriangle(ids[0], ids[1], ids[2], triangle);
  }
  return kept;
}

int CleanContactMesh(VELIPolyMesh& ioContact, const VELPolyBodyBVHTree& iTopTree, double iTolerance) {
  VELPolySurfaceBorderLoopsExtractor loops(ioContact);
  if (FAILED(loops.Run())) return 0;
  std::vector<int> border;
  for (const std::vector<int>& loop : loops.GetLoops()) border.insert(border.end(), loop.begin(), loop.end());
  // A vertex can occur in more than one border loop. Sorting and removing repeats makes each one
  // be queried, counted and removed once.
  std::sort(border.begin(), border.end());
  border.erase(std::unique(border.begin(), border.end()), border.end());
  if (border.empty()) return 0;

  std::vector<VELMathPoint> positions(border.size());
  for (std::size_t k = 0; k < border.size(); ++k) ioContact.GetVertexPosition(border[k], positions[k]);
  const VELPolyBodyDeviationMap deviation = ComputeDeviation(positions, iTopTree);
  if (deviation.size() != positions.size()) return 0;
  // Indexed by vertex id, not by position in border. Ids may have gaps, so the size comes from the
  // largest index and not from the vertex count.
  std::vector<bool> isMarked(static_cast<std::size_t>(ioContact.GetMaxVertexIndex()) + 1, false);
  int nbMarked = 0;
  for (std::size_t k = 0; k < border.size(); ++k) {
    const VELMathPoint& p = positions[k];
    const VELMathPoint& q = deviation[k].m_Point;
    const double gap = std::abs(p.z - q.z);
    // The offset has to be mainly vertical. With a tolerance of 0.1, p = (0, 0, 1) and q = (0.3,
    // 0.4, 0) give a gap of 1 against an xy distance of 0.5, so p is marked; with q = (3, 4, 0)
    // the xy distance is 5 and p stays.
    if (gap > iTolerance && gap > std::hypot(p.x - q.x, p.y - q.y)) {
      isMarked[static_cast<std::size_t>(border[k])] = true;
      ++nbMarked;
    }
  }
  if (nbMarked == 0) return 0;
  // A vertex goes with the triangles that use it: the mesh removes only unused vertices.
  std::vector<int> triangles;
  ioContact.GetTriangleIds(triangles);
  // The ids were copied into a vector first, so removing triangles does not disturb the walk.
  for (const int triangle : triangles) {
    std::array<int, 3> corners{};
    ioContact.GetTriangle(triangle, corners);
    if (isMarked[corners[0]] || isMarked[corners[1]] || isMarked[corners[2]])
      ioContact.RemoveTriangle(triangle, false);
  }
  for (const int vertex : border)
    if (isMarked[static_cast<std::size_t>(vertex)]) ioContact.RemoveVertex(vertex);
  return nbMarked;
}

std::vector<rpl::SharedPtr<VELPolyBody>> BuildContactCutters(const VELIPolySurface& iContact, double iHalfHeight,
                                                             double iMinArea) {
  std::vector<rpl::SharedPtr<VELPolyBody>> cutters;
  VELPolyBodyToPolygon2DConverter converter;
  converter.Set3DLayerMode(false);
  VELPolyPolygon2D polygon;
  VELPolyPolygonVertex3DPositionLayerImpl heights;
  if (FAILED(converter.Run(iContact, polygon, &heights))) return cutters;

  for (VELPolyFaceIter2D faces(polygon, 1); const VELPolyFace2D* face = faces.Current(); faces.Next()) {
    // The area is that of the xy projection, so a steep contact counts for less than its true
    // surface.
    if (Poly::GetArea(face) < iMinArea) continue;
    rpl::SharedPtr<VELPolyBody> cutter = VELPolyBody::NewNative(false);
    for (VELPolyFaceLoopIter2D loops(face); const VELPolyLoop2D* loop = loops.Current(); loops.Next()) {
      rpl::SharedPtr<VELIPolyMesh> band(VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false));
      std::vector<std::pair<int, int>> pairs;  // (lower, upper) vertex ids
      for (VELPolyLoopVertexIter2D vertices(loop); const VELPolyVertex2D* vertex = vertices.Current();
           vertices.Next()) {
        VELMathPoint point;
        // A vertex without a 3D position is left out, and the band then joins its two neighbours
        // directly.
        if (heights.Get3DPosition(vertex, point) != S_OK) continue;
        const VELMathPoint2D& xy = Poly::Position(vertex);
        std::pair<int, int> ids{0, 0};
        band->AddVertex(VELMathPoint(xy.x, xy.y, point.z - iHalfHeight), ids.first);
        band->AddVertex(VELMathPoint(xy.x, xy.y, point.z + iHalfHeight), ids.second);
        pairs.push_back(ids);
      }
      if (pairs.size() <= 2) continue;
      // Repeating the first pair closes the band: three outline points give four entries, hence
      // three quads and six triangles.
      pairs.push_back(pairs.front());
      for (std::size_t k = 0; k + 1 < pairs.size(); ++k) {
        const auto& a = pairs[k];
        const auto& b = pairs[k + 1];
        int triangle = 0;
        // The two triangles of a quad share the diagonal from b.first to a.second and run along it
        // in opposite directions, which keeps their orientation consistent.
        band->AddTriangle(b.first, a.first, a.second, triangle);
        band->AddTriangle(b.first, a.second, b.second, triangle);
      }
      cutter->MakeFace(*band);
    }
    // A face whose loops were all too short gives no cutter, so the result can hold fewer bodies
    // than the projection has large faces.
    if (cutter->GetNbFaces() > 0) cutters.push_back(std::move(cutter));
  }
  return cutters;
}

bool SplitByCutter(const VELPolyBodyOverlayOptions& iOptions, int& ioSplitCounter, VELPolyBody& iCutter,
                   rpl::SharedPtr<VELPolyBody>& ioBody) {
  VELPolyBodySplitter splitter(iOptions);
  splitter.AddOperand(ioBody.Get(), nullptr, nullptr);
  splitter.AddOperand(&iCutter, nullptr, nullptr);
  bool isSplit = false;
  if (splitter.Run() == 0) {
    // The operands were passed as plain pointers, so ioBody is replaced after the run, once the
    // splitter has delivered its result.
    if (rpl::SharedPtr<VELPolyBody> split = splitter.GetResult(nullptr, 1, 0)) ioBody = std::move(split);
    isSplit = true;
  } else {
    vel::log::WritePlain("[WARNING] VELTORZoneTangencyCleanerInternal error on the splitter\n");
  }
  ++ioSplitCounter;
  return isSplit;
}

rpl::SharedPtr<VELIPolyMesh> BuildCanonicalMesh(const VELIPolySurface& iMesh) {
  using Key = std::array<double, 3>;
  using Triangle = std::array<Key, 3>;
  std::vector<int> ids;
  iMesh.GetTriangleIds(ids);
  std::vector<Triangle> triangles;
  triangles.reserve(ids.size());
  for (const int id : ids) {
    std::array<int, 3> corners{};
    iMesh.GetTriangle(id, corners);
    Triangle triangle;
    for (int c = 0; c < 3; ++c) {
      VELMathPoint p;
      iMesh.GetVertexPosition(corners[c], p);
      triangle[c] = {p.x + 0.0, p.y + 0.0, p.z + 0.0};  // + 0.0 turns -0.0 into 0.0
    }
    // Corners compare by x, then y, then z. (2,0,0), (0,1,0), (1,1,0) becomes (0,1,0), (1,1,0),
    // (2,0,0): the cyclic order, and so the orientation, is unchanged.
    std::rotate(triangle.begin(), std::min_element(triangle.begin(), triangle.end()), triangle.end());
    triangles.push_back(triangle);
  }
  std::sort(triangles.begin(), triangles.end());
  rpl::SharedPtr<VELIPolyMesh> canonical(VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false));
  // Three vertices per triangle is the upper bound, reached when no corner is shared.
  canonical->Reserve(static_cast<int>(3 * triangles.size()), static_cast<int>(triangles.size()));
  std::map<Key, int> vertexOf;
  for (const Triangle& triangle : triangles) {
    std::array<int, 3> corners{};
    for (int c = 0; c < 3; ++c) {
      // The placeholder 0 is overwritten by AddVertex through found->second when the position is
      // new; otherwise the stored id is reused. Positions match by exact equality, without a
      // tolerance.
      const auto [found, isNew] = vertexOf.emplace(triangle[c], 0);
      if (isNew) canonical->AddVertex(VELMathPoint(triangle[c][0], triangle[c][1], triangle[c][2]), found->second);
      corners[c] = found->second;
    }
    int id = 0;
    canonical->AddTriangle(corners[0], corners[1], corners[2], id);
  }
  return canonical;
}

}  // namespace VELTORZoneTangencyCleanerInternal
