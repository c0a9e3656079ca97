#pragma once
/// Face polygons and wire triangulation of the wire supports: the 2D band of a face as a polygon,
/// wires cut at abscissas, the triangulation with the anchor-driven flip decision, copies of
/// polygon lists with a vertex map, the vertex pool that merges the vertices of the meshes made
/// from them, mesh and body conversions, ray casting, and the observer that follows vertices
/// through the body thickening and tapers the thick support near its anchors.
///
/// Frame: the wire supports' 2D frame (x along the wire, y across); the thick body in 3D.
/// Thread-safety: the free functions touch only their arguments; one pool, one observer, one
/// thread.
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "VELTORWireSupportCommonKeepBiggestFace.h"
#include "body/VELPolyBody.h"
#include "body/VELPolyBodyUnaryObserver.h"
#include "exact/VELPolyExactArithmetic.h"
#include "math/VELMathBox.h"
#include "math/VELMathBox2D.h"
#include "math/VELMathPoint.h"
#include "math/VELMathPoint2D.h"
#include "math/VELMathVector.h"
#include "mesh/VELIPolyMesh.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "spatial/VELPolyBaseSpatialPartitionOper.h"
#include "system/VELKIBErrorTypes.h"

namespace VELTORWireSupportCommon {

/// Anchor heights of 2D vertices (ordered by address).
using AnchorHeightMap = std::map<const VELPolyVertex2D*, double>;
/// A copied 2D vertex -> the source vertex it was copied from.
using MappingVertexNewToOld = std::map<VELPolyVertex2D*, VELPolyVertex2D*>;

/// Adds the band between two wires as one face of PolygonContainer: the second wire (its y moved
/// by iOffsetSecond) then the first wire reversed (y moved by iOffsetFirst), each stretched by
/// iExtension at both ends along x when iExtension > 0. The vertices made for each wire go, in
/// that wire's own order, into the matching out list when given. The polygon's orientation
/// becomes 1 on success.
/// 0; 21 when a wire has fewer than 2 points (polygon untouched); 37 when the face cannot be made
/// (the vertices stay). A vertex that cannot be added is logged and left out.
VELKIBErrorTypes AddFaceToPolygon(VELPolyPolygon2D& PolygonContainer, const std::vector<VELMathPoint2D>& iFirstWire,
                                  const std::vector<VELMathPoint2D>& iSecondWire,
                                  std::vector<VELPolyVertex2D*>* oFirstVertices,
                                  std::vector<VELPolyVertex2D*>* oSecondVertices, double iOffsetFirst,
                                  double iOffsetSecond, double iExtension);

/// The wire with its ends moved 10.0 outward along x and a point inserted at each abscissa that
/// falls strictly inside a segment (interpolated on it). Abscissas are taken whole. A wire of
/// fewer than 2 points is returned unchanged.
std::vector<VELMathPoint2D> CutPolylineAtAbscissas(const std::vector<VELMathPoint2D>& iWire,
                                                   std::vector<double> iAbscissas);

class WireTriangulationTool {
public:
  /// What the flip decision reads during one triangulation.
  struct FlipBarContext {
    const AnchorHeightMap* _TopZs = nullptr;
    const AnchorHeightMap* _BotZs = nullptr;
    VELPolyExactArithmetic _Arithmetic;
  };

  /// Copies keep the values of a vertex-keyed map: the copy of a key takes its value and the
  /// source key is erased.
  class MyLocalUpdater : public VELPolyCopyOper2D::Observer {
  public:
    explicit MyLocalUpdater(AnchorHeightMap* iMap) : _Map(iMap) {}
    void Map(VELPolyVertex2D* iSource, VELPolyVertex2D* iCopy) override;
    using VELPolyCopyOper2D::Observer::Map;

  private:
    AnchorHeightMap* _Map;
  };

  /// Merges near-coincident vertices of a mesh: `GetOrAddVertex` returns the id of a vertex of
  /// the pool closer than the tolerance, or adds the point. The grid starts at 10 x 10 x 10 cells
  /// over the box and is refined as vertices come so that a cell holds a bounded number of them;
  /// a point outside the box goes to the nearest border cell, so equal points always meet.
  class VertexPoolMaker {
  public:
    template <class T, int NX, int NY, int NZ>
    class VELPolySpatialPartitionsPoints;

    /// The mesh is borrowed and must outlive the pool.
    VertexPoolMaker(VELIPolyMesh& iMesh, const VELMathBox& iBox);
    ~VertexPoolMaker();
    VertexPoolMaker(const VertexPoolMaker&) = delete;
    VertexPoolMaker& operator=(const VertexPoolMaker&) = delete;

    int GetOrAddVertex(const VELMathPoint& iPoint, double iTolerance);
    /// The ids of every pool vertex in the cells within iRadius of the point, cell by cell.
    std::vector<int> GetNearVertexIds(const VELMathPoint& iPoint, double iRadius) const;
    int GetNbCells() const;

    std::map<int, VELMathPoint> _Points;

  private:
    void Insert(int iId, const VELMathPoint& iPoint);
    void Refine();
    std::unique_ptr<VELPolyBaseSpatialPartitionOper> _Partition;
    std::vector<std::unique_ptr<VELPolySpatialPartitionCell>> _Cells;
    VELIPolyMesh* _Mesh;
    VELMathBox _Box;
  };

  /// Triangulates the polygon in place, the regulariser flipping bars as `ExternalFlipBar` says.
  /// 0; 1 for a null polygon; 4 when the triangulator fails or leaves no face, vertex or bar.
  static VELKIBErrorTypes CallTriangulation(VELPolyPolygon2D* PolygonToTriangulate,
                                            const VELPolyExactArithmetic& iArithmetic, const AnchorHeightMap* iTopZs,
                                            const AnchorHeightMap* iBotZs);
  /// The flip decision on the bar V1-V2 between the triangles V1 V2 V3 and V1 V2 V4, from which
  /// corners carry anchor heights: 1 flip, -1 keep, 0 no opinion (also -1 for a null context).
  static int ExternalFlipBar(void* iContext, const VELPolyVertex2D* V1, const VELPolyVertex2D* V2,
                             const VELPolyVertex2D* V3, const VELPolyVertex2D* V4);
};

/// Fills a map copy -> source while a polygon is copied.
class VELPolyPolygon2DMapper : public VELPolyCopyOper2D::Observer {
public:
  explicit VELPolyPolygon2DMapper(MappingVertexNewToOld* iMap) : _MappingVertexNewToOld(iMap) {}
  void Map(VELPolyVertex2D* iSource, VELPolyVertex2D* iCopy) override { (*_MappingVertexNewToOld)[iCopy] = iSource; }
  using VELPolyCopyOper2D::Observer::Map;

private:
  MappingVertexNewToOld* _MappingVertexNewToOld;
};

/// Appends a copy of every source polygon (null for a null entry), filling ioMap when given.
/// 0; 1 when a polygon cannot be made (what was appended stays).
VELKIBErrorTypes CloneVecOfPolygons(const std::vector<VELPolyPolygon2D*>& iSource,
                                    std::vector<VELPolyPolygon2D*>& ioTarget, MappingVertexNewToOld* ioMap = nullptr);
/// Deletes every polygon and empties the list.
void DeleteVecOfPolygons(std::vector<VELPolyPolygon2D*>& ioPolygons);

/// The cell count of a 2D spatial partition over iArea: the area's larger extent measured in
/// half-extents of iReference, plus one, within [100, 5000]; 100 when the ratio is not finite.
unsigned ComputeSpatialPartitionSize(const VELMathBox2D& iArea, const VELMathBox2D& iReference);
/// The smallest side over the boxes divided by 2.1; 0.0 for an empty list.
double ComputeWrappingVoxelSize(const std::vector<VELMathBox2D>& iBoxes);

/// The body itself when it holds volumes, otherwise the body marked solid and converted to a body
/// with volumes.
rpl::SharedPtr<VELPolyBody> ToSolidBody(VELPolyBody& ioBody);
/// A new body of one face on the mesh; with iSolid, one volume of that face and typed solid.
rpl::SharedPtr<VELPolyBody> MeshesToSolidBody(VELIPolySurface& iMesh, bool iSolid);
/// A new mesh holding every face of the body.
rpl::SharedPtr<VELIPolyMesh> BodyToMesh(VELPolyBody& iBody);
/// Per point, the points where the ray from it along iDirection meets the body, in the order the
/// ray caster gives them.
std::vector<std::vector<VELMathPoint>> CastRays(VELPolyBody& iBody, std::vector<VELMathPoint> iPoints,
                                                const VELMathVector& iDirection);

/// Follows every vertex of the thickened body back to the 2D vertex it came from, and tapers the
/// thick wall near its anchors. Vertices are identified by (input face, input vertex id), so the
/// meshes of distinct polygons, each numbered from 0, never share a key.
class FaceMaperObserver : public VELPolyBodyUnaryObserver {
public:
  using InputVertexKey = std::pair<const VELPolyFace*, int>;
  struct VertexOrigin {
    const VELPolyFace* _Face = nullptr;  ///< the input face
    unsigned _Index = 0;                 ///< the vertex id in the result face's surface
    unsigned _ResultFace = 0;            ///< position of the result face in _ResultFaces
  };

  bool IsObserving() const override { return true; }
  void OnSurfaceBegin(const VELPolyFace* iInputFace) override { m_CurrentInputFace = iInputFace; }
  void OnSurfaceEnd(VELPolyFace* iResultFace, VELPolyBodyCellIterator& iInputCells) override;
  void OnSurfaceVertex(int iInputVertex, const VELPolyBodyCellPoint& iPoint) override;
  void OnSurfaceEnd(VELPolyFace* iResultFace, const VELPolyBodyCell& iInputCell) override;

  /// Moves the two copies of each anchor vertex towards each other: at anchor height z (bottom map
  /// z = bottom[v], H = m_HeightBottom, S = m_ShrinkBot; top map z = -top[v], H = m_HeightTop,
  /// S = m_ShrinkTop), with z clamped to [0, H], each copy moves by (other - self) x 0.5 x
  /// (1 - z / H) x S. A vertex whose H is not positive or S is 0, that is in neither map, or that
  /// has other than two records does not move.
  void ShrinkBorder(const AnchorHeightMap& iTopZs, const AnchorHeightMap& iBotZs, double m_HeightTop,
                    double m_HeightBottom, double m_ShrinkTop, double m_ShrinkBot);

  std::map<InputVertexKey, const VELPolyVertex2D*> _IndexTo2DVertex;
  std::map<std::pair<const VELPolyVertex2D*, InputVertexKey>, std::vector<VertexOrigin>> _VertexOrigins;
  std::vector<VELPolyFace*> _ResultFaces;
  std::map<const VELPolyFace*, std::vector<VELPolyFace*>> _InputFaceToResultFaces;

private:
  const VELPolyFace* m_CurrentInputFace = nullptr;
};

}  // namespace VELTORWireSupportCommon
