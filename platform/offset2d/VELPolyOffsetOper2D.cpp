// The face offset on the polygon model: the faces go to the Clipper engine as plain loops keyed
// by vertex index, and the result comes back as a new polygon whose build the observer follows
// (see the header for the order of the callbacks).
#include "offset2d/VELPolyOffsetOper2D.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "offset2d/VELPolyOffsetEngine2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "stream/VELLogLines.h"
#include "testing/FailureInjection.h"

namespace {

using vel::offset2d::InputFace2D;
using vel::offset2d::InputLoop2D;
using vel::offset2d::ResultFace2D;
using vel::offset2d::ResultVertex2D;

/// The faces that are not holes, as loops of (position, vertex index); loops of fewer than
/// three vertices bound no area and are left out.
std::vector<InputFace2D> CollectFaces(const VELPolyPolygon2D& iPolygon) {
  std::vector<InputFace2D> faces;
  VELPolyFaceIter2D faceIter(iPolygon, 1);
  for (VELPolyFace2D* face = faceIter.Current(); face; face = faceIter.Next()) {
    InputFace2D input;
    VELPolyFaceLoopIter2D loopIter(face);
    for (VELPolyLoop2D* loop = loopIter.Current(); loop; loop = loopIter.Next()) {
      if (loop->GetNbVertices() < 3) continue;
      InputLoop2D points;
      VELPolyLoopVertexIter2D vertexIter(loop);
      for (VELPolyVertex2D* v = vertexIter.Current(); v; v = vertexIter.Next()) {
        // The vertex index goes in as the point's id and comes back from the engine as m_Origin,
        // m_BarStart or m_BarEnd, which InputVertex turns into a vertex again. Points and ids must
        // stay parallel.
        points.m_Points.push_back(Poly::Position(v));
        points.m_Ids.push_back(Poly::GetIndex(v));
      }
      input.push_back(std::move(points));
    }
    // A face whose loops were all skipped is not passed on, so an input without area gives the
    // engine an empty list.
    if (!input.empty()) faces.push_back(std::move(input));
  }
  return faces;
}

/// Builds the result polygon from the engine's faces and tells the observer (header, steps 1-3).
class ResultBuilder {
public:
  // Keeps references only: both polygons and the origin table, which belongs to the operator, must
  // outlive the builder.
  ResultBuilder(const VELPolyPolygon2D& iInput, VELPolyPolygon2D& ioResult, VELPolyOffsetObserver2D* iObserver,
                std::vector<VELPolyVertex2D*>& oOrigins)
      : m_Input(iInput), m_Result(ioResult), m_Observer(iObserver), m_Origins(oOrigins) {}

  // Stops at the first code other than S_OK and leaves the polygon half built; Run then discards
  // it. The loops of ioFaces may be reversed in place.
  HRESULT Build(std::vector<ResultFace2D>& ioFaces) {
    const bool isClockwise = m_Input.GetOrientation() == VELPolyPolygon2D::eClockwise;
    for (ResultFace2D& face : ioFaces) {
      VELPolyFace2D* resultFace = nullptr;
      for (std::size_t k = 0; k < face.size(); ++k) {
        std::vector<ResultVertex2D>& loop = face[k];
        // The first vertex stays put, so the loop still starts at its lowest one: 0 1 2 3 becomes
        // 0 3 2 1. This comes before AddVertices so that loop and vertices keep the same order for
        // the callbacks. The loop must not be empty.
        if (isClockwise) std::reverse(loop.begin() + 1, loop.end());
        std::vector<VELPolyVertex2D*> vertices;
        if (const HRESULT hr = AddVertices(loop, vertices); hr != S_OK) return hr;
        if (k == 0) {
          // Loop 0 is the outer one and creates the face; the later loops are attached to it
          // through resultFace.
          if (const HRESULT hr = m_Result.AddFace(vertices, resultFace); hr != S_OK) return hr;
        } else {
          VELPolyLoop2D* inner = nullptr;
          if (const HRESULT hr = m_Result.AddLoop(vertices, inner); hr != S_OK) return hr;
          if (const HRESULT hr = m_Result.FaceAddLoop(resultFace, inner); hr != S_OK) return hr;
        }
        // The loop's bars must exist by now, as TellOrigins looks them up. It uses the observer
        // unchecked, hence the test here; TellBarPoints makes its own.
        if (m_Observer) TellOrigins(loop, vertices);
        if (const HRESULT hr = TellBarPoints(loop, vertices); hr != S_OK) return hr;
      }
    }
    return S_OK;
  }

private:
  // Maps the engine's -1 to null, which the callers read as "no origin" or "no bar".
  VELPolyVertex2D* InputVertex(int iIndex) const { return iIndex >= 0 ? m_Input.GetVertex(iIndex) : nullptr; }

  // Appends one result vertex per engine vertex, so oVertices[i] belongs to iLoop[i]; both Tell
  // methods rely on this pairing.
  HRESULT AddVertices(const std::vector<ResultVertex2D>& iLoop, std::vector<VELPolyVertex2D*>& oVertices) {
    for (const ResultVertex2D& r : iLoop) {
      VELPolyVertex2D* v = nullptr;
      if (const HRESULT hr = m_Result.AddVertex(r.m_Position, v); hr != S_OK) return hr;
      const auto index = static_cast<std::size_t>(Poly::GetIndex(v));
      // Indices can jump between loops, because the temporary vertices of TellBarPoints use some
      // up. If a first loop takes 0 to 3 and one bar point takes 4 and 5, the next loop starts at
      // 6: the table grows from 4 to 7 entries, with null at 4 and 5.
      if (m_Origins.size() <= index) m_Origins.resize(index + 1, nullptr);
      m_Origins[index] = InputVertex(r.m_Origin);
      oVertices.push_back(v);
    }
    return S_OK;
  }

  /// Runs of one origin, then bars between the offsets of the two ends of one input bar.
  void TellOrigins(const std::vector<ResultVertex2D>& iLoop, const std::vector<VELPolyVertex2D*>& iVertices) {
    const std::size_t n = iLoop.size();
    // Start at a vertex whose origin differs from its predecessor's, so that no run wraps.
    std::size_t first = 0;
    while (first < n && iLoop[first].m_Origin == iLoop[(first + n - 1) % n].m_Origin) ++first;
    if (first == n) first = 0;  // one origin for the whole loop
    // The inner loop advances done, and its bound on n ends the run when the whole loop has one
    // origin. With origins 5 7 7 5, first is 1: the runs are vertices 1, 2 for input 7, then 3, 0
    // for input 5.
    for (std::size_t done = 0; done < n;) {
      const std::size_t begin = (first + done) % n;
      const int origin = iLoop[begin].m_Origin;
      std::vector<VELPolyVertex2D*> run;
      while (done < n && iLoop[(first + done) % n].m_Origin == origin) {
        run.push_back(iVertices[(first + done) % n]);
        ++done;
      }
      VELPolyVertex2D* input = InputVertex(origin);
      // Neighbours without an origin share -1 and so form a run too; it is consumed here but not
      // reported. TellBarPoints handles those that have a bar.
      if (!input) continue;
      if (run.size() == 1) {
        m_Observer->ReactToOffsetVertexToVertex(input, run.front());
      } else if (run.size() == 2) {
        if (VELPolyBar2D* bar = m_Result.FindBar(run[0], run[1])) m_Observer->ReactToOffsetVertexToBar(input, bar);
      } else {
        m_Observer->ReactToOffsetVertexToVertices(input, run);
      }
    }
    // The modulo includes the closing bar of the loop. With origins 3 3 4 4, the pairs 3-3 and 4-4
    // lie within one corner and are skipped, leaving 3-4 and the closing 4-3. Two origins that no
    // input bar joins are passed over as well.
    for (std::size_t i = 0; i < n; ++i) {
      VELPolyVertex2D* a = InputVertex(iLoop[i].m_Origin);
      VELPolyVertex2D* b = InputVertex(iLoop[(i + 1) % n].m_Origin);
      if (!a || !b || a == b) continue;
      VELPolyBar2D* inputBar = m_Input.FindBar(a, b);
      VELPolyBar2D* resultBar = m_Result.FindBar(iVertices[i], iVertices[(i + 1) % n]);
      if (inputBar && resultBar) m_Observer->ReactToOffsetBar(inputBar, resultBar);
    }
  }

  /// Each vertex on the offset of an input bar is told as the split of a temporary bar joining
  /// the offsets of that bar's ends.
  HRESULT TellBarPoints(const std::vector<ResultVertex2D>& iLoop, const std::vector<VELPolyVertex2D*>& iVertices) {
    if (!m_Observer) return S_OK;
    for (std::size_t i = 0; i < iLoop.size(); ++i) {
      const ResultVertex2D& r = iLoop[i];
      VELPolyVertex2D* s = r.m_Origin < 0 ? InputVertex(r.m_BarStart) : nullptr;
      VELPolyVertex2D* e = r.m_Origin < 0 ? InputVertex(r.m_BarEnd) : nullptr;
      if (!s || !e) continue;
      const VELMathPoint2D& ps = Poly::Position(s);
      const VELMathPoint2D& pe = Poly::Position(e);
      // The vector from the point's projection on the input bar to the point itself. Applied to
      // both ends it gives the offset bar without needing the distance or its sign. For s (0,0), e
      // (10,0), parameter 0.3 and a point at (3,2), the projection is (3,0), the shift (0,2) and
      // the temporary ends (0,2) and (10,2).
      const VELMathVector2D shift = r.m_Position - (ps + (pe - ps) * r.m_BarParameter);
      VELPolyVertex2D *startOffset = nullptr, *endOffset = nullptr;
      VELPolyBar2D *bar = nullptr, *secondBar = nullptr;
      if (const HRESULT hr = m_Result.AddVertex(ps + shift, startOffset); hr != S_OK) return hr;
      if (const HRESULT hr = m_Result.AddVertex(pe + shift, endOffset); hr != S_OK) return hr;
      // Both ends are told before the bar is added and split, so that the observer already knows
      // their inputs when it has to interpolate at the split.
      m_Observer->ReactToOffsetVertexToVertex(s, startOffset);
      m_Observer->ReactToOffsetVertexToVertex(e, endOffset);
      if (const HRESULT hr = m_Result.AddBar(startOffset, endOffset, bar); hr != S_OK) return hr;
      // The split uses the loop's existing vertex, not a new one, so whatever the observer derives
      // here is attached to the vertex that stays in the result.
      if (const HRESULT hr = m_Result.SplitBar(bar, iVertices[i], secondBar); hr != S_OK) return hr;
      // The two halves of the temporary bar go with its ends, leaving the loop's vertex with the
      // loop's own bars.
      if (const HRESULT hr = m_Result.RemoveVertex(startOffset); hr != S_OK) return hr;
      if (const HRESULT hr = m_Result.RemoveVertex(endOffset); hr != S_OK) return hr;
    }
    return S_OK;
  }

  const VELPolyPolygon2D& m_Input;
  VELPolyPolygon2D& m_Result;
  VELPolyOffsetObserver2D* m_Observer;
  // Input vertex by result vertex index, null where there is none; GetOriginVertex reads it after
  // the run.
  std::vector<VELPolyVertex2D*>& m_Origins;
};

/// Unregisters the observer however the build ends.
class ScopedRegistration {
public:
  ScopedRegistration(VELPolyPolygon2D& ioPolygon, VELPolyPolygonObserver2D* iObserver)
      : m_Polygon(ioPolygon), m_Observer(iObserver) {
    if (m_Observer) m_Polygon.RegisterObserver(m_Observer);
  }
  ~ScopedRegistration() {
    if (m_Observer) m_Polygon.UnregisterObserver(m_Observer);
  }
  // A copy would unregister the same observer a second time.
  ScopedRegistration(const ScopedRegistration&) = delete;
  ScopedRegistration& operator=(const ScopedRegistration&) = delete;

private:
  VELPolyPolygon2D& m_Polygon;
  VELPolyPolygonObserver2D* m_Observer;
};

}  // namespace

VELPolyOffsetOper2D::VELPolyOffsetOper2D(const VELPolyPolygon2D& iPolygon, const VELTolerance* iTolerance,
                                         VELSoftwareConfiguration* iConfiguration)
    : m_Polygon(iPolygon), m_Tolerance(iTolerance ? iTolerance : &VELGetDefaultTolerance()),
      m_Configuration(iConfiguration) {}

HRESULT VELPolyOffsetOper2D::Run(double iDistance, double iSag, VELPolyPolygon2D*& oResult) {
  return Run(iDistance, VELPolyRoundedOffsetBehavior2D(iSag), oResult);
}

HRESULT VELPolyOffsetOper2D::Run(double iDistance, const VELPolyOffsetBehavior2D& iBehavior, VELPolyPolygon2D*& oResult) {
  // The previous run's state is dropped before anything can fail, so GetOriginVertex answers null
  // after every failure, including the injected one below.
  oResult = nullptr;
  m_Result = nullptr;
  m_OriginByResultIndex.clear();
  if (vel::testing::ShouldFail("VELPolyOffsetOper2D::Run")) {
    VEL_LOG_ERROR("offset by " << iDistance << " failed (injected)");
    return E_FAIL;
  }
  vel::offset2d::OffsetSettings2D settings;
  // Each branch sets only the fields its join needs. The others keep their defaults, which pass
  // the checks below: a sharp run keeps the arc tolerance of 0.1, a rounded one the clean distance
  // of 0.
  if (iBehavior.IsRounded()) {
    settings.m_Join = vel::offset2d::eRoundJoin;
    settings.m_ArcTolerance = iBehavior.GetSag();
  } else {
    settings.m_Join = iBehavior.GetFlag() == 0 ? vel::offset2d::eMiterJoin : vel::offset2d::eSquareJoin;
    settings.m_MiterLimit = kSharpMiterLimit;
    settings.m_CleanDistance = iBehavior.GetTolerance();
  }
  // The finite test is needed beside the range test because a NaN compares false with any limit. A
  // distance of 0 is accepted.
  if (!std::isfinite(iDistance) || std::abs(iDistance) > vel::offset2d::kMaxCoordinate ||
      !(std::isfinite(settings.m_ArcTolerance) && settings.m_ArcTolerance > 0.0) ||
      !(std::isfinite(settings.m_CleanDistance) && settings.m_CleanDistance >= 0.0)) {
    VEL_LOG_ERROR("invalid offset: distance " << iDistance << ", sag " << settings.m_ArcTolerance << ", tolerance "
                                              << settings.m_CleanDistance);
    return E_INVALIDARG;
  }
  try {
    std::vector<ResultFace2D> faces;
    const int code = vel::offset2d::OffsetFaces(CollectFaces(m_Polygon), iDistance, settings, faces);
    if (code != vel::offset2d::eOffsetOk) {
      VEL_LOG_ERROR("offset engine code " << code << " (2: coordinate not finite or beyond "
                                          << vel::offset2d::kMaxCoordinate << ", 3: internal) for distance "
                                          << iDistance << " on " << m_Polygon.GetNbVertices() << " vertices");
      return E_FAIL;
    }
    // Owns the polygon until the release at the end, so an early return or an exception deletes
    // the partial result.
    auto result = std::make_unique<VELPolyPolygon2D>();
    result->SetOrientation(m_Polygon.GetOrientation());
    HRESULT hr = S_OK;
    {
      // The inner block ends the registration while the polygon still exists and before the caller
      // gets it, also when Build throws.
      ScopedRegistration registration(*result, m_Observer);
      hr = ResultBuilder(m_Polygon, *result, m_Observer, m_OriginByResultIndex).Build(faces);
    }
    if (hr != S_OK) {
      m_OriginByResultIndex.clear();
      VEL_LOG_ERROR("building the offset polygon failed with " << hr << " for distance " << iDistance);
      // Codes other than E_OUTOFMEMORY become E_FAIL, so a positive code that stopped the build
      // cannot reach the caller as a success.
      return hr == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
    }
    // Set only once nothing can fail any more. The pointer is not owned: the caller may delete the
    // polygon, and GetOriginVertex only compares the address.
    m_Result = result.get();
    oResult = result.release();
    return S_OK;
  } catch (const std::bad_alloc&) {
    m_OriginByResultIndex.clear();
    VEL_LOG_ERROR("out of memory offsetting " << m_Polygon.GetNbVertices() << " vertices by " << iDistance);
    return E_OUTOFMEMORY;
  } catch (...) {
    m_OriginByResultIndex.clear();
    // An observer's exception, or any other: the run fails.
    VEL_LOG_ERROR("unexpected exception offsetting " << m_Polygon.GetNbVertices() << " vertices by " << iDistance);
    return E_FAIL;
  }
}

VELPolyVertex2D* VELPolyOffsetOper2D::GetOriginVertex(const VELPolyVertex2D* iResultVertex) const {
  // The index means something only within the last result; a vertex of another polygon would pick
  // an unrelated entry.
  if (!iResultVertex || !m_Result || iResultVertex->GetPolygon() != m_Result) return nullptr;
  const auto index = static_cast<std::size_t>(Poly::GetIndex(iResultVertex));
  // A vertex the caller adds to the result later can have an index past the table's end, and gets
  // null.
  return index < m_OriginByResultIndex.size() ? m_OriginByResultIndex[index] : nullptr;
}
