// The extruded-polygon sampler. `Sample` runs in two phases so that the thinning keeps the same
// points whatever the number of threads:
//   1. candidates: in parallel over the inputs (and, inside each, over the wall heights), each
//      input's candidate points in their serial order, into that input's own slot;
//   2. thinning: the voxels are split into shards by key; one task per shard walks all
//      candidates in serial order and offers to the voxel set only those of its shard, so each
//      voxel sees its candidates in serial order and keeps the first, as a serial run would.
#include "VELTORSPowderBedExtrudedPolygonSampler.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_for_each.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "VELTORSPowderBedReportLines.h"
#include "exact/VELPolyExactArithmetic.h"
#include "math/VELMathBox2D.h"
#include "polygon2d/VELPolyPointInPolygonOper2D.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "polygon2d/VELPolyPolygonTools2D.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"
#include "math/VELTolerance.h"
#include "polygon2d/VELPolyCopyOper2D.h"
#include "triangulate2d/VELPolyHatchOper2D.h"
#include "triangulate2d/VELPolyTriangulateOper2D.h"

namespace {

using vel::stock::WritePlainLine;
using vel::stock::WriteReportLine;

/// Below this length a segment has no direction and gives no sample.
constexpr double kMinSegmentLength = 1e-12;  // mm
/// An offset this close to a segment's start or end puts the sample on that end.
constexpr double kEndSnapTolerance = 0.0001;  // mm
/// Largest |coordinate| / step: beyond it multiples of the step stop being distinct doubles.
constexpr double kMaxStepsFromOrigin = 1125899906842624.0;  // 2^50
/// Thinning shards: a few per core, so that the shards balance on 8 threads.
constexpr std::size_t kThinningShards = 32;
static_assert(kThinningShards <= 256, "shards are stored in a byte");

const char* const kCapFunction = "VELTORSPowderBedExtrudedPolygonSampler::SamplePolygonAtHeigh";


/// Sum of the loop lengths of every face and the area of the polygon's box: the size of its
/// samples for the candidate estimate.
void MeasurePolygon(const VELPolyPolygon2D* iPolygon, double& oPerimeter, double& oBoxArea) {
  // Both results are cleared before the null test, because CheckInputs passes the same two
  // variables for one polygon after another and must not count an earlier one again.
  oPerimeter = 0.0;
  oBoxArea = 0.0;
  if (!iPolygon) return;
  VELMathBox2D box;
  VELPolyFaceIter2D faceIter(*iPolygon, 0);
  for (const VELPolyFace2D* face = faceIter.Current(); face; face = faceIter.Next()) {
    VELPolyFaceLoopIter2D loopIter(face);
    for (const VELPolyLoop2D* loop = loopIter.Current(); loop; loop = loopIter.Next()) {
      const std::vector<VELMathPoint2D> points = VELPolyPolygonTools2D::GetLoopPoints(loop);
      for (std::size_t k = 0; k < points.size(); ++k) {
        // The modulo adds the closing edge from the last point back to the first: a unit square
        // gives 4, and a loop of one point gives 0.
        oPerimeter += points[k].DistanceTo(points[(k + 1) % points.size()]);
        box.AddInside(points[k]);
      }
    }
  }
  // The box covers holes and notches too, so the area errs on the high side, which suits an
  // estimate used as an upper limit. Without points it stays 0.
  if (!box.IsEmpty()) oBoxArea = (box.GetHigh().x - box.GetLow().x) * (box.GetHigh().y - box.GetLow().y);
}

// The larger of |x| and |y| over all vertices: (3, -7) and (5, 2) give 7. A null polygon gives 0
// and so has no influence on the caller's maximum.
double MaxAbsCoordinate(const VELPolyPolygon2D* iPolygon) {
  double farthest = 0.0;
  if (!iPolygon) return farthest;
  VELPolyVertexIter2D vertices(*iPolygon);
  for (const VELPolyVertex2D* v = vertices.Current(); v; v = vertices.Next()) {
    farthest = std::max({farthest, std::abs(v->GetPosition().x), std::abs(v->GetPosition().y)});
  }
  return farthest;
}

}  // namespace

/// The points offered by all inputs of one run, and the count of those thinned out.
struct VELTORSPowderBedLayerAbstractMesherPriv::InternalVecPoint3D {
  std::vector<std::vector<VELMathPoint>> m_Candidates;  // per input, in serial order
  // The elements are char and not bool because the shards write neighbouring elements of one
  // vector at the same time; std::vector<bool> packs them into shared words, which would be a data
  // race.
  std::vector<std::vector<char>> m_Kept;                // per input, 1 when kept
  std::uint64_t m_Skipped = 0;
};

// A cube of this size has a diagonal of half a step, so two points in one voxel are at most step /
// 2 apart and neighbours a full step apart fall into different voxels. A step of 0.1 gives a size
// of about 0.0289 and a diagonal of 0.05.
float VELTORSPowderBedExtrudedPolygonSampler::ComputeVoxelSize(double iStep) {
  return static_cast<float>(iStep / (2.0 * std::sqrt(3.0)));
}

// The base class gets an unbounded Z range because the heights come from the inputs. Nothing is
// checked here; Sample does that. The voxel set is made once and is not emptied between calls of
// Sample, so use a new sampler for each run.
VELTORSPowderBedExtrudedPolygonSampler::VELTORSPowderBedExtrudedPolygonSampler(double iStep, const VELMathBox& iBox,
                                                                               const std::vector<ExtrudedPolygon>& iInputs,
                                                                               int iStrategy)
    : VELTORSPowderBedLayerAbstractMesherPriv(
          iStep, {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()}),
      m_Inputs(iInputs),
      m_Strategy(iStrategy) {
  const float size = ComputeVoxelSize(iStep);
  m_VoxelSet = std::make_unique<VELKIBSetOf3DPointByVoxel>(iBox, VELMathPointf(size, size, size));
}

// The voxel set adds up its own time while Sample fills it, so the total is reported when the
// sampler goes away. Whoever holds the sampler therefore decides where this line lands in the
// report.
VELTORSPowderBedExtrudedPolygonSampler::~VELTORSPowderBedExtrudedPolygonSampler() {
  WriteReportLine("TIME_SIMU3DMAP=", m_VoxelSet->GetAccumulatedTime());
}

// Runs before any point is made and decides whether Sample may start. The later loops and count
// conversions rely on the bounds set here: a positive finite step, finite heights, coordinates
// that are not too many steps from the origin, and a limited number of candidates.
bool VELTORSPowderBedExtrudedPolygonSampler::CheckInputs() const {
  const double step = GetStep();
  if (!std::isfinite(step) || step <= 0.0 || !m_VoxelSet->IsUsable()) {
    VEL_LOG_ERROR("sampling step " << step << " is not a finite positive length");
    return false;
  }
  double candidates = 0.0, farthest = 0.0;
  for (std::size_t i = 0; i < m_Inputs.size(); ++i) {
    const ExtrudedPolygon& input = m_Inputs[i];
    if (!std::isfinite(input.ZLow) || !std::isfinite(input.ZHigh)) {
      VEL_LOG_ERROR("input " << i << " has a height that is not finite: [" << input.ZLow << ", " << input.ZHigh << "]");
      return false;
    }
    farthest = std::max({farthest, std::abs(input.ZLow), std::abs(input.ZHigh)});
    double perimeter = 0.0, boxArea = 0.0;
    if (input.SampleWall) {
      MeasurePolygon(input.WallPolygon, perimeter, boxArea);
      // Follows ComputeWallHeights: from 0 to 1 with step 0.3 there are 3 + 1 = 4 heights. With a
      // perimeter of 4 that makes 4 * (4 / 0.3 + 1) + 4, about 61 candidates. Change both places
      // together.
      const double heights = std::max(1.0, std::floor((input.ZHigh - input.ZLow) / step)) + 1.0;
      candidates += heights * (perimeter / step + 1.0) + heights;
      farthest = std::max(farthest, MaxAbsCoordinate(input.WallPolygon));
    }
    // A cap whose flag is off becomes null here and is skipped below, so the estimate counts what
    // SampleInput will really offer.
    const VELPolyPolygon2D* caps[3] = {input.SampleTop ? input.TopPolygon1 : nullptr, input.SampleTop ? input.TopPolygon2 : nullptr,
                                       input.SampleBottom ? input.BottomPolygon : nullptr};
    for (const VELPolyPolygon2D* cap : caps) {
      if (!cap) continue;
      MeasurePolygon(cap, perimeter, boxArea);
      // Twice the box's lattice (hatching offers dash ends twice) and the boundary.
      candidates += 2.0 * boxArea / (step * step) + 4.0 * perimeter / step + 4.0;
      farthest = std::max(farthest, MaxAbsCoordinate(cap));
    }
  }
  // With a step of 0.05 the limit lies near 5.6e13 mm.
  if (farthest / step > kMaxStepsFromOrigin) {
    VEL_LOG_ERROR("sampling step " << step << " too small for coordinates up to " << farthest);
    return false;
  }
  // Written as a negated <= so that an estimate that is NaN is refused as well; a plain > would
  // let it through.
  if (!(candidates <= static_cast<double>(kMaxExtrudedSampleCandidates))) {
    VEL_LOG_ERROR("sampling step " << step << " too small: about " << candidates << " candidate points for "
                                   << m_Inputs.size() << " inputs, at most " << kMaxExtrudedSampleCandidates);
    return false;
  }
  return true;
}

// An empty result has two meanings, a refused input or nothing to sample. m_LastFailed tells them
// apart, and ToContainer relies on it, so it is set before anything else.
std::vector<VELMathPoint> VELTORSPowderBedExtrudedPolygonSampler::Sample() {
  m_LastFailed = !CheckInputs();
  m_LastSkipped = 0;
  if (m_LastFailed) return {};
  InternalVecPoint3D run;
  run.m_Candidates.resize(m_Inputs.size());
  // Reads the inputs and their polygons (const) and this sampler's settings; writes only
  // run.m_Candidates[i] for the input i of the task.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m_Inputs.size(), 1), [&](const tbb::blocked_range<std::size_t>& r) {
    // Each task writes into its own slot, so the candidates need no lock and their order does not
    // depend on which task ends first.
    for (std::size_t i = r.begin(); i != r.end(); ++i) SampleInput(m_Inputs[i], run.m_Candidates[i]);
  });
  // Reads the candidates (const); writes only shards[i] and run.m_Kept[i] (sized) for the input
  // i of the task: the shard of every candidate's voxel, computed once.
  std::vector<std::vector<std::uint8_t>> shards(m_Inputs.size());
  run.m_Kept.resize(m_Inputs.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m_Inputs.size(), 1), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      const std::vector<VELMathPoint>& candidates = run.m_Candidates[i];
      shards[i].resize(candidates.size());
      run.m_Kept[i].assign(candidates.size(), 0);
      for (std::size_t k = 0; k < candidates.size(); ++k) {
        // The shard comes from the voxel key, not from the point, so all candidates of one voxel
        // meet in the same task. Keeping it in a byte makes the repeated walks below a cheap
        // comparison.
        shards[i][k] = static_cast<std::uint8_t>(m_VoxelSet->GetShardOf(m_VoxelSet->GetKey(candidates[k]), kThinningShards));
      }
    }
  });
  // Reads the candidates and their shards (const); each shard writes m_Kept[i][k] only for the
  // candidates of its own voxels (every candidate belongs to exactly one shard) and inserts only
  // those voxels into the set (which is concurrent).
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, kThinningShards, 1), [&](const tbb::blocked_range<std::size_t>& r) {
    // Every shard passes over all candidates, inputs in order and points in order. Splitting the
    // candidates among the tasks instead would let a later point claim a voxel before an earlier
    // one.
    for (std::size_t shard = r.begin(); shard != r.end(); ++shard) {
      for (std::size_t i = 0; i < run.m_Candidates.size(); ++i) {
        for (std::size_t k = 0; k < run.m_Candidates[i].size(); ++k) {
          if (shards[i][k] == shard) run.m_Kept[i][k] = m_VoxelSet->Add(run.m_Candidates[i][k]) ? 1 : 0;
        }
      }
    }
  });
  // Gathered serially by input and then by point, so the order of the output is also the same for
  // any number of threads. Every candidate is either kept or counted as skipped.
  std::vector<VELMathPoint> kept;
  for (std::size_t i = 0; i < run.m_Candidates.size(); ++i) {
    for (std::size_t k = 0; k < run.m_Candidates[i].size(); ++k) {
      if (run.m_Kept[i][k]) kept.push_back(run.m_Candidates[i][k]);
      else ++run.m_Skipped;
    }
  }
  m_LastSkipped = run.m_Skipped;
  WriteReportLine("SKIPPEDPOINT_SIMUSAMPLING=", run.m_Skipped);
  return kept;
}

// Null stands for refused inputs or a container that could not be built. Valid inputs that yield
// no point are not a failure here; the empty list goes on to the builder.
template <class T>
rpl::SharedPtr<VELBRENDistanceMapPoints<T>> VELTORSPowderBedExtrudedPolygonSampler::ToContainer() {
  const std::vector<VELMathPoint> samples = Sample();
  if (m_LastFailed) return nullptr;
  rpl::SharedPtr<VELBRENDistanceMapPoints<T>> container = VELBRENBuildDistanceMapPoints<T>(samples);
  if (!container) VEL_LOG_ERROR("no room for " << samples.size() << " samples");
  return container;
}

rpl::SharedPtr<VELBRENDistanceMapPoints<double>> VELTORSPowderBedExtrudedPolygonSampler::SampleForDistanceMapDouble() {
  return ToContainer<double>();
}

rpl::SharedPtr<VELBRENDistanceMapPoints<float>> VELTORSPowderBedExtrudedPolygonSampler::SampleForDistanceMapFloat() {
  return ToContainer<float>();
}

// The order of the calls decides which point survives the thinning, since the first one in a voxel
// wins: top caps come before the bottom cap, and both before the walls. The boundary is walked
// once in 2D and then repeated at each wall height.
bool VELTORSPowderBedExtrudedPolygonSampler::SampleInput(const ExtrudedPolygon& iInput, std::vector<VELMathPoint>& ioPoints) const {
  std::vector<VELMathPoint2D> boundary;
  if (iInput.SampleWall && iInput.WallPolygon) SamplePolygonBoundaryByLength(*iInput.WallPolygon, boundary);
  if (iInput.SampleTop) {
    SamplePolygonAtHeight(iInput.TopPolygon1, iInput.ZHigh, ioPoints);
    SamplePolygonAtHeight(iInput.TopPolygon2, iInput.ZHigh, ioPoints);
  }
  if (iInput.SampleBottom) SamplePolygonAtHeight(iInput.BottomPolygon, iInput.ZLow, ioPoints);
  if (iInput.SampleWall) SampleVertical(boundary, iInput.ZLow, iInput.ZHigh, ioPoints);
  return true;
}

// ioOffset is the distance from iA to the next sample, and on return the distance from iB, so the
// spacing runs on around corners. With step 0.3 and two segments of length 1, the first gives 0,
// 0.3, 0.6 and 0.9 and leaves 0.2; the second gives 0.2, 0.5 and 0.8 and leaves 0.1.
void VELTORSPowderBedExtrudedPolygonSampler::SampleSegment(const VELMathPoint2D& iA, const VELMathPoint2D& iB, double& ioOffset,
                                                           std::vector<VELMathPoint2D>& ioPoints) const {
  const double step = GetStep();
  const double length = iA.DistanceTo(iB);
  // The offset is left as it is, so a degenerate segment does not disturb the spacing; the test
  // also keeps the division by length below away from zero.
  if (length < kMinSegmentLength || !(step > 0.0)) return;
  double t = ioOffset;
  while (t < length) {
    // Snapping moves t as well as the point, so the spacing restarts from the exact corner. After
    // a snap to iB the offset left over is a full step, and the next segment does not give the
    // same corner again.
    if (t < kEndSnapTolerance) {
      ioPoints.push_back(iA);
      t = 0.0;
    } else if (std::abs(t - length) < kEndSnapTolerance) {
      ioPoints.push_back(iB);
      t = length;
    } else {
      ioPoints.push_back(iA + (iB - iA) * (t / length));
    }
    t += step;
  }
  // When the offset is beyond the segment's end, the loop gives no point and the length is merely
  // used up: an offset of 0.2 over a segment of 0.05 leaves 0.15.
  ioOffset = t - length;
}

bool VELTORSPowderBedExtrudedPolygonSampler::SamplePolygonBoundaryByLength(const VELPolyPolygon2D& iPolygon,
                                                                           std::vector<VELMathPoint2D>& ioPoints) const {
  VELPolyFaceIter2D faceIter(iPolygon, 0);
  for (const VELPolyFace2D* face = faceIter.Current(); face; face = faceIter.Next()) {
    VELPolyFaceLoopIter2D loopIter(face);
    for (const VELPolyLoop2D* loop = loopIter.Current(); loop; loop = loopIter.Next()) {
      std::vector<const VELPolyVertex2D*> vertices;
      VELPolyLoopVertexIter2D vertexIter(loop);
      for (const VELPolyVertex2D* v = vertexIter.Current(); v; v = vertexIter.Next()) vertices.push_back(v);
      // Each loop starts afresh at its first vertex. The spacing is not fitted to the loop's
      // length, so the last gap before the start may be shorter than a step.
      double offset = 0.0;
      for (std::size_t k = 0; k < vertices.size(); ++k) {
        VELMathPoint2D a, b;
        // On a failure the points gathered so far stay in ioPoints. The modulo closes the loop
        // with the segment from the last vertex to the first.
        if (VELPolyPolygonTools2D::GetVertexPosition(vertices[k], a) != S_OK ||
            VELPolyPolygonTools2D::GetVertexPosition(vertices[(k + 1) % vertices.size()], b) != S_OK) {
          VEL_LOG_ERROR("VELPolyPolygonTools2D::GetVertexPosition Failed !");
          return false;
        }
        SampleSegment(a, b, offset, ioPoints);
      }
    }
  }
  return true;
}

// Both ends are included, and the last gap takes up the remainder: 0 to 1 with step 0.3 gives 0,
// 0.3, 0.6 and 1. An interval lower than a step gives its low and its high, and one of zero height
// gives the same value twice.
std::vector<double> VELTORSPowderBedExtrudedPolygonSampler::ComputeWallHeights(double iZLow, double iZHigh) const {
  const double step = GetStep();
  const double count = std::floor((iZHigh - iZLow) / step);
  // The count is bounded by the candidate check before any sampling; 1 at least.
  const long long n = !(count >= 1.0) ? 1 : static_cast<long long>(std::min(count, 1e15));
  std::vector<double> heights;
  heights.reserve(static_cast<std::size_t>(n) + 1);
  // Multiplying by i avoids the drift of repeated addition, and the minimum keeps rounding from
  // lifting a height above iZHigh.
  for (long long i = 0; i < n; ++i) heights.push_back(std::min(iZLow + static_cast<double>(i) * step, iZHigh));
  heights.push_back(iZHigh);
  return heights;
}

void VELTORSPowderBedExtrudedPolygonSampler::SampleVertical(const std::vector<VELMathPoint2D>& iPoints, double iZLow, double iZHigh,
                                                            std::vector<VELMathPoint>& ioPoints) const {
  const std::vector<double> heights = ComputeWallHeights(iZLow, iZHigh);
  std::vector<std::vector<VELMathPoint>> perHeight(heights.size());
  // Reads iPoints and heights (const); writes only perHeight[h] for the heights h of the task.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, heights.size(), 1), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t h = r.begin(); h != r.end(); ++h) {
      perHeight[h].reserve(iPoints.size());
      for (const VELMathPoint2D& p : iPoints) perHeight[h].emplace_back(p.x, p.y, heights[h]);
    }
  });
  // Joined in ascending height after the parallel part, so the candidates come out in the order a
  // serial loop would give.
  for (const std::vector<VELMathPoint>& layer : perHeight) ioPoints.insert(ioPoints.end(), layer.begin(), layer.end());
}

// A null polygon is an ordinary case, since either top piece of an input may be absent. A strategy
// outside the three gives no cap points and no message.
void VELTORSPowderBedExtrudedPolygonSampler::SamplePolygonAtHeight(const VELPolyPolygon2D* iPolygon, double iZ,
                                                                   std::vector<VELMathPoint>& ioPoints) const {
  if (!iPolygon) return;
  switch (m_Strategy) {
    case Hatching: SampleByHatching(*iPolygon, iZ, ioPoints); break;
    case Triangulation: SampleByTriangulation(*iPolygon, iZ, ioPoints); break;
    case Grid: SampleByGrid(*iPolygon, iZ, ioPoints); break;
    default: break;
  }
}

void VELTORSPowderBedExtrudedPolygonSampler::SampleByHatching(const VELPolyPolygon2D& iPolygon, double iZ,
                                                              std::vector<VELMathPoint>& ioPoints) const {
  const double step = GetStep();
  // Lines parallel to x through the origin, one every step in y, continuous, in the closed fill
  // so that bars lying on a line are sampled too.
  rpl::SharedPtr<VELIPolyHatchOper2D> hatch =
      rpl::SharedPtr<VELIPolyHatchOper2D>::Attach(VELCreatePolyHatchOper2D(&iPolygon, &VELGetDefaultTolerance(), nullptr, nullptr));
  if (!hatch) {
    WritePlainLine(kCapFunction, " : error in Hatching Run !!!");
    return;
  }
  hatch->SetIncludeBoundary(true);
  VELPolyHatchGenericPattern2D pattern;
  pattern.AddHatchSubPattern(0.0, VELMathPoint2D(0.0, 0.0), VELMathVector2D(0.0, step), {});
  if (FAILED(hatch->Run(pattern, 0.0, 1.0))) {
    WritePlainLine(kCapFunction, " : error in Hatching Run !!!");
    return;
  }
  const rpl::SharedPtr<VELPolyHatchResult2D> result = rpl::SharedPtr<VELPolyHatchResult2D>::Attach(hatch->GetResult());
  std::vector<VELMathPoint2D> along;
  VELPolyHatchDashIter2D dashes(result.Get());
  for (const VELPolyHatchDash2D* dash = dashes.Current(); dash; dash = dashes.Next()) {
    const VELMathPoint2D& a = dash->m_Start;
    const VELMathPoint2D& b = dash->m_End;
    const double length = a.DistanceTo(b);
    along.clear();
    // A dash shorter than a step is represented by its two ends alone. Otherwise points follow
    // every step from a: a length of 1 with step 0.3 adds a itself, 0.3, 0.6 and 0.9.
    if (step <= length) {
      along.push_back(a);
      for (long long k = 1; static_cast<double>(k) * step < length; ++k) {
        along.push_back(a + (b - a) * (static_cast<double>(k) * step / length));
      }
    }
    // The ends are offered ahead of the points between them, so an end wins its voxel over a point
    // that falls close to it. The second offer of a is dropped by the thinning.
    ioPoints.emplace_back(a.x, a.y, iZ);
    ioPoints.emplace_back(b.x, b.y, iZ);
    for (const VELMathPoint2D& p : along) ioPoints.emplace_back(p.x, p.y, iZ);
  }
}

void VELTORSPowderBedExtrudedPolygonSampler::SampleByTriangulation(const VELPolyPolygon2D& iPolygon, double iZ,
                                                                   std::vector<VELMathPoint>& ioPoints) const {
  const double step = GetStep();
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  VELPolyTriangulateOper2D triangulate(arithmetic);
  VELPolyPolygon2D copy;
  // The triangulation works on the polygon it is given, while the input is const and may be read
  // by other tasks at the same time, hence a copy for each call.
  if (FAILED(VELPolyCopyOper2D().Run(iPolygon, copy))) {
    WritePlainLine(kCapFunction, " : error in clone ope");
    return;
  }
  // The copy takes over the source's orientation before it is triangulated.
  copy.SetOrientation(iPolygon.GetOrientation());
  if (FAILED(triangulate.Run(copy))) {
    WritePlainLine(kCapFunction, " : error in TriangulateOpe !!!");
    return;
  }
  VELPolyFaceIter2D faceIter(copy, 1);
  for (const VELPolyFace2D* face = faceIter.Current(); face; face = faceIter.Next()) {
    VELPolyVertex2D* triangle[3] = {nullptr, nullptr, nullptr};
    if (FAILED(VELPolyPolygonTools2D::GetTriangularFace(face, triangle[0], triangle[1], triangle[2]))) {
      // Stops at the first face that is not a triangle; points of the faces before it stay among
      // the candidates.
      WritePlainLine(kCapFunction, " : error in GetTriangularFace !!!");
      return;
    }
    VELMathPoint corners[3];
    for (int k = 0; k < 3; ++k) corners[k] = VELMathPoint(triangle[k]->GetPosition().x, triangle[k]->GetPosition().y, iZ);
    SampleTriangleInteriorP(corners[0], corners[1], corners[2], ioPoints);
    for (int e = 0; e < 3; ++e) {
      const VELMathPoint& a = corners[e];
      const VELMathPoint& b = corners[(e + 1) % 3];
      const double length = a.DistanceTo(b);
      // Points lie strictly between the corners: a length of 1 with step 0.4 gives 0.4 and 0.8,
      // and an edge of exactly one step gives none. An edge common to two triangles is walked for
      // each, and the thinning removes points that share a voxel.
      if (length < step) continue;
      for (long long k = 1; static_cast<double>(k) * step < length; ++k) {
        ioPoints.push_back(a.Lerp(b, static_cast<double>(k) * step / length));
      }
    }
  }
}

void VELTORSPowderBedExtrudedPolygonSampler::SampleByGrid(const VELPolyPolygon2D& iPolygon, double iZ,
                                                          std::vector<VELMathPoint>& ioPoints) const {
  const double step = GetStep();
  std::vector<VELMathPoint2D> boundary;
  // The boundary points are candidates themselves, come ahead of the lattice and so win their
  // voxels. Their box also sets the lattice's origin and extent, which therefore differ from
  // polygon to polygon, unlike the hatch lines.
  SamplePolygonBoundaryByLength(iPolygon, boundary);
  VELMathBox2D box;
  for (const VELMathPoint2D& p : boundary) {
    ioPoints.emplace_back(p.x, p.y, iZ);
    box.AddInside(p);
  }
  if (box.IsEmpty()) return;
  const VELPolyPointInPolygonOper2D inside{VELPolyExactArithmetic(VELPolyExactArithmetic::eDouble)};
  const VELMathPoint2D low = box.GetLow(), high = box.GetHigh();
  // Each coordinate is computed from its index, so rounding does not build up over a long row. A
  // box 1 wide with step 0.3 has columns at 0, 0.3, 0.6 and 0.9 from its low side.
  for (long long j = 0; low.y + static_cast<double>(j) * step <= high.y; ++j) {
    const double y = low.y + static_cast<double>(j) * step;
    for (long long i = 0; low.x + static_cast<double>(i) * step <= high.x; ++i) {
      const VELMathPoint2D p(low.x + static_cast<double>(i) * step, y);
      VELPolyFaceIter2D faceIter(iPolygon, 0);
      for (const VELPolyFace2D* face = faceIter.Current(); face; face = faceIter.Next()) {
        if (face->IsHole()) continue;
        const int answer = inside.IsInsidePolygon(p, iPolygon, face);
        // The first face that accepts the point ends the search, so a point that two faces would
        // accept is offered once.
        if (answer == 0 || answer == 1) {
          ioPoints.emplace_back(p.x, p.y, iZ);
          break;
        }
      }
    }
  }
}

// The inputs are not checked on creation; a bad step or height shows up as a null container when
// the sampler is asked for its samples.
std::unique_ptr<VELTORSPowderBedLayerAbstractMesher> CreateExtrudedPolygonSample(
    double iStep, const VELMathBox& iBox,
    const std::vector<VELTORSPowderBedLayerAbstractMesherPriv::Input::ExtrudedPolygon>& iInputs,
    VELTORSPowderBedLayerAbstractMesherPriv::KingOfSamplingStrategy iStrategy) {
  return std::make_unique<VELTORSPowderBedExtrudedPolygonSampler>(iStep, iBox, iInputs, static_cast<int>(iStrategy));
}
