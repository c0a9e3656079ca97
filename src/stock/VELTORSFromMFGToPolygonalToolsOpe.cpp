#include "VELTORSFromMFGToPolygonalToolsOpe.h"
#include "VELTORSPowderBedReportLines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

#include "VELTORSPowderBedStockSweepRegion.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "stream/VELRPLOutput.h"

namespace vel::stock {

namespace {

// The rotations of one arc's chord points: the count and the (cos, sin) of i t / n depend
// only on the sweep t, the radius and the sag, so they are kept for the next arc.
struct ArcChordTable {
  std::uint64_t m_Sweep = 0, m_Radius = 0, m_Sag = 0;
  bool m_Valid = false;
  bool m_Cut = false;
  std::vector<std::pair<double, double>> m_Rotations;  // i = 1 .. n - 1
};

std::uint64_t BitsOf(double iValue) {
  std::uint64_t bits;
  std::memcpy(&bits, &iValue, sizeof bits);
  return bits;
}

// Fills ioTable for (sweep, radius, sag); throws as DiscretizeMFGContour documents.
void BuildArcChordTable(double iSweep, double iRadius, double iSag, ArcChordTable& ioTable) {
  ioTable.m_Valid = false;
  ioTable.m_Rotations.clear();
  const double absoluteSweep = std::fabs(iSweep);
  ioTable.m_Cut = !(absoluteSweep < std::numbers::pi && iSag >= iRadius * (1.0 - std::cos(0.5 * iSweep)));
  if (ioTable.m_Cut) {
    const double x = 1.0 - iSag / iRadius;
    if (!(x > -1.0 && x < 1.0)) throw std::runtime_error("Bad sag / Offset values");
    const double count = std::ceil(0.5 * absoluteSweep / std::acos(x));
    if (!(count <= static_cast<double>(std::numeric_limits<int>::max())))
      throw std::runtime_error("Bad sag / Offset values");
    const int n = std::max(2, static_cast<int>(count));
    ioTable.m_Rotations.reserve(static_cast<std::size_t>(n - 1));
    for (int i = 1; i < n; ++i) {
      const double angle = i * iSweep / n;
      ioTable.m_Rotations.emplace_back(std::cos(angle), std::sin(angle));
    }
  }
  ioTable.m_Sweep = BitsOf(iSweep);
  ioTable.m_Radius = BitsOf(iRadius);
  ioTable.m_Sag = BitsOf(iSag);
  ioTable.m_Valid = true;
}

}  // namespace

bool ComputeArcChordPoints(const VELMfg::OffsetArc2D& iArc, double iSag, std::vector<VELMathPoint2D>& oInterior) {
  thread_local ArcChordTable table;
  oInterior.clear();
  const double sweep = iArc.sweep(), radius = iArc.radius();
  if (!table.m_Valid || table.m_Sweep != BitsOf(sweep) || table.m_Radius != BitsOf(radius) ||
      table.m_Sag != BitsOf(iSag))
    BuildArcChordTable(sweep, radius, iSag, table);
  if (!table.m_Cut) return false;
  const VELMathPoint2D centre = iArc.center();
  const VELMathVector2D u = iArc.extremity1() - centre;
  oInterior.reserve(table.m_Rotations.size());
  for (const auto& [c, s] : table.m_Rotations)
    oInterior.push_back(centre + VELMathVector2D(u.x * c - u.y * s, u.y * c + u.x * s));
  return true;
}

}  // namespace vel::stock

namespace {

// Appends segment iFrom -> iTo to ioContour with the contour's alternating flag.
void WriteSegment(VELMfg::OffsetContour2D& ioContour, bool& ioFlag, const VELMathPoint2D& iFrom,
                  const VELMathPoint2D& iTo) {
  ioContour.push_back(VELMfg::OffsetSegment2D(nullptr, nullptr, ioFlag, iFrom.x, iFrom.y, iTo.x, iTo.y, false));
  ioFlag = !ioFlag;
}

void WriteArcChords(VELMfg::OffsetContour2D& ioContour, bool& ioFlag, const VELMfg::OffsetArc2D& iArc, double iSag) {
  thread_local std::vector<VELMathPoint2D> interior;
  const VELMathPoint2D a = iArc.extremity1(), b = iArc.extremity2();
  if (!vel::stock::ComputeArcChordPoints(iArc, iSag, interior)) {
    WriteSegment(ioContour, ioFlag, a, b);
    return;
  }
  VELMathPoint2D previous = a;
  for (const VELMathPoint2D& next : interior) {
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
    vel::stock::WritePlainLine(kGetPolygonLambda, " : error in AllLoop !!!");
    return abandon();
  }
  return loop;
}

// Adds iLoop to ioFace, or makes it the outer loop of a new face when ioFace is null.
bool AddLoopToFace(VELPolyPolygon2D& ioPolygon, VELPolyLoop2D* iLoop, VELPolyFace2D*& ioFace) {
  const HRESULT result = ioFace ? ioPolygon.FaceAddLoop(ioFace, iLoop) : ioPolygon.AddFace(iLoop, ioFace);
  if (SUCCEEDED(result) && ioFace && SUCCEEDED(ioPolygon.SetHoleFace(ioFace, false))) return true;
  vel::stock::WritePlainLine(kGetPolygonLambda, " : error in AddFace !!!");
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
