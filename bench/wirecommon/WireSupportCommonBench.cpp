// The wire supports' multiple union and vertex pool, each against its baseline in the same run:
// - Boolean::DoUnionsMulti of n overlapping boxes (parallel pairwise passes) against the n - 1
//   sequential unions Boolean::DoBoolean makes folding the list from the left. Agreement: the
//   counter "agree" is 1 when both give a body (the Boolean checks its result closed and free of
//   self-intersection) of the same volume within 1e-9 of it (the union is unique; the boxes lie
//   on a binary grid, so the volumes are exact).
// - VertexPoolMaker::GetOrAddVertex of n points, half of them exact repeats of earlier ones
//   (the others at least 0.01 apart, ten times the tolerance), against a hash set of exact
//   coordinates, which answers the same question for such points. Agreement: "agree" is 1 when
//   both keep the same number of vertices. The rate (items per second) must not fall with n on
//   coherent points; scattered points measure the memory system as much as the pool.
// The library's log lines are discarded while the benchmarks run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <unordered_map>
#include <vector>

#include "VELTORWireSupportCommon.h"
#include "VELTORWireSupportCommonBoolean.h"
#include "body/VELPolyBodyShapeBuilder.h"
#include "mesh/VELPolyMeshImpl.h"
#include "stream/VELRPLOutput.h"

namespace {

class QuietOutput {
public:
  QuietOutput() {
    VELRPLOutput::GetOut().SetSink([](std::string_view) {});
  }
  ~QuietOutput() { VELRPLOutput::GetOut().ResetSink(); }
};

/// n boxes climbing a staircase on a binary grid, each overlapping the next.
std::vector<rpl::SharedPtr<VELPolyBody>> Staircase(int iCount) {
  std::vector<rpl::SharedPtr<VELPolyBody>> bodies;
  for (int k = 0; k < iCount; ++k) {
    const double x = 0.75 * k, y = 0.25 * (k % 8);
    bodies.push_back(VELPolyBodyShapeBuilder::BuildBox(
        VELMathBox(VELMathPoint(x, y, 0), VELMathPoint(x + 1, y + 1, 1 + 0.5 * (k % 4))), false));
  }
  return bodies;
}

/// The signed volume enclosed by the body's triangles; false in ioFound for a null body.
double Volume(const VELPolyBody* iBody, bool& ioFound) {
  if (!iBody) {
    ioFound = false;
    return -1.0;
  }
  double volume = 0.0;
  for (int f = 0; f < iBody->GetNbFaces(); ++f) {
    const VELIPolySurface& surface = *iBody->GetFace(f)->GetSurface();
    for (int t = surface.GetNextTriangle(0); t > 0; t = surface.GetNextTriangle(t)) {
      int v[3];
      surface.GetTriangle(t, v);
      VELMathPoint a, b, c;
      surface.GetVertexPosition(v[0], a);
      surface.GetVertexPosition(v[1], b);
      surface.GetVertexPosition(v[2], c);
      volume += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) / 6.0;
    }
  }
  return volume;
}

rpl::SharedPtr<VELPolyBody> SequentialUnion(const std::vector<rpl::SharedPtr<VELPolyBody>>& iBodies,
                                            const VELPolyBodyBooleanOptions& iOptions) {
  rpl::SharedPtr<VELPolyBody> current = iBodies.front();
  for (size_t i = 1; i < iBodies.size() && current; ++i) {
    current = Boolean::DoBoolean(VELPolyBoolean::eBooleanUnion, *current, *iBodies[i], iOptions);
  }
  return current;
}

void ReportUnion(benchmark::State& ioState, const VELPolyBody* iResult,
                 const std::vector<rpl::SharedPtr<VELPolyBody>>& iBodies, const VELPolyBodyBooleanOptions& iOptions,
                 bool iIsBaseline) {
  bool closed = true, otherClosed = true;
  const double volume = Volume(iResult, closed);
  const rpl::SharedPtr<VELPolyBody> other =
      iIsBaseline ? Boolean::DoUnionsMulti(iBodies, iOptions) : SequentialUnion(iBodies, iOptions);
  const double otherVolume = Volume(other.Get(), otherClosed);
  ioState.counters["size"] = static_cast<double>(iBodies.size());
  ioState.counters["volume"] = volume;
  ioState.counters["agree"] = closed && otherClosed && std::fabs(volume - otherVolume) <= 1e-9 * volume ? 1 : 0;
}

void BM_DoUnionsMulti(benchmark::State& ioState) {
  QuietOutput quiet;
  const std::vector<rpl::SharedPtr<VELPolyBody>> bodies = Staircase(static_cast<int>(ioState.range(0)));
  const VELPolyBodyBooleanOptions options = Boolean::DefaultOptions(nullptr, nullptr, true);
  rpl::SharedPtr<VELPolyBody> result;
  for (auto _ : ioState) {
    result = Boolean::DoUnionsMulti(bodies, options);
    benchmark::DoNotOptimize(result.Get());
  }
  ReportUnion(ioState, result.Get(), bodies, options, false);
}

void BM_SequentialUnions(benchmark::State& ioState) {
  QuietOutput quiet;
  const std::vector<rpl::SharedPtr<VELPolyBody>> bodies = Staircase(static_cast<int>(ioState.range(0)));
  const VELPolyBodyBooleanOptions options = Boolean::DefaultOptions(nullptr, nullptr, true);
  rpl::SharedPtr<VELPolyBody> result;
  for (auto _ : ioState) {
    result = SequentialUnion(bodies, options);
    benchmark::DoNotOptimize(result.Get());
  }
  ReportUnion(ioState, result.Get(), bodies, options, true);
}

/// n points: distinct points on a 0.01-step lattice, every other point an exact repeat of an
/// earlier one. Scattered (iCoherent false): random lattice points, repeats of any earlier point.
/// Coherent: the lattice walked row by row, repeats of one of the last 8 distinct points, as a
/// mesh adds the shared corners of neighbouring triangles.
std::vector<VELMathPoint> PoolPoints(int iCount, bool iCoherent) {
  std::mt19937 random(12345);
  const int side = static_cast<int>(std::ceil(std::cbrt(iCount))) + 1;
  std::uniform_int_distribution<int> cell(0, side - 1);
  const double step = 0.01;
  std::vector<VELMathPoint> points, distinct;
  points.reserve(static_cast<size_t>(iCount));
  for (int i = 0; i < iCount; ++i) {
    if (i % 2 == 1) {
      const size_t back = iCoherent ? std::min<size_t>(distinct.size(), 8) : distinct.size();
      points.push_back(distinct[distinct.size() - 1 - static_cast<size_t>(random() % back)]);
    } else if (iCoherent) {
      const int k = i / 2;
      distinct.emplace_back(step * (k % side), step * ((k / side) % side), step * (k / (side * side)));
      points.push_back(distinct.back());
    } else {
      distinct.emplace_back(step * cell(random), step * cell(random), step * cell(random));
      points.push_back(distinct.back());
    }
  }
  return points;
}

struct PointHash {
  size_t operator()(const VELMathPoint& p) const {
    const std::hash<double> h;
    return h(p.x) ^ (h(p.y) * 31) ^ (h(p.z) * 1009);
  }
};
struct PointEqual {
  bool operator()(const VELMathPoint& a, const VELMathPoint& b) const { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

size_t HashedCount(const std::vector<VELMathPoint>& iPoints) {
  std::unordered_map<VELMathPoint, int, PointHash, PointEqual> ids;
  for (const VELMathPoint& p : iPoints) ids.emplace(p, static_cast<int>(ids.size()) + 1);
  return ids.size();
}

void BM_VertexPoolMaker(benchmark::State& ioState) {
  const std::vector<VELMathPoint> points = PoolPoints(static_cast<int>(ioState.range(0)), ioState.range(1) != 0);
  VELMathBox box;
  for (const VELMathPoint& p : points) box.AddInside(p);
  int kept = 0;
  for (auto _ : ioState) {
    rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
    VELTORWireSupportCommon::WireTriangulationTool::VertexPoolMaker pool(*mesh, box);
    for (const VELMathPoint& p : points) benchmark::DoNotOptimize(pool.GetOrAddVertex(p, 0.001));
    kept = mesh->GetNbVertices();
  }
  ioState.SetItemsProcessed(static_cast<int64_t>(ioState.iterations()) * static_cast<int64_t>(points.size()));
  ioState.counters["size"] = static_cast<double>(points.size());
  ioState.counters["agree"] = static_cast<size_t>(kept) == HashedCount(points) ? 1 : 0;
}

void BM_HashedVertexBaseline(benchmark::State& ioState) {
  const std::vector<VELMathPoint> points = PoolPoints(static_cast<int>(ioState.range(0)), ioState.range(1) != 0);
  size_t kept = 0;
  for (auto _ : ioState) {
    kept = HashedCount(points);
    benchmark::DoNotOptimize(kept);
  }
  ioState.SetItemsProcessed(static_cast<int64_t>(ioState.iterations()) * static_cast<int64_t>(points.size()));
  ioState.counters["size"] = static_cast<double>(points.size());
  ioState.counters["agree"] = 1;
}

}  // namespace

BENCHMARK(BM_DoUnionsMulti)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SequentialUnions)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();
// Second argument: 1 coherent, 0 scattered points.
BENCHMARK(BM_VertexPoolMaker)->ArgsProduct({{10000, 100000, 1000000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashedVertexBaseline)->ArgsProduct({{10000, 100000, 1000000}, {1, 0}})->Unit(benchmark::kMillisecond);
