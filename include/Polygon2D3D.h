#pragma once
/// Polygon2D3D: a planar polygon whose vertices carry a height.
///
/// The 2D polygon (`_Polygon`, faces of loops and wires) is shared by copies; the heights
/// (`_MapZ`, keyed by the 2D vertex index `Poly::Index`) belong to each copy. A vertex without an
/// entry has height 0, and every read of a height here looks the index up with insertion: the
/// read adds the entry with 0, so reading operations are not const.
///
/// Building from 3D curves:
/// - a curve is closed when the distance from its first to its last point is below
///   `kClosedCurveGap` (strictly; a gap of exactly that value is open);
/// - a closed curve becomes a face of its first count - 1 points (the last, which repeats the
///   first, is left out); an open one a wire of all its points, or, in the list constructor with
///   iCloseOpenCurves, a face of the curve walked back to its start (p0 ... p(n-1), p(n-2) ...
///   p1, one vertex per point, each walked-back point carrying the height of the point whose
///   position it repeats);
/// - an empty curve makes no cell; a face needs 3 points and a wire 2 after the builders drop
///   consecutive repeated points: a shorter curve makes no cell;
/// - with iOverlay the polygon is overlaid on itself, so that crossings of its own bars become
///   vertices (wires are kept, cut where they cross; a crossing's height is interpolated along
///   the bars it splits). A walked-back face, which encloses no area and which the overlay would
///   drop, is added after the overlay instead, with its vertices of equal position merged: its
///   loop then uses each bar once each way and stands for the polyline it walks (an outward
///   offset gives the band around that polyline, an inward one nothing: Polygon2D3DOper.h).
/// Every vertex made by a constructor has its height; new polygons get orientation label 1.
///
/// Failure: none of these operations reports an error; a curve the builders refuse makes no cell.
/// Thread-safety: a Polygon2D3D is used by one thread at a time (reads insert heights). Copies on
/// other threads may share `_Polygon` (its count is atomic) as long as nobody edits it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VELTORExport.h"
#include "body/VELPolyBody.h"
#include "math/VELMathPoint.h"
#include "polygon2d/VELPolyBuildSimplePolygonOper2D.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIO2D.h"

class VELTOR_EXPORT Polygon2D3D {
public:
  /// Ends of a curve closer than this (strictly) make it closed; same unit as the points.
  static constexpr double kClosedCurveGap = 0.1;

  /// Sets the height of each vertex a face builder makes to the z of its input point, and, when
  /// a vertex-to-point map is given, maps the vertex index to the input point index.
  class MapZ : public VELPolyBuildSimplePolygonOper2D::Observer {
  public:
    MapZ(const std::vector<VELMathPoint>& iPoints, std::map<int, double>& ioMapZ,
         std::map<int, int>* oVertexToPoint = nullptr)
        : m_Points(iPoints), m_MapZ(ioMapZ), m_VertexToPoint(oVertexToPoint) {}
    void Map(int iPointIndex, VELPolyVertex2D* iVertex) override;

  private:
    const std::vector<VELMathPoint>& m_Points;
    std::map<int, double>& m_MapZ;
    std::map<int, int>* m_VertexToPoint;
  };

  /// The same for the vertices a wire builder makes (no vertex-to-point map).
  class MapZWire : public VELPolyBuildSimpleWireOper2D::Observer {
  public:
    MapZWire(const std::vector<VELMathPoint>& iPoints, std::map<int, double>& ioMapZ)
        : m_Points(iPoints), m_MapZ(ioMapZ) {}
    void Map(int iPointIndex, VELPolyVertex2D* iVertex) override;

  private:
    const std::vector<VELMathPoint>& m_Points;
    std::map<int, double>& m_MapZ;
  };

  /// Carries heights through a copy: the copy of a vertex gets the source vertex's height
  /// (0 when the source has none). Faces, loops and bars: nothing.
  class CopyUpdate : public VELPolyCopyOper2D::Observer {
  public:
    explicit CopyUpdate(std::map<int, double> iSourceMapZ) : m_SourceMapZ(std::move(iSourceMapZ)) {}
    void Map(VELPolyVertex2D* iSource, VELPolyVertex2D* iCopy) override;
    using VELPolyCopyOper2D::Observer::Map;
    std::map<int, double>& GetTargetMapZ() { return m_TargetMapZ; }

  private:
    std::map<int, double> m_SourceMapZ;
    std::map<int, double> m_TargetMapZ;
  };

  /// Forwards every copy callback to each observer of its list, in list order.
  class MultiUpdate : public VELPolyCopyOper2D::Observer {
  public:
    explicit MultiUpdate(std::vector<VELPolyCopyOper2D::Observer*> iObservers) : m_Observers(std::move(iObservers)) {}
    void Map(VELPolyFace2D* iSource, VELPolyFace2D* iCopy) override;
    void Map(VELPolyLoop2D* iSource, VELPolyLoop2D* iCopy) override;
    void Map(VELPolyBar2D* iSource, VELPolyBar2D* iCopy) override;
    void Map(VELPolyVertex2D* iSource, VELPolyVertex2D* iCopy) override;

  private:
    std::vector<VELPolyCopyOper2D::Observer*> m_Observers;
  };

  /// Writes each vertex's height as printf's "%f" does, in the classic locale.
  class ZStreamer : public VELPolyPolygonIO2D::UserStreamer {
  public:
    explicit ZStreamer(std::map<int, double>* ioMapZ) : m_MapZ(ioMapZ) {}
    std::string GetVertexText(VELPolyVertex2D* iVertex) override;

  private:
    std::map<int, double>* m_MapZ;
  };

  /// Null polygon, no height.
  Polygon2D3D() = default;
  /// One polygon from several curves, in list order (see the file comment).
  Polygon2D3D(std::vector<std::vector<VELMathPoint>> iCurves, bool iOverlay, bool iCloseOpenCurves);
  /// One polygon from one curve: a face when closed, a wire when open. oVertexToPoint (may be
  /// null) receives, for a closed curve only, created vertex index -> input point index.
  Polygon2D3D(std::vector<VELMathPoint> iPoints, bool iOverlay, std::map<int, int>* oVertexToPoint);
  /// Share the polygon, copy the heights.
  Polygon2D3D(const Polygon2D3D& iOther) = default;
  Polygon2D3D& operator=(const Polygon2D3D& iOther);
  /// Take the polygon and the heights; the source is left null and empty.
  Polygon2D3D(Polygon2D3D&& ioOther) noexcept;
  Polygon2D3D& operator=(Polygon2D3D&& ioOther) noexcept;
  ~Polygon2D3D() = default;

  /// Closes a point list by walking back along it: returns 1 and leaves the list when its ends
  /// are closer than kClosedCurveGap (an empty list counts as closed: nothing to close);
  /// otherwise prints the gap and both end points on the output stream, appends the points from
  /// count - 2 down to 0 and returns 0.
  static long DoCloseLoop(std::vector<VELMathPoint>& ioPoints);

  /// Writes the polygon with each vertex's height as polygon text (VELPolyPolygonIO2D) to iPath;
  /// a null polygon or a failed write writes nothing more.
  void Dump(std::string iPath);

  /// A deep copy with the heights carried over; iObserver (may be null) is told of every copied
  /// cell too. A null polygon clones to a new empty one.
  Polygon2D3D Clone(VELPolyCopyOper2D::Observer* iObserver = nullptr);

  /// Every vertex index -> (x, y, height).
  std::map<int, VELMathPoint> ComputeMapVertex2DVELMathPoint();

  /// One point list per loop of every face that is not a hole (face by face, outer loop first;
  /// not closed: the first point is not repeated), then one per wire. With iStartPoint each loop
  /// list starts at its point nearest to it (the first of equally near points); wires are never
  /// rotated.
  std::vector<std::vector<VELMathPoint>> To3DPoints(const VELMathPoint* iStartPoint = nullptr);

  /// A new body of 3D wire edges: one closed polyline per loop (first point repeated at the end,
  /// two distinct body vertices at its ends), then one open polyline per wire.
  rpl::SharedPtr<VELPolyBody> To3DWireBody();

  /// The height of a vertex index, read with insertion (0 and a new entry when missing).
  double GetZ(int iVertexIndex) { return _MapZ[iVertexIndex]; }

  std::shared_ptr<VELPolyPolygon2D> _Polygon;
  std::map<int, double> _MapZ;

private:
  /// Loop and wire vertex lists of the polygon, in the order of To3DPoints.
  void CollectChains(std::vector<std::vector<VELPolyVertex2D*>>& oLoops,
                     std::vector<std::vector<VELPolyVertex2D*>>& oWires) const;
  std::vector<VELMathPoint> ToPoints(const std::vector<VELPolyVertex2D*>& iVertices);
  /// Adds one curve (face or wire) to the polygon.
  void AddCurve(const std::vector<VELMathPoint>& iPoints, bool iCloseOpenCurves, std::map<int, int>* oVertexToPoint);
  /// Adds a curve that walks a polyline out and back, then merges its repeated vertices.
  void AddWalkedBackCurve(const std::vector<VELMathPoint>& iPoints, bool iCloseOpenCurves,
                          std::map<int, int>* oVertexToPoint);
  void OverlaySelf();
};
