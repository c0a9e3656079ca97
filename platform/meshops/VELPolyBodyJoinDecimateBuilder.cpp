/*
 * Joins the triangles of several bodies into one new body, optionally welding nearby points and
 * merging all faces into one. AddPolyBody only records the inputs; Run calls Join, which reads
 * them, and turns a standard exception into a log line and a null result. Join works in three
 * passes: it gathers placed points and triangles face by face, computes a representative for each
 * point, then rebuilds the meshes on those representatives. The passes share one point list, and
 * its indices tie triangles, weld and new vertices together.
 */
#include "meshops/VELPolyBodyJoinDecimateBuilder.h"

#include <cmath>
#include <exception>

#include "mesh/VELPolyMeshImpl.h"
#include "meshops/VELPolyBodyTriangleSoup.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

/// One face as read: its first point in the joined point list and its triangles on those points.
struct ReadFace {
  // A face's points are contiguous, from m_FirstPoint on for m_NbPoints entries; the weld inside
  // faces relies on this to cut out its range.
  int m_FirstPoint = 0;
  int m_NbPoints = 0;
  // Corners index the whole joined list, not the face's own range.
  std::vector<std::array<int, 3>> m_Triangles;
};

// Zero is valid. The finite test is what rejects NaN and infinity.
bool IsValidTolerance(double iTolerance) { return std::isfinite(iTolerance) && iTolerance >= 0.0; }

}  // namespace

// The body is held by pointer and read only in Join, so changes made to it before Run appear in
// the result. The transformation is copied, and the caller's object is not needed afterwards.
HRESULT VELPolyBodyJoinDecimateBuilder::AddPolyBody(const VELPolyBody& iBody,
                                                    const VELMathTransformation* iTransformation,
                                                    VELPolyBodyJoinDecimateBuilderObserver*, bool) {
  Input input;
  // The cast is there because the shared pointer's type is not const; Join only reads through it.
  input.m_Body = rpl::SharedPtr<VELPolyBody>(const_cast<VELPolyBody*>(&iBody));
  if (iTransformation) input.m_HasTransformation = true, input.m_Transformation = *iTransformation;
  m_Inputs.push_back(std::move(input));
  return S_OK;
}

rpl::SharedPtr<VELPolyBody> VELPolyBodyJoinDecimateBuilder::Run(VELPolyBodyJoinDecimateBuilderObserver*,
                                                                 int iMeshType) {
  try {
    return Join(iMeshType);
  } catch (const std::exception& iError) {
    VEL_LOG_ERROR("VELPolyBodyJoinDecimateBuilder: the join failed: " << iError.what());
    return nullptr;
  }
}

rpl::SharedPtr<VELPolyBody> VELPolyBodyJoinDecimateBuilder::Join(int iMeshType) {
  if (vel::testing::ShouldFail("VELPolyBodyJoinDecimateBuilder::Run")) {
    VEL_LOG_ERROR("VELPolyBodyJoinDecimateBuilder: the join failed");
    return nullptr;
  }
  if (iMeshType != 0 && iMeshType != 1) {
    VEL_LOG_ERROR("VELPolyBodyJoinDecimateBuilder: mesh type " << iMeshType << " is not supported (0 or 1)");
    return nullptr;
  }
  // Each tolerance is tested only when its weld is switched on, so an unused one may hold any
  // value.
  if ((m_Stitch && !IsValidTolerance(m_StitchTolerance)) ||
      (m_StitchInsideFaces && !IsValidTolerance(m_InsideFacesTolerance))) {
    VEL_LOG_ERROR("VELPolyBodyJoinDecimateBuilder: invalid stitching tolerance " << m_StitchTolerance << " / "
                                                                                 << m_InsideFacesTolerance);
    return nullptr;
  }
  // Having no input gives null without an error line. It also guards the call to m_Inputs.front()
  // further down.
  if (m_Inputs.empty()) return nullptr;

  // Read every face: its used vertices become points, numbered in reading order.
  std::vector<VELMathPoint> points;
  std::vector<ReadFace> faces;
  for (const Input& input : m_Inputs) {
    for (int f = 0; f < input.m_Body->GetNbFaces(); ++f) {
      const VELIPolySurface* surface = input.m_Body->GetFace(f)->GetSurface();
      ReadFace face;
      face.m_FirstPoint = static_cast<int>(points.size());
      // One slot more than the highest index, so that index itself fits; -1 marks a vertex not
      // read yet. The table is new for each face, so two faces that touch get separate points
      // there, and only the weld across faces can join them.
      std::vector<int> pointOfVertex(static_cast<std::size_t>(surface->GetMaxVertexIndex()) + 1, -1);
      int corners[3];
      for (int t = surface->GetNextTriangle(0); t != 0; t = surface->GetNextTriangle(t)) {
        if (FAILED(surface->GetTriangle(t, corners))) continue;
        std::array<int, 3> triangle{};
        for (int k = 0; k < 3; ++k) {
          // A reference into the table, so assigning to it below also records the number for the
          // next triangle that uses this vertex.
          int& point = pointOfVertex[corners[k]];
          if (point < 0) {
            VELMathPoint position;
            surface->GetVertexPosition(corners[k], position);
            // Placed before the weld, so that points of different bodies are compared in the
            // common frame of the result.
            if (input.m_HasTransformation) position = input.m_Transformation * position;
            point = static_cast<int>(points.size());
            points.push_back(position);
          }
          triangle[k] = point;
        }
        face.m_Triangles.push_back(triangle);
      }
      face.m_NbPoints = static_cast<int>(points.size()) - face.m_FirstPoint;
      faces.push_back(std::move(face));
    }
  }

  // The weld: every point's representative.
  std::vector<int> representative(points.size());
  // Starts with each point representing itself, which is what the last pass uses when no weld is
  // switched on.
  for (std::size_t p = 0; p < points.size(); ++p) representative[p] = static_cast<int>(p);
  HRESULT weld = S_OK;
  if (m_Stitch) {
    // This weld runs over the points of all faces and bodies at once, and it takes precedence when
    // both welds are switched on.
    weld = vel::meshops::WeldPoints(points, m_StitchTolerance, representative);
  } else if (m_StitchInsideFaces) {
    std::vector<int> local;
    for (const ReadFace& face : faces) {
      const std::vector<VELMathPoint> facePoints(points.begin() + face.m_FirstPoint,
                                                 points.begin() + face.m_FirstPoint + face.m_NbPoints);
      weld = vel::meshops::WeldPoints(facePoints, m_InsideFacesTolerance, local);
      if (FAILED(weld)) break;
      // The weld numbers the face's points from 0, so both sides are shifted by the first point:
      // with m_FirstPoint 40 and local[3] equal to 1, representative[43] becomes 41.
      for (int p = 0; p < face.m_NbPoints; ++p) representative[face.m_FirstPoint + p] = face.m_FirstPoint + local[p];
    }
  } else {
    // No weld looks at the coordinates on this path, so non-finite ones are refused here and reach
    // the same error exit.
    for (const VELMathPoint& point : points)
      if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) weld = E_INVALIDARG;
  }
  if (FAILED(weld)) {
    VEL_LOG_ERROR("VELPolyBodyJoinDecimateBuilder: the weld refused the input (" << points.size()
                                                                                  << " points, tolerance "
                                                                                  << m_StitchTolerance << ")");
    return nullptr;
  }

  // The faces of the result, on the representatives.
  bool withVolumes = false;
  // One input with volumes is enough for the result to be created with them; the type is taken
  // from the first input alone.
  for (const Input& input : m_Inputs) withVolumes = withVolumes || input.m_Body->IsWithVolumes();
  rpl::SharedPtr<VELPolyBody> body = VELPolyBody::NewNative(withVolumes);
  body->SetType(m_Inputs.front().m_Body->GetType());
  // Holds the vertex id in the mesh being built, with 0 for a point that mesh does not have yet.
  std::vector<int> vertexOfPoint(points.size(), 0);
  rpl::SharedPtr<VELPolyMeshImpl> mesh;
  std::vector<int> touched;
  // Stores the current mesh as a face if it has triangles, then forgets its vertex ids, which mean
  // nothing in the next mesh. Resetting just the touched entries avoids clearing the whole table
  // once per face.
  auto closeMesh = [&]() {
    if (mesh && mesh->GetNbTriangles() > 0) body->MakeFace(*mesh);
    for (int p : touched) vertexOfPoint[p] = 0;
    touched.clear();
    mesh = nullptr;
  };
  for (const ReadFace& face : faces) {
    if (!mesh) mesh = VELPolyMeshImpl::New(Poly::ePrecisionDouble, false, false);
    for (const std::array<int, 3>& triangle : face.m_Triangles) {
      const int a = representative[triangle[0]], b = representative[triangle[1]], c = representative[triangle[2]];
      // The weld can pull two corners together: corners 3, 8, 9 with 8 represented by 3 become 3,
      // 3, 9, which is no longer a triangle.
      if (a == b || b == c || a == c) continue;
      if (vel::meshops::IsExactlyDegenerate(points[a], points[b], points[c])) continue;
      int ids[3];
      const int reps[3] = {a, b, c};
      for (int k = 0; k < 3; ++k) {
        if (vertexOfPoint[reps[k]] == 0) {
          // The new id is written straight into the table, so later triangles reuse the vertex.
          if (FAILED(mesh->AddVertex(points[reps[k]], vertexOfPoint[reps[k]]))) {
            VEL_LOG_ERROR("VELPolyBodyJoinDecimateBuilder: a vertex could not be added");
            return nullptr;
          }
          touched.push_back(reps[k]);
        }
        ids[k] = vertexOfPoint[reps[k]];
      }
      int id = 0;
      if (FAILED(mesh->AddTriangle(ids, id))) {
        VEL_LOG_ERROR("VELPolyBodyJoinDecimateBuilder: a triangle could not be added");
        return nullptr;
      }
    }
    // Without merging, each input face closes its own mesh, and a welded point used by two faces
    // becomes a vertex in both. With merging, the mesh stays open and such a point is a single
    // shared vertex.
    if (!m_MergeFaces) closeMesh();
  }
  // Stores the merged mesh; when faces are kept apart, the loop has already closed the last one
  // and this does nothing.
  closeMesh();
  // If each triangle was dropped, the caller gets null rather than an empty body.
  if (body->GetNbFaces() == 0) return nullptr;
  return body;
}
