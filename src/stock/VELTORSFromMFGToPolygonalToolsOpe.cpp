#include "VELTORSFromMFGToPolygonalToolsOpe.h"

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "stream/VELRPLOutput.h"

namespace {

// Appends segment iFrom -> iTo to ioContour with the contour's alternating flag.
void WriteSegment(VELMfg::OffsetContour2D& ioContour, bool& ioFlag, const VELMathPoint2D& iFrom,
                  const VELMathPoint2D& iTo) {
  ioContour.push_back(VELMfg::OffsetSegment2D(nullptr, nullptr, ioFlag, iFrom.x, iFrom.y, iTo.x, iTo.y, false));
  ioFlag = !ioFlag;
}

void WriteArcChords(VELMfg::OffsetContour2D& ioContour, bool& ioFlag, const VELMfg::OffsetArc2D& iArc, double iSag) {
  const VELMathPoint2D a = iArc.extremity1(), b = iArc.extremity2();
  const double sweep = iArc.sweep(), radius = iArc.radius();
  const double absoluteSweep = std::fabs(sweep);
  if (absoluteSweep < std::numbers::pi && iSag >= radius * (1.0 - std::cos(0.5 * sweep))) {
    WriteSegment(ioContour, ioFlag, a, b);
    return;
  }
  const double x = 1.0 - iSag / radius;
  if (!(x > -1.0 && x < 1.0)) throw std::runtime_error("Bad sag / Offset values");
  const double count = std::ceil(0.5 * absoluteSweep / std::acos(x));
  if (!(count <= static_cast<double>(std::numeric_limits<int>::max()))) throw std::runtime_error("Bad sag / Offset values");
  const int n = std::max(2, static_cast<int>(count));
  const VELMathPoint2D centre = iArc.center();
  const VELMathVector2D u = a - centre;
  VELMathPoint2D previous = a;
  for (int i = 1; i < n; ++i) {
    const double angle = i * sweep / n;
    const double c = std::cos(angle), s = std::sin(angle);
    const VELMathPoint2D next = centre + VELMathVector2D(u.x * c - u.y * s, u.y * c + u.x * s);
    WriteSegment(ioContour, ioFlag, previous, next);
    previous = next;
  }
  WriteSegment(ioContour, ioFlag, previous, b);
}

VELMfg::OffsetContour2D DiscretizeContour(const VELMfg::OffsetContour2D& iContour, double iSag) {
  VELMfg::OffsetContour2D contour;
  bool flag = true;
  for (const auto& object : iContour) {
    if (object->type() == VELMfg::eOffsetSegment) {
      WriteSegment(contour, flag, object->extremity1(), object->extremity2());
    } else {
      // Anything that is not a segment is an arc; an object of neither kind is kept as its chord.
      const auto* arc = dynamic_cast<const VELMfg::OffsetArc2D*>(object.get());
      if (arc) {
        WriteArcChords(contour, flag, *arc, iSag);
      } else {
        WriteSegment(contour, flag, object->extremity1(), object->extremity2());
      }
    }
  }
  return contour;
}

}  // namespace

std::deque<VELMfg::OffsetZone2D> VELTORSFromMFGToPolygonalToolsOpe::DiscretizeMFGContour(double iSag) const {
  std::deque<VELMfg::OffsetZone2D> zones;
  for (const VELMfg::OffsetZone2D& zone : *m_Zones) {
    VELMfg::OffsetZone2D discretized(DiscretizeContour(zone, iSag));
    for (const VELMfg::OffsetContour2D& hole : zone.holes()) discretized.push_back(DiscretizeContour(hole, iSag));
    zones.push_back(std::move(discretized));
  }
  return zones;
}

namespace {

constexpr const char* kGetPolygonLambda = "VELTORSFromMFGToPolygonalToolsOpe::GetPolygon::<lambda_1>::operator ()";

// The loop of one contour (a vertex per object's first end point, plus an arc's middle), or
// null when it cannot be made; the vertices made for a failed contour are removed again.
VELPolyLoop2D* AddContourLoop(VELPolyPolygon2D& ioPolygon, const VELMfg::OffsetContour2D& iContour) {
  std::vector<VELPolyVertex2D*> vertices;
  vertices.reserve(iContour.size());
  auto abandon = [&]() -> VELPolyLoop2D* {
    for (VELPolyVertex2D* vertex : vertices) ioPolygon.RemoveVertex(vertex);
    return nullptr;
  };
  auto addVertex = [&](const VELMathPoint2D& iPosition) {
    VELPolyVertex2D* vertex = nullptr;
    if (FAILED(ioPolygon.AddVertex(iPosition, vertex)) || !vertex) return false;
    vertices.push_back(vertex);
    return true;
  };
  for (const auto& object : iContour) {
    if (!addVertex(object->extremity1())) return abandon();
    if (object->type() != VELMfg::eOffsetSegment) {
      const auto* arc = dynamic_cast<const VELMfg::OffsetArc2D*>(object.get());
      if (arc && !addVertex(arc->middle())) return abandon();
    }
  }
  VELPolyLoop2D* loop = nullptr;
  if (FAILED(VELPolyPolygonTools2D::AddLoop(ioPolygon, vertices, loop)) || !loop) {
    VELRPLOutput::GetOut() << kGetPolygonLambda << " : error in AllLoop !!!" << "\n";
    return abandon();
  }
  return loop;
}

// Adds iLoop to ioFace, or makes it the outer loop of a new face when ioFace is null.
bool AddLoopToFace(VELPolyPolygon2D& ioPolygon, VELPolyLoop2D* iLoop, VELPolyFace2D*& ioFace) {
  const HRESULT result = ioFace ? ioPolygon.FaceAddLoop(ioFace, iLoop) : ioPolygon.AddFace(iLoop, ioFace);
  if (SUCCEEDED(result) && ioFace && SUCCEEDED(ioPolygon.SetHoleFace(ioFace, false))) return true;
  VELRPLOutput::GetOut() << kGetPolygonLambda << " : error in AddFace !!!" << "\n";
  ioPolygon.RemoveLoop(iLoop);
  return false;
}

}  // namespace

VELPolyPolygon2D* VELTORSFromMFGToPolygonalToolsOpe::GetPolygon() const {
  auto polygon = std::make_unique<VELPolyPolygon2D>();
  for (const VELMfg::OffsetZone2D& zone : *m_Zones) {
    VELPolyFace2D* face = nullptr;
    VELPolyLoop2D* outer = AddContourLoop(*polygon, zone);
    if (!outer || !AddLoopToFace(*polygon, outer, face)) continue;  // its holes go with it
    for (const VELMfg::OffsetContour2D& hole : zone.holes()) {
      if (VELPolyLoop2D* loop = AddContourLoop(*polygon, hole)) AddLoopToFace(*polygon, loop, face);
    }
  }
  polygon->SetOrientation(VELPolyPolygon2D::eCounterClockwise);
  return polygon.release();
}
