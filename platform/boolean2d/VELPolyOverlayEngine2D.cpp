// The exact engine: a CGAL arrangement of the input bars on the exact-constructions kernel, with
// consolidated curve data naming the input bars of every edge. This is the only translation unit
// of the 2D Boolean that includes CGAL.
#include "boolean2d/VELPolyOverlayEngine2D.h"

#include "boolean2d/VELPolySegmentContacts2D.h"

#include <pthread.h>

#include <CGAL/Arr_consolidated_curve_data_traits_2.h>
#include <CGAL/Arr_default_overlay_traits.h>
#include <CGAL/Arr_extended_dcel.h>
#include <CGAL/Arr_overlay_2.h>
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Interval_nt.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <set>
#include <unordered_map>

namespace vel::boolean2d {
namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Point = Kernel::Point_2;
using Segment = Kernel::Segment_2;
using SegmentTraits = CGAL::Arr_segment_traits_2<Kernel>;
using Traits = CGAL::Arr_consolidated_curve_data_traits_2<SegmentTraits, int>;
using Dcel = CGAL::Arr_extended_dcel<Traits, int, int, int>;
using Arrangement = CGAL::Arrangement_2<Traits, Dcel>;

// Inputs above this many bars run on a thread with a large stack: freeing the exact numbers'
// expression trees recurses, and the default 8 MB stack has been seen to overflow on large
// arrangements.
constexpr size_t kLargeStackBarCount = 20000;
constexpr size_t kLargeStackBytes = size_t(512) << 20;

bool IsValidInput(const OverlayInput2D& iInput) {
  for (const VELMathPoint2D& p : iInput.m_Vertices)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  const int n = int(iInput.m_Vertices.size());
  for (const InputBar2D& bar : iInput.m_Bars) {
    if (bar.m_Start < 0 || bar.m_Start >= n || bar.m_End < 0 || bar.m_End >= n) return false;
    if (bar.m_Operand != 0 && bar.m_Operand != 1) return false;
  }
  return true;
}

Point ToPoint(const VELMathPoint2D& p) { return Point(p.x, p.y); }

// True when the bars of the curves meet only at shared vertices (same index) and no two of
// their vertices share a position: the operand's own sweep then needs no intersection test
// (simple loops, the common operand). Checked exactly on the input doubles.
bool AreDisjointBars(const OverlayInput2D& iInput, const std::vector<Traits::Curve_2>& iCurves) {
  std::vector<std::pair<int, int>> segments;
  std::vector<int> vertices;
  segments.reserve(iCurves.size());
  for (const Traits::Curve_2& curve : iCurves) {
    const InputBar2D& bar = iInput.m_Bars[size_t(curve.data())];
    segments.emplace_back(bar.m_Start, bar.m_End);
    vertices.push_back(bar.m_Start);
    vertices.push_back(bar.m_End);
  }
  std::sort(vertices.begin(), vertices.end());
  vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
  if (HasCoincidentPoints2D(iInput.m_Vertices, vertices)) return false;
  SegmentContacts2D contacts;
  FindSegmentContacts2D(iInput.m_Vertices, segments, true, contacts);
  return contacts.IsClean();
}

// iSingleSweep: one sweep-line pass over all bars. Otherwise each operand's bars are swept into
// an arrangement of their own and the two arrangements are overlaid (a sweep over the edges of
// both, which merges the bar lists of the edges they share). Both build the same arrangement.
void InsertBars(const OverlayInput2D& iInput, bool iSingleSweep, Arrangement& ioArrangement) {
  std::vector<Traits::Curve_2> curves[2];
  for (size_t b = 0; b < iInput.m_Bars.size(); ++b) {
    const InputBar2D& bar = iInput.m_Bars[b];
    const VELMathPoint2D& s = iInput.m_Vertices[bar.m_Start];
    const VELMathPoint2D& e = iInput.m_Vertices[bar.m_End];
    if (s == e) continue;  // a bar of zero length bounds nothing
    const int pass = iSingleSweep ? 0 : bar.m_Operand;
    curves[pass].emplace_back(Segment(ToPoint(s), ToPoint(e)), int(b));
  }
  if (iSingleSweep || curves[0].empty() || curves[1].empty()) {
    for (const auto& list : curves)
      if (!list.empty()) CGAL::insert(ioArrangement, list.begin(), list.end());
    return;
  }
  Arrangement operands[2];
  for (int k = 0; k < 2; ++k) {
    if (AreDisjointBars(iInput, curves[k])) {
      std::vector<Traits::X_monotone_curve_2> pieces;
      pieces.reserve(curves[k].size());
      for (const Traits::Curve_2& curve : curves[k])
        pieces.emplace_back(SegmentTraits::X_monotone_curve_2(curve), Traits::Data_container(curve.data()));
      CGAL::insert_non_intersecting_curves(operands[k], pieces.begin(), pieces.end());
    } else
      CGAL::insert(operands[k], curves[k].begin(), curves[k].end());
  }
  CGAL::Arr_default_overlay_traits<Arrangement> overlayTraits;
  CGAL::overlay(operands[0], operands[1], ioArrangement, overlayTraits);
}

// Exact coordinates of a vertex, rounded toward zero to double (error below one ulp); an
// exactly representable value comes back exactly.
VELMathPoint2D RoundPoint(const Point& p) {
  return VELMathPoint2D(CGAL::to_double(CGAL::exact(p.x())), CGAL::to_double(CGAL::exact(p.y())));
}

struct PointHash {
  size_t operator()(const VELMathPoint2D& p) const {
    const std::hash<double> hash;
    return hash(p.x) * 0x9E3779B97F4A7C15ull ^ hash(p.y);
  }
};

struct Exporter {
  const OverlayInput2D& m_Input;
  Arrangement& m_Arrangement;
  OverlayArrangement2D& m_Out;
  std::vector<Arrangement::Vertex_handle> m_VertexHandles;
  std::vector<int> m_Unrounded;  ///< vertices made at crossings, not rounded yet

  void NumberCells() {
    int i = 0;
    for (auto v = m_Arrangement.vertices_begin(); v != m_Arrangement.vertices_end(); ++v) {
      v->set_data(i++);
      m_VertexHandles.push_back(v);
    }
    i = 0;
    for (auto f = m_Arrangement.faces_begin(); f != m_Arrangement.faces_end(); ++f) f->set_data(i++);
    i = 0;
    for (auto e = m_Arrangement.edges_begin(); e != m_Arrangement.edges_end(); ++e) {
      e->set_data(i++);
      e->twin()->set_data(i++);
    }
  }

  // An input vertex's coordinates are doubles: their intervals are points, and no exact
  // number is needed to read them; a vertex made at a crossing is rounded from its exact value.
  void ExportVertices() {
    std::unordered_map<VELMathPoint2D, std::vector<int>, PointHash> inputsAt;
    inputsAt.reserve(m_Input.m_Vertices.size());
    for (size_t v = 0; v < m_Input.m_Vertices.size(); ++v) inputsAt[m_Input.m_Vertices[v]].push_back(int(v));
    m_Out.m_Vertices.resize(m_VertexHandles.size());
    m_Out.m_VertexOfInput.assign(m_Input.m_Vertices.size(), -1);
    for (size_t i = 0; i < m_VertexHandles.size(); ++i) {
      const Point& p = m_VertexHandles[i]->point();
      ArrangementVertex2D& out = m_Out.m_Vertices[i];
      const auto x = CGAL::approx(p.x()), y = CGAL::approx(p.y());
      if (x.inf() != x.sup() || y.inf() != y.sup()) {
        m_Unrounded.push_back(int(i));  // no double: no input vertex; rounded once edges are known
        continue;
      }
      out.m_Position = VELMathPoint2D(x.inf(), y.inf());
      auto found = inputsAt.find(out.m_Position);
      if (found != inputsAt.end()) {
        out.m_InputVertices = found->second;
        for (int input : out.m_InputVertices) m_Out.m_VertexOfInput[input] = int(i);
      }
    }
  }

  // The vertices made at crossings, rounded: all of them (iAll), or those ending a kept edge.
  void RoundMadeVertices(bool iAll) {
    std::vector<char> kept(m_Out.m_Vertices.size(), char(iAll));
    for (const ArrangementEdge2D& edge : m_Out.m_Edges) {
      if (!edge.m_Kept) continue;
      const ArrangementHalfedge2D& h = m_Out.m_Halfedges[size_t(edge.m_Halfedge)];
      kept[size_t(h.m_Source)] = kept[size_t(h.m_Target)] = 1;
    }
    for (int v : m_Unrounded)
      if (kept[size_t(v)]) m_Out.m_Vertices[size_t(v)].m_Position = RoundCrossing(v);
  }

  // The rounded position of a vertex made at a crossing, from two input bars through it that
  // are not parallel: the same exact value as the arrangement's point, but computed from the
  // input doubles in a few exact operations, where the point's own exact value would replay
  // the whole chain of constructions that made it (tens of microseconds a vertex).
  VELMathPoint2D RoundCrossing(int iVertex) const {
    using Exact = std::decay_t<decltype(CGAL::exact(Kernel::FT()))>;
    std::vector<int> bars;
    auto circulator = m_VertexHandles[size_t(iVertex)]->incident_halfedges();
    const auto first = circulator;
    do {
      for (const BarOnEdge2D& onEdge : m_Out.m_Edges[size_t(circulator->data() / 2)].m_Bars) bars.push_back(onEdge.m_Bar);
    } while (++circulator != first);
    std::sort(bars.begin(), bars.end());
    bars.erase(std::unique(bars.begin(), bars.end()), bars.end());
    const auto ends = [&](int iBar, Exact oEnds[4]) {
      const VELMathPoint2D& a = m_Input.m_Vertices[size_t(m_Input.m_Bars[size_t(iBar)].m_Start)];
      const VELMathPoint2D& b = m_Input.m_Vertices[size_t(m_Input.m_Bars[size_t(iBar)].m_End)];
      oEnds[0] = Exact(a.x), oEnds[1] = Exact(a.y), oEnds[2] = Exact(b.x) - oEnds[0], oEnds[3] = Exact(b.y) - oEnds[1];
    };
    Exact p[4], q[4];
    for (size_t i = 0; i < bars.size(); ++i) {
      ends(bars[i], p);
      for (size_t j = i + 1; j < bars.size(); ++j) {
        ends(bars[j], q);
        const Exact denominator = p[2] * q[3] - p[3] * q[2];
        if (CGAL::sign(denominator) == CGAL::ZERO) continue;  // parallel: no crossing of these two
        const Exact t = ((q[0] - p[0]) * q[3] - (q[1] - p[1]) * q[2]) / denominator;
        return VELMathPoint2D(CGAL::to_double(p[0] + t * p[2]), CGAL::to_double(p[1] + t * p[3]));
      }
    }
    return RoundPoint(m_VertexHandles[size_t(iVertex)]->point());
  }

  void ExportHalfedgesAndEdges() {
    m_Out.m_Halfedges.resize(m_Arrangement.number_of_halfedges());
    m_Out.m_Edges.resize(m_Arrangement.number_of_edges());
    int edgeIndex = 0;
    for (auto e = m_Arrangement.edges_begin(); e != m_Arrangement.edges_end(); ++e, ++edgeIndex) {
      Arrangement::Halfedge_handle halves[2] = {e, e->twin()};
      for (auto h : halves) {
        ArrangementHalfedge2D& out = m_Out.m_Halfedges[h->data()];
        out.m_Source = h->source()->data();
        out.m_Target = h->target()->data();
        out.m_Twin = h->twin()->data();
        out.m_Next = h->next()->data();
        out.m_Face = h->face()->data();
        out.m_Edge = edgeIndex;
      }
      ArrangementEdge2D& edge = m_Out.m_Edges[edgeIndex];
      edge.m_Halfedge = e->data();
      const bool edgeLeftToRight = e->direction() == CGAL::ARR_LEFT_TO_RIGHT;
      for (int bar : e->curve().data()) {
        const InputBar2D& input = m_Input.m_Bars[bar];
        const bool barLeftToRight = m_Input.m_Vertices[input.m_Start] < m_Input.m_Vertices[input.m_End];
        edge.m_Bars.push_back({bar, barLeftToRight == edgeLeftToRight});
      }
      std::sort(edge.m_Bars.begin(), edge.m_Bars.end(),
                [](const BarOnEdge2D& a, const BarOnEdge2D& b) { return a.m_Bar < b.m_Bar; });
    }
  }

  void ExportFaces() {
    m_Out.m_Faces.resize(m_Arrangement.number_of_faces());
    for (auto f = m_Arrangement.faces_begin(); f != m_Arrangement.faces_end(); ++f)
      m_Out.m_Faces[f->data()].m_Unbounded = f->is_unbounded();
  }

  // Each bar's halfedges sorted from its start to its end (exact order of their sources).
  void ExportBarPieces() {
    m_Out.m_BarPieces.assign(m_Input.m_Bars.size(), {});
    for (const ArrangementEdge2D& edge : m_Out.m_Edges)
      for (const BarOnEdge2D& onEdge : edge.m_Bars) {
        const int h = onEdge.m_AlongHalfedge ? edge.m_Halfedge : m_Out.m_Halfedges[edge.m_Halfedge].m_Twin;
        m_Out.m_BarPieces[onEdge.m_Bar].push_back(h);
      }
    for (size_t b = 0; b < m_Out.m_BarPieces.size(); ++b) {
      std::vector<int>& pieces = m_Out.m_BarPieces[b];
      if (pieces.size() < 2) continue;
      const InputBar2D& bar = m_Input.m_Bars[b];
      const CGAL::Comparison_result wanted =
          m_Input.m_Vertices[bar.m_Start] < m_Input.m_Vertices[bar.m_End] ? CGAL::SMALLER : CGAL::LARGER;
      std::sort(pieces.begin(), pieces.end(), [&](int a, int c) {
        const Point& pa = m_VertexHandles[m_Out.m_Halfedges[a].m_Source]->point();
        const Point& pc = m_VertexHandles[m_Out.m_Halfedges[c].m_Source]->point();
        return CGAL::compare_xy(pa, pc) == wanted;
      });
    }
  }

  void ExportCrossingBars() {
    for (size_t v = 0; v < m_Out.m_Vertices.size(); ++v) {
      ArrangementVertex2D& vertex = m_Out.m_Vertices[v];
      if (!vertex.m_InputVertices.empty()) continue;
      std::set<int> bars;
      auto circulator = m_VertexHandles[v]->incident_halfedges();
      const auto first = circulator;
      do {
        for (const BarOnEdge2D& onEdge : m_Out.m_Edges[circulator->data() / 2].m_Bars) bars.insert(onEdge.m_Bar);
      } while (++circulator != first);
      auto it = bars.begin();
      if (it != bars.end()) vertex.m_CrossingBars[0] = *it++;
      if (it != bars.end()) vertex.m_CrossingBars[1] = *it;
    }
  }

  // Exact orientation of a loop: shoelace sum in interval arithmetic, exact when undecided.
  bool IsCounterClockwise(const std::vector<int>& iLoop) const {
    {
      using Interval = CGAL::Interval_nt<false>;
      CGAL::Protect_FPU_rounding<true> protection;
      Interval area(0);
      for (int h : iLoop) {
        const Point& s = m_VertexHandles[m_Out.m_Halfedges[h].m_Source]->point();
        const Point& t = m_VertexHandles[m_Out.m_Halfedges[h].m_Target]->point();
        area += CGAL::approx(s.x()) * CGAL::approx(t.y()) - CGAL::approx(t.x()) * CGAL::approx(s.y());
      }
      if (area.inf() > 0) return true;
      if (area.sup() < 0) return false;
    }
    std::decay_t<decltype(CGAL::exact(Kernel::FT()))> exactArea(0);
    for (int h : iLoop) {
      const Point& s = m_VertexHandles[m_Out.m_Halfedges[h].m_Source]->point();
      const Point& t = m_VertexHandles[m_Out.m_Halfedges[h].m_Target]->point();
      exactArea += CGAL::exact(s.x()) * CGAL::exact(t.y()) - CGAL::exact(t.x()) * CGAL::exact(s.y());
    }
    return exactArea > 0;
  }
};

// True when the kept edges, with their rounded ends, still form the same embedding: no two
// kept vertices share a rounded position, the rounded edges meet only at shared ends, and every
// result loop keeps its orientation (a sliver loop can turn over without any crossing).
bool IsRoundingSound(const OverlayArrangement2D& iOut) {
  bool anyMadeVertex = false;
  std::vector<std::pair<int, int>> kept;
  std::vector<int> keptVertices;
  for (const ArrangementEdge2D& edge : iOut.m_Edges) {
    if (!edge.m_Kept) continue;
    const ArrangementHalfedge2D& h = iOut.m_Halfedges[edge.m_Halfedge];
    kept.emplace_back(h.m_Source, h.m_Target);
    keptVertices.push_back(h.m_Source);
    keptVertices.push_back(h.m_Target);
    anyMadeVertex = anyMadeVertex || iOut.m_Vertices[h.m_Source].m_InputVertices.empty() ||
                    iOut.m_Vertices[h.m_Target].m_InputVertices.empty();
  }
  if (!anyMadeVertex) return true;  // every kept position is an input double: nothing moved
  std::sort(keptVertices.begin(), keptVertices.end());
  keptVertices.erase(std::unique(keptVertices.begin(), keptVertices.end()), keptVertices.end());
  std::vector<VELMathPoint2D> positions;
  positions.reserve(iOut.m_Vertices.size());
  for (const ArrangementVertex2D& vertex : iOut.m_Vertices) positions.push_back(vertex.m_Position);
  if (HasCoincidentPoints2D(positions, keptVertices)) return false;  // two vertices rounded together
  SegmentContacts2D contacts;
  FindSegmentContacts2D(positions, kept, true, contacts);
  if (!contacts.IsClean()) return false;
  std::vector<int> loop;
  for (const ResultLoop2D& result : iOut.m_Loops) {
    loop.clear();
    for (int h : result.m_Halfedges) loop.push_back(iOut.m_Halfedges[size_t(h)].m_Source);
    if (LoopOrientation2D(positions, loop) != (result.m_IsOuter ? 1 : -1)) return false;
  }
  return true;
}

OverlayCode BuildOnce(const OverlayInput2D& iInput, const OverlayRequest2D& iRequest,
                      OverlayArrangement2D& oOut) {
  Arrangement arrangement;
  InsertBars(iInput, iRequest.m_SingleSweep, arrangement);
  Exporter exporter{iInput, arrangement, oOut, {}, {}};
  exporter.NumberCells();
  exporter.ExportVertices();
  exporter.ExportHalfedgesAndEdges();
  if (!iRequest.m_ResultOnly) exporter.RoundMadeVertices(true);
  exporter.ExportFaces();
  if (!iRequest.m_ResultOnly) {
    exporter.ExportBarPieces();
    exporter.ExportCrossingBars();
  }
  ClassifyFaces2D(iInput.m_Bars, oOut);
  SelectByRule2D(iRequest, oOut);
  if (iRequest.m_ResultOnly) exporter.RoundMadeVertices(false);
  AssembleResultFaces2D([&](const std::vector<int>& loop) { return exporter.IsCounterClockwise(loop); }, oOut);
  if (!iRequest.m_SkipRoundingCheck && !IsRoundingSound(oOut)) return eOverlayRoundingFailed;
  return eOverlayOk;
}

// Rounds of iterated rounding tried when rounding the crossings once breaks the embedding.
constexpr int kMaxRoundingRounds = 4;

// The bars of the next round of iterated rounding: every piece of every current bar, between
// the rounded positions of its ends, carrying its bar's operand, group and winding (each bar
// becomes the polyline through its rounded crossings, so the faces' loops stay closed). The
// original input vertices keep their indices; the rounded crossings are appended after them.
// ioBarOrigin maps each current bar to the original bar it follows, and is updated.
OverlayInput2D RoundedBars(const OverlayInput2D& iCurrent, const OverlayArrangement2D& iFull,
                           std::vector<int>& ioBarOrigin) {
  OverlayInput2D next;
  next.m_Vertices = iCurrent.m_Vertices;
  std::vector<int> indexOf(iFull.m_Vertices.size(), -1);
  for (size_t v = 0; v < iFull.m_Vertices.size(); ++v) {
    const ArrangementVertex2D& vertex = iFull.m_Vertices[v];
    if (!vertex.m_InputVertices.empty()) {
      indexOf[v] = vertex.m_InputVertices.front();
      continue;
    }
    indexOf[v] = int(next.m_Vertices.size());
    next.m_Vertices.push_back(vertex.m_Position);
  }
  std::vector<int> origin;
  for (size_t b = 0; b < iCurrent.m_Bars.size(); ++b)
    for (int h : iFull.m_BarPieces[b]) {
      InputBar2D piece = iCurrent.m_Bars[b];
      piece.m_Start = indexOf[size_t(iFull.m_Halfedges[size_t(h)].m_Source)];
      piece.m_End = indexOf[size_t(iFull.m_Halfedges[size_t(h)].m_Target)];
      next.m_Bars.push_back(piece);
      origin.push_back(ioBarOrigin[b]);
    }
  ioBarOrigin = std::move(origin);
  return next;
}

// Gives an arrangement built on rounded bars the provenance of the original input: input
// vertices are the first iOriginalVertexCount, bars map through iBarOrigin (whose pieces
// follow each other in bar order), and a vertex at a crossing rounded in an earlier round is
// a made vertex again, naming the two lowest original bars through it.
void RestoreProvenance(size_t iOriginalVertexCount, size_t iOriginalBarCount, const std::vector<int>& iBarOrigin,
                       bool iResultOnly, OverlayArrangement2D& ioOut) {
  for (ArrangementEdge2D& edge : ioOut.m_Edges) {
    for (BarOnEdge2D& onEdge : edge.m_Bars) onEdge.m_Bar = iBarOrigin[size_t(onEdge.m_Bar)];
    std::sort(edge.m_Bars.begin(), edge.m_Bars.end(), [](const BarOnEdge2D& a, const BarOnEdge2D& b) {
      return a.m_Bar != b.m_Bar ? a.m_Bar < b.m_Bar : a.m_AlongHalfedge < b.m_AlongHalfedge;
    });
    edge.m_Bars.erase(std::unique(edge.m_Bars.begin(), edge.m_Bars.end(),
                                  [](const BarOnEdge2D& a, const BarOnEdge2D& b) {
                                    return a.m_Bar == b.m_Bar && a.m_AlongHalfedge == b.m_AlongHalfedge;
                                  }),
                      edge.m_Bars.end());
  }
  ioOut.m_VertexOfInput.resize(iOriginalVertexCount);
  std::vector<std::set<int>> barsAt(iResultOnly ? 0 : ioOut.m_Vertices.size());
  if (!iResultOnly)
    for (const ArrangementHalfedge2D& h : ioOut.m_Halfedges)
      for (const BarOnEdge2D& onEdge : ioOut.m_Edges[size_t(h.m_Edge)].m_Bars)
        barsAt[size_t(h.m_Target)].insert(onEdge.m_Bar);
  for (size_t v = 0; v < ioOut.m_Vertices.size(); ++v) {
    ArrangementVertex2D& vertex = ioOut.m_Vertices[v];
    std::vector<int>& inputs = vertex.m_InputVertices;
    if (inputs.empty()) {
      vertex.m_CrossingBars[0] = vertex.m_CrossingBars[1] = -1;
    } else {
      inputs.erase(std::remove_if(inputs.begin(), inputs.end(), [&](int i) { return size_t(i) >= iOriginalVertexCount; }),
                   inputs.end());
      if (!inputs.empty()) continue;
    }
    if (iResultOnly) continue;
    auto it = barsAt[v].begin();
    if (it != barsAt[v].end()) vertex.m_CrossingBars[0] = *it++;
    if (it != barsAt[v].end()) vertex.m_CrossingBars[1] = *it;
  }
  if (iResultOnly) return;
  std::vector<std::vector<int>> pieces(iOriginalBarCount);
  for (size_t b = 0; b < iBarOrigin.size(); ++b) {
    std::vector<int>& list = pieces[size_t(iBarOrigin[b])];
    list.insert(list.end(), ioOut.m_BarPieces[b].begin(), ioOut.m_BarPieces[b].end());
  }
  ioOut.m_BarPieces = std::move(pieces);
}

// One build; when rounding the crossings once breaks the embedding, iterated rounding: the
// arrangement is built again on the bars cut at their rounded crossings (doubles, so exact
// again), whose own new crossings are rounded in turn, until the rounded result is sound or
// the rounds run out. A vertex rounded in one round stays where it is, so no point moves by
// more than about an ulp a round.
OverlayCode BuildUnguarded(const OverlayInput2D& iInput, const OverlayRequest2D& iRequest,
                           OverlayArrangement2D& oOut) {
  OverlayCode code = BuildOnce(iInput, iRequest, oOut);
  if (code != eOverlayRoundingFailed) return code;
  OverlayRequest2D full = iRequest;
  full.m_ResultOnly = false;
  full.m_SkipRoundingCheck = true;
  std::vector<int> barOrigin(iInput.m_Bars.size());
  for (size_t b = 0; b < barOrigin.size(); ++b) barOrigin[b] = int(b);
  OverlayInput2D current = iInput;
  for (int round = 0; round < kMaxRoundingRounds; ++round) {
    OverlayArrangement2D rounded;
    code = BuildOnce(current, full, rounded);
    if (code != eOverlayOk) return code;
    current = RoundedBars(current, rounded, barOrigin);
    oOut = OverlayArrangement2D();
    code = BuildOnce(current, iRequest, oOut);
    if (code == eOverlayOk) {
      RestoreProvenance(iInput.m_Vertices.size(), iInput.m_Bars.size(), barOrigin, iRequest.m_ResultOnly, oOut);
      return eOverlayOk;
    }
    if (code != eOverlayRoundingFailed) return code;
  }
  return eOverlayRoundingFailed;
}

OverlayCode BuildGuarded(const OverlayInput2D& iInput, const OverlayRequest2D& iRequest,
                         OverlayArrangement2D& oOut) {
  try {
    return BuildUnguarded(iInput, iRequest, oOut);
  } catch (const std::exception&) {
    return eOverlayInternalError;
  } catch (...) {
    return eOverlayInternalError;
  }
}

struct LargeStackJob {
  const OverlayInput2D* m_Input;
  const OverlayRequest2D* m_Request;
  OverlayArrangement2D* m_Out;
  OverlayCode m_Code = eOverlayInternalError;
};

void* RunLargeStackJob(void* iJob) {
  auto* job = static_cast<LargeStackJob*>(iJob);
  job->m_Code = BuildGuarded(*job->m_Input, *job->m_Request, *job->m_Out);
  return nullptr;
}

// Runs the build on a joined helper thread with a large stack; falls back to the calling
// thread when such a thread cannot be made.
OverlayCode BuildOnLargeStack(const OverlayInput2D& iInput, const OverlayRequest2D& iRequest,
                              OverlayArrangement2D& oOut) {
  LargeStackJob job{&iInput, &iRequest, &oOut};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return BuildGuarded(iInput, iRequest, oOut);
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, kLargeStackBytes) == 0 &&
                       pthread_create(&thread, &attributes, &RunLargeStackJob, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return BuildGuarded(iInput, iRequest, oOut);
  pthread_join(thread, nullptr);
  return job.m_Code;
}

}  // namespace

OverlayCode BuildOverlayArrangement2D(const OverlayInput2D& iInput, const OverlayRequest2D& iRequest,
                                      OverlayArrangement2D& oArrangement) {
  oArrangement = OverlayArrangement2D();
  if (!IsValidInput(iInput)) return eOverlayInvalidInput;
  const OverlayCode code = iInput.m_Bars.size() >= kLargeStackBarCount
                               ? BuildOnLargeStack(iInput, iRequest, oArrangement)
                               : BuildGuarded(iInput, iRequest, oArrangement);
  if (code != eOverlayOk) oArrangement = OverlayArrangement2D();
  return code;
}

}  // namespace vel::boolean2d
