#pragma once
/// Distance operator: for every point of a distance map (VELBRENDistanceMapPoints<double>), its
/// distance to a triangle mesh, written into the map's distance slot of that point.
///
/// Units/frame: those of the points and the mesh (mm, build-plate frame for the stock).
/// Distance: the Euclidean distance from the point to the nearest point of the mesh's surface
///   (its live triangles, degenerate ones counted as the segment or point they reduce to).
/// Option (SetOption), default 0:
///   0 unsigned: the distance, >= 0.
///   1 signed: the same magnitude, NEGATIVE when the point lies inside the volume the mesh
///     bounds and POSITIVE outside it; a point on the surface gets 0 (or the tiny unsigned
///     distance that rounding leaves). Inside means that a ray from the point crosses the mesh
///     an odd number of times (decided with exact predicates; a ray through an edge or a vertex
///     is replaced by another). The triangles' orientation plays no part.
///     Precondition: the mesh is closed in the sense that every edge (a pair of distinct
///     positions) is held by an even number of triangles; otherwise Run returns
///     eKIBInvalidInput without writing any distance.
///   For the stock's distance analysis (option 1) a positive distance is material missing from
///   the mesh the points are measured against: target samples outside the simulated stock are
///   not melted, simulated samples outside the target are over-melted.
///   Any other value: Run returns eKIBInvalidInput.
/// Progress (SetCallable, optional): called on the thread that called Run, after each block of
///   points, with the points done so far and the total; the last call has done == total. Not
///   called for an empty map. An exception thrown by the callable ends the run with
///   eKIBGeometryFailed (distances of later blocks stay NaN).
/// Preconditions (Run): a mesh and a map set (else eKIBNullObject); the mesh has at least one
///   triangle and finite vertex positions, every point is finite (else eKIBInvalidInput; no
///   distance written). Each failure writes one error line.
/// Outputs: the distances of the map, written in place; every distance is written when Run
///   returns 0. An empty map succeeds at once. A refused input writes no distance; a failure
///   while measuring (an exception of the geometry library: eKIBGeometryFailed) leaves the
///   distances of the unfinished blocks NaN.
/// Failure seams: "VELBRENManyPointsToMeshDistanceOpe::Run" (eKIBGeometryFailed, nothing
///   written) and "VELBRENCreateCPUDistanceOpe" (null).
/// Ownership: the mesh and the map are borrowed (the map's count is not taken); both must
///   outlive Run. The operator belongs to whoever the factory gave it to.
/// Thread-safety: one operator per thread; Run reads the mesh only, so several operators may
///   measure against one mesh at once. The run is parallel over the points (oneTBB, in the
///   caller's task arena); each point's distance depends on that point only, so the result is
///   the same whatever the number of threads.
/// Cost: O(T log T) to build the search tree of T triangles, then about O(log T) per point (one
///   more ray query per point with option 1); memory O(T).
#include <cstdint>
#include <functional>
#include <memory>

#include "distance/VELBRENDistanceMapPoints.h"
#include "mesh/VELIPolySurface.h"
#include "system/VELKIBErrorTypes.h"

class VELBRENManyPointsToMeshDistanceOpe {
public:
  /// Points done so far and total, as in VELBRENDistanceAnalysis::ProgressCallable.
  using ProgressCallable = std::function<void(std::uint64_t iDone, std::uint64_t iTotal)>;

  enum Option : int { eUnsignedDistance = 0, eSignedDistance = 1 };

  virtual ~VELBRENManyPointsToMeshDistanceOpe() = default;

  /// The mesh measured against (borrowed).
  virtual void SetMesh(const VELIPolySurface* iMesh) = 0;
  /// The points whose distances are written (borrowed).
  virtual void SetPoints(VELBRENDistanceMapPoints<double>* ioPoints) = 0;
  /// 0 unsigned, 1 signed (see the header comment).
  virtual void SetOption(int iOption) = 0;
  /// The progress callable (a copy is kept; an empty one means none).
  virtual void SetCallable(const ProgressCallable& iCallable) = 0;
  /// Measures every point; 0 or the code of the first failure (see the header comment).
  virtual int Run() = 0;
};

/// A new CPU distance operator (AABB tree of the mesh, parallel over points), owned by the
/// returned pointer; null only when the operator cannot be created.
std::unique_ptr<VELBRENManyPointsToMeshDistanceOpe> VELBRENCreateCPUDistanceOpe();
