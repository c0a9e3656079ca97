// The in-place triangulation on the polygon model: each face goes to the CGAL engine as loops of
// local point indices, and comes back as index triples that become triangular faces.
#include "triangulate2d/VELPolyTriangulateOper2D.h"

#include <array>
#include <map>
#include <new>

#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"
#include "triangulate2d/VELPolyTriangulationEngine2D.h"

namespace {

using vel::triangulate2d::TriangulationOptions;

/// One face, ready for the engine: its distinct positions (first vertex met for each) and its
/// loops as indices into them.
struct FaceInput {
  std::vector<VELMathPoint2D> m_Points;
  // Runs parallel to m_Points: index i names the same corner in both, which lets the engine's
  // index triples be turned back into vertices.
  std::vector<VELPolyVertex2D*> m_Vertices;
  std::vector<std::vector<int>> m_Loops;
};

FaceInput CollectFace(const VELPolyFace2D* iFace) {
  FaceInput input;
  std::map<VELMathPoint2D, int> byPosition;
  VELPolyFaceLoopIter2D loopIter(iFace);
  for (VELPolyLoop2D* loop = loopIter.Current(); loop; loop = loopIter.Next()) {
    std::vector<int> indices;
    VELPolyLoopVertexIter2D vertexIter(loop);
    for (VELPolyVertex2D* v = vertexIter.Current(); v; v = vertexIter.Next()) {
      // The index offered is the size before the push, so it is right only if both vectors grow
      // together just below. A loop whose fourth vertex lies on its first gives the indices 0, 1,
      // 2, 0.
      const auto [it, isNew] = byPosition.try_emplace(Poly::Position(v), int(input.m_Points.size()));
      if (isNew) {
        input.m_Points.push_back(Poly::Position(v));
        input.m_Vertices.push_back(v);
      }
      indices.push_back(it->second);
    }
    input.m_Loops.push_back(std::move(indices));
  }
  return input;
}

// What the second half of Run needs to replace one face: the face, its distinct vertices and
// triples of indices into them. An empty triangle list means that the face is just removed.
struct FacePlan {
  VELPolyFace2D* m_Face = nullptr;
  std::vector<VELPolyVertex2D*> m_Vertices;
  std::vector<std::array<int, 3>> m_Triangles;
};

}  // namespace

// Works in two passes: the first computes a plan for each face and only reads the polygon, the
// second removes the faces and adds their triangles. Keep edits out of the first pass, since its
// error returns rely on nothing having changed yet.
HRESULT VELPolyTriangulateOper2D::Run(VELPolyPolygon2D& ioPolygon, const std::vector<VELPolyFace2D*>* iFaces) {
  // Cleared first, so a failure that does not come from the engine leaves 0 here.
  m_Error = 0;
  if (vel::testing::ShouldFail("VELPolyTriangulateOper2D::Run")) {
    VEL_LOG_ERROR("triangulation of " << ioPolygon.GetNbFaces(1) << " faces failed (injected)");
    return E_FAIL;
  }
  std::vector<VELPolyFace2D*> faces;
  if (iFaces) {
    for (VELPolyFace2D* face : *iFaces) {
      if (!face || face->GetPolygon() != &ioPolygon) {
        VEL_LOG_ERROR("face " << faces.size() << " of the list is null or of another polygon");
        return E_INVALIDARG;
      }
      // A hole face in the list is skipped without an error.
      if (!face->IsHole()) faces.push_back(face);
    }
  } else {
    VELPolyFaceIter2D faceIter(ioPolygon, 1);
    for (VELPolyFace2D* face = faceIter.Current(); face; face = faceIter.Next()) faces.push_back(face);
  }
  try {
    // Plan every face first: a failure leaves the polygon untouched.
    std::vector<FacePlan> plans;
    for (VELPolyFace2D* face : faces) {
      FaceInput input = CollectFace(face);
      // Only the vertices are moved out of input; its points and loops are still needed for the
      // engine call and the log line.
      FacePlan plan{face, std::move(input.m_Vertices), {}};
      const std::vector<VELPolyVertex2D*>& vertices = plan.m_Vertices;
      // Declared outside the if below because options keeps a pointer to it, which must stay valid
      // until TriangulateLoops returns.
      vel::triangulate2d::FlipFunction flip;
      TriangulationOptions options;
      if (m_Regularizer) {
        options.m_DelaunayOnNoOpinion = m_Regularizer->IsDelaunayOnNoOpinion();
        if (auto function = m_Regularizer->GetExternalFlipBarFunction()) {
          void* context = m_Regularizer->GetExternalFlipBarContext();
          // Turns the engine's local indices into the vertices the caller's function expects, and
          // reduces its answer to a sign: 7 becomes 1 and -3 becomes -1. The captured reference is
          // good only until the plan is moved into the list, after the engine has finished.
          flip = [function, context, &vertices](int a, int b, int c, int d) {
            const int answer = function(context, vertices[a], vertices[b], vertices[c], vertices[d]);
            return answer > 0 ? 1 : (answer < 0 ? -1 : 0);
          };
          options.m_Flip = &flip;
        }
      }
      // Fewer than three distinct positions cannot form a triangle, so the engine is not called.
      // This counts as an empty face, not as an error.
      const int code = input.m_Points.size() < 3
                           ? int(vel::triangulate2d::eTriangulationEmpty)
                           : vel::triangulate2d::TriangulateLoops(input.m_Points, input.m_Loops, options, plan.m_Triangles);
      if (code != vel::triangulate2d::eTriangulationOk && code != vel::triangulate2d::eTriangulationEmpty) {
        m_Error = code;
        VEL_LOG_ERROR("face " << Poly::GetIndex(face) << " of " << input.m_Points.size() << " vertices in "
                              << input.m_Loops.size() << " loops cannot be triangulated (engine code " << code
                              << ": 3 crossing bars, 5 exception, the flip function's included)");
        return E_FAIL;
      }
      plans.push_back(std::move(plan));
    }
    for (const FacePlan& plan : plans) {
      // Read before the face is removed, as it cannot be asked for afterwards.
      const int layer = ioPolygon.GetFaceLayer(plan.m_Face);
      // A return from here on leaves the faces already handled replaced by their triangles.
      if (const HRESULT hr = ioPolygon.RemoveFace(plan.m_Face); hr != S_OK) return hr;
      for (const auto& t : plan.m_Triangles) {
        VELPolyFace2D* triangle = nullptr;
        // The corners are the original vertices, so this relies on them staying in the polygon
        // after RemoveFace. The order of the triple is kept, and with it the triangle's direction.
        const HRESULT hr = ioPolygon.AddFace({plan.m_Vertices[t[0]], plan.m_Vertices[t[1]], plan.m_Vertices[t[2]]}, triangle);
        if (hr != S_OK) {
          VEL_LOG_ERROR("adding a triangle failed with " << hr);
          return hr == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
        }
        ioPolygon.SetFaceLayer(triangle, layer);
      }
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    // Memory can run out in either pass: in the first the polygon is unchanged, in the second some
    // faces may already be replaced.
    VEL_LOG_ERROR("out of memory triangulating " << faces.size() << " faces");
    return E_OUTOFMEMORY;
  } catch (...) {
    // An observer's exception while the faces are replaced: the run fails, partly done.
    VEL_LOG_ERROR("unexpected exception triangulating " << faces.size() << " faces");
    return E_FAIL;
  }
}
