#pragma once
/// Surface samples of a triangle mesh by dexels: the points where the lines of three axis-aligned
/// grids of pitch `step` cross the mesh, kept when their z lies in the z range.
///
/// Grids: for each axis a (x, then y, then z) the lines parallel to a through the points whose two
///   other coordinates are integer multiples of the step (i * step, j * step, computed in
///   double): the grids are anchored at the origin, so translating the mesh by a multiple of the
///   step translates the samples. Three directions sample every surface, whatever its normal: a
///   surface of unit normal n gets spacing step / |n_a| from the axis a of largest |n_a| (at most
///   step * sqrt(3)).
/// Crossing: a line crosses a triangle when its foot point lies in the triangle's projection
///   along the line, boundary included (exact predicates); triangles whose projection along a
///   has no area give nothing for that axis (another axis samples them). The crossing's
///   coordinate along the line is interpolated in the triangle. A line through a shared edge
///   or vertex gives one sample per triangle there (equal or nearly equal points).
/// Order: triangles in ascending id; for each, axis x, then y, then z; lines in increasing
///   (i, j). Deterministic and the same whatever the number of threads.
/// Factory: `CreatePolyMeshSampleUsingDexels(step, mesh, zRange)` borrows the mesh (it must
///   outlive the sampler's calls) and returns a new sampler (never null).
/// Failures of the sampling slots (null container, empty `Sample`, one error line): a null mesh,
///   a step that is not finite and > 0, a z range with a NaN end, a mesh with a non-finite
///   position, or more than kMaxDexelSamples candidate crossings (a step far too small for the
///   mesh). A z range with low > high gives no sample (an empty container); so does a mesh
///   without triangles.
/// Failure seam: "CreatePolyMeshSampleUsingDexels" makes the next sampling fail as above.
/// Thread-safety: one sampler per thread; the mesh is only read. Parallel over triangles.
/// Cost: O(T + the number of grid lines crossing each triangle's projected box).
#include <cstddef>
#include <memory>

#include "distance/VELTORSPowderBedLayerAbstractMesher.h"
#include "mesh/VELIPolySurface.h"

/// Candidate crossings beyond which a dexel sampling is refused (about 1.6 GB of points).
constexpr std::size_t kMaxDexelSamples = std::size_t(1) << 26;

std::unique_ptr<VELTORSPowderBedLayerAbstractMesher> CreatePolyMeshSampleUsingDexels(
    double iStep, const VELIPolySurface* iMesh, const VELTORSPowderBedLayerAbstractMesher::ZRange& iZRange);
