#pragma once
/// The interface mesher, the third stage of the stock: the working mesh of the layer stack,
/// built from the layer store's polygons. Every interface between two successive Z intervals
/// (and below the first and above the last) gives a horizontal cap, the symmetric difference of
/// the polygons on its two sides, facing up where only the lower one is melted and down where
/// only the upper one is; every boundary bar of an interval's polygon gives a vertical wall
/// between the interfaces below and above it, facing out of the melt. The interfaces share their
/// vertices with the walls, so the mesh is closed by construction; it is then checked, and its
/// decimated copy handed to the mesh publisher (VELTORSPowderBedMeshPublisher.h).
///
/// State: the working mesh (null until the first rebuild; its triangle ids are those of the cap
///   lists and of the records' wall lists), one cap list per interface (number of Z intervals
///   + 1), whether the working mesh passed the check unchanged since, the Z intervals whose
///   walls or caps changed since the decimated slabs were last published, and the slab size of
///   the decimated copy.
/// Units: mm. Thread-safety: one thread at a time; a rebuild runs the symmetric differences of
///   its interfaces in parallel (m_ParallelZIntervals) and builds the mesh from them in
///   interface order: the same bytes whatever the thread count.
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "VELKIBPolySymmetricDiffOperator.h"
#include "VELTORSPowderBedLayerStore.h"
#include "VELTORSPowderBedMeshPublisher.h"
#include "VELTORSPowderBedSlabDecimator.h"
#include "VELTORSPowderBedStock.h"
#include "mesh/VELIPolyMesh.h"
#include "scenario/VELKIBMoveToolSettings.h"
#include "system/VELKIBErrorTypes.h"
#include "system/VELPolyRefCounted.h"

class VELTORSPowderBedInterfaceMesher {
public:
  /// Mesh vertices of an interface found by their (x, y) position (exact), by vertex id.
  using ExistingVertices = std::map<std::pair<double, double>, int>;
  using TriangleList = std::vector<std::uint32_t>;

  /// Reads m_ParallelZIntervals and m_KeepLayerDifferences of the parameters.
  explicit VELTORSPowderBedInterfaceMesher(const VELTORSPowderBedSimulatorParameters& iParameters)
      : m_Parameters(iParameters) {}

  /// Forgets the working mesh and every list, and makes iNbIntervals + 1 empty cap lists (none
  /// for no interval): the state of a store of iNbIntervals records before any rebuild. The
  /// slab size stays.
  void Reset(std::size_t iNbIntervals);

  /// Rebuilds the working mesh over Z intervals iFirst .. iLast of ioStore: caps of interfaces
  /// iFirst - 1 .. iLast, walls of intervals iFirst - 1 .. iLast + 1 (the neighbours' rims lie
  /// on rebuilt interfaces), the validity check of the working mesh, then the published mesh =
  /// the working mesh decimated within the chordal deviation of the laser discretisation
  /// (ComputeChordalDeviation with iLaserRadius, the smallest laser radius), checked again
  /// (ioPublisher). The published mesh only ever is a mesh that passed the check: when either
  /// check fails, the code is 49 with one error line giving the counts, and the mesh published
  /// before stays. Codes: 0 (also when a callback stops the rebuild: the published mesh is then
  /// the undecimated working mesh when it passes the check, else the mesh published before, with
  /// a warning); 1 (mesh not made); 4 (range outside the Z intervals, or a store whose size the
  /// cap lists do not match); the symmetric difference's and the steps' codes; 49 (a check
  /// failed; or removal, deviation or decimation failed, the published mesh then the
  /// undecimated working mesh).
  /// With m_KeepLayerDifferences, the stored differences of the rebuilt interfaces are dropped
  /// first; every rebuilt interface stores its difference in the record below it
  /// (m_InterfaceAbove, or m_TopCap on the last record).
  /// The decimated copy is kept as slabs of Z intervals (VELTORSPowderBedSlabDecimator.h): only
  /// the slabs within two intervals of the rebuilt range are decimated again. While the slabs
  /// decimate, the callbacks' `OnWatertightInterface` is called again, with the top polygon of
  /// the range, at least every VELPolyDecimateOper::kProgressPeriodSeconds; a stop asked there
  /// stops the decimation at once and publishes the checked undecimated working mesh (code 0,
  /// the stop line written).
  VELKIBErrorTypes Rebuild(const VELKIBMoveToolSettings& iSettings, VELTORSPowderBedLayerStore& ioStore,
                           unsigned int iFirst, unsigned int iLast, double iLaserRadius,
                           VELTORSPowderBedMeshPublisher& ioPublisher);

  /// The working mesh (null before the first rebuild).
  const rpl::SharedPtr<VELIPolyMesh>& GetWorkingMesh() const { return m_WorkingMesh; }
  /// The cap triangles of every interface: list z + 1 for interface z (list 0 the bottom cap).
  const std::vector<TriangleList>& GetCapTriangles() const { return m_CapTriangles; }
  /// Z intervals per slab of the decimated copy (at least 1 is used).
  void SetIntervalsPerSlab(int iIntervals) { m_IntervalsPerSlab = iIntervals; }
  int GetIntervalsPerSlab() const { return m_IntervalsPerSlab; }

  /// Gives every vertex of ioObserver's vertex map a mesh vertex at height iHeight: the id the
  /// other observer of the interface already has for it, else (with iExisting) the mesh vertex
  /// at the same position, else a new one; ioOther gets the same id for the vertices it shares.
  /// Vertices are visited in ascending polygon index. Codes: 0; 1 (null observer or mesh);
  /// 49 (a vertex without position, or a failed addition, with an error line).
  static VELKIBErrorTypes BuildBoundaryVertices(double iHeight, VELKIBPolyBoundaryEdgeObserver* ioObserver,
                                                VELIPolyMesh* ioMesh, VELKIBPolyBoundaryEdgeObserver* ioOther,
                                                const ExistingVertices* iExisting = nullptr);
  /// Triangulates every filled face of the operator's result (exact constrained triangulation,
  /// no new point) into ioMesh with the mesh ids of the observers' vertex maps: faces of A only
  /// face up, faces of B only face down. The ids of the triangles made go to ioTriangles.
  /// Codes: 0; 1 (no result or mesh); 15 (a vertex without mesh id); 49 (triangulation failed).
  static VELKIBErrorTypes BuildCap(const VELKIBPolySymmetricDiffOperator& iOperator, VELIPolyMesh* ioMesh,
                                   TriangleList& ioTriangles);
  /// The walls of one Z interval: for every boundary bar of its polygon, in ascending bar index,
  /// the strip between the bar's pieces on the interface below (iBelow) and above (iAbove),
  /// facing out of the polygon's fill. The ids of the triangles made go to ioTriangles.
  /// Codes: 0; 1 (null argument); 21 (bar maps of different sizes, or pieces that do not
  /// chain); 49 (a bar or vertex missing from a map, or unreadable).
  static VELKIBErrorTypes BuildWalls(VELKIBPolyBoundaryEdgeObserver* iBelow, VELKIBPolyBoundaryEdgeObserver* iAbove,
                                     VELIPolyMesh* ioMesh, TriangleList& ioTriangles);
  /// d = (1 - cos(2 pi / N)) r / 2 with r = iLaserRadius and N the points on a circle (the
  /// settings' in mode 0, else from their tolerance on r), raised to even. Codes: 0; 49 (no
  /// usable N or d, error line).
  static VELKIBErrorTypes ComputeChordalDeviation(const VELKIBMoveToolSettings& iSettings, double iLaserRadius,
                                                  double& oDeviation);
  /// The mesh vertices at height iHeight among the corners of the listed triangles (the walls
  /// and the cap that meet an interface hold all of its vertices).
  static ExistingVertices CollectVerticesAtHeight(const VELIPolyMesh& iMesh, double iHeight,
                                                  std::initializer_list<const TriangleList*> iLists);

private:
  VELTORSPowderBedSimulatorParameters m_Parameters;
  rpl::SharedPtr<VELIPolyMesh> m_WorkingMesh;
  /// One list per horizontal interface of the layer stack: number of Z intervals + 1 lists.
  std::vector<TriangleList> m_CapTriangles;
  /// True while the working mesh is one that passed the validity check unchanged since: the
  /// next rebuild then checks only the triangles near what it changed.
  bool m_WorkingMeshChecked = false;
  /// Z intervals whose walls or caps changed since the decimated slabs were last published
  /// (first > last when none): a rebuild that fails or stops leaves its range here for the
  /// next one to decimate.
  int m_StaleFirst = std::numeric_limits<int>::max();
  int m_StaleLast = -1;
  int m_IntervalsPerSlab = VELTORSPowderBedSlabDecimator::kIntervalsPerSlab;
};
