// The height-keeping operators against the bare 2D operators they run, in the same run and on the
// same workloads, so that the ratio is the cost of carrying the heights:
// - DoOffset of a wavy star of n vertices with heights, against VELPolyOffsetOper2D::Run without
//   observer (same distance, same sag);
// - DoBoolean (union) of two such stars, against VELPolyBooleanOper2D on the same operands with
//   exact provenance asked (the engine DoBoolean runs, without the height observers);
// - DoOffset of a walked-back zig-zag polyline of n points (the band around it, heights from the
//   nearest bar), against VELMfg::Compute of the same segments (the sweep alone).
// Agreement: the counter "agree" is 1 when the result's area equals the baseline's within 1e-9
// of it (same engine: offsets and Booleans), or within the sag times the perimeter (the band,
// whose arcs the baseline keeps true); a ratio is worth reading only then.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "Polygon2D3DOper.h"
#include "exact/VELPolyExactArithmetic.h"
#include "offset2d/VELMfgOffsetCompute2D.h"
#include "offset2d/VELPolyOffsetOper2D.h"

namespace {

constexpr double kOffset = 0.5;
constexpr double kSag = 0.05;  // min(|d| / 10, 0.1) for d = 0.5: what DoOffset uses

// A star of n vertices around (iCx, 0), radius 10 +- 2, with heights varying along it.
std::vector<VELMathPoint> Star(int iVertices, double iCx) {
  std::vector<VELMathPoint> curve;
  for (int i = 0; i < iVertices; ++i) {
    const double a = 2.0 * std::numbers::pi * i / iVertices;
    const double r = 10.0 + 2.0 * std::sin(7.0 * a);
    curve.emplace_back(iCx + r * std::cos(a), r * std::sin(a), 5.0 + std::cos(3.0 * a));
  }
  curve.push_back(curve.front());
  return curve;
}

std::vector<VELMathPoint> ZigZag(int iPoints) {
  std::vector<VELMathPoint> curve;
  for (int i = 0; i < iPoints; ++i) curve.emplace_back(i * 0.8, (i % 2) * 1.5 + 0.01 * i, 0.1 * i);
  return curve;
}

double Area(const VELPolyPolygon2D& iPolygon) { return Poly::GetArea(iPolygon); }

void Report(benchmark::State& ioState, int iSize, double iArea, double iReference, double iTolerance) {
  ioState.counters["size"] = iSize;
  ioState.counters["area"] = iArea;
  ioState.counters["agree"] = std::fabs(iArea - iReference) <= iTolerance ? 1 : 0;
}

double RawOffsetArea(Polygon2D3D& ioStar) {
  VELPolyOffsetOper2D offset(*ioStar._Polygon);
  VELPolyPolygon2D* result = nullptr;
  offset.Run(kOffset, kSag, result);
  const double area = result ? Area(*result) : -1.0;
  delete result;
  return area;
}

void BM_DoOffset(benchmark::State& ioState) {
  Polygon2D3D star(Star(static_cast<int>(ioState.range(0)), 0.0), true, nullptr);
  double area = 0.0;
  for (auto _ : ioState) {
    Polygon2D3D result = Polygon2D3DOper::DoOffset(star, kOffset, nullptr);
    area = Area(*result._Polygon);
    benchmark::DoNotOptimize(area);
  }
  const double reference = RawOffsetArea(star);
  Report(ioState, static_cast<int>(ioState.range(0)), area, reference, 1e-9 * reference);
}

void BM_RawOffset(benchmark::State& ioState) {
  Polygon2D3D star(Star(static_cast<int>(ioState.range(0)), 0.0), true, nullptr);
  double area = 0.0;
  for (auto _ : ioState) {
    area = RawOffsetArea(star);
    benchmark::DoNotOptimize(area);
  }
  Report(ioState, static_cast<int>(ioState.range(0)), area, area, 0.0);
}

double RawUnionArea(Polygon2D3D& ioA, Polygon2D3D& ioB) {
  VELPolyPolygon2D target;
  const VELPolyExactArithmetic arithmetic(VELPolyExactArithmetic::eDouble);
  VELPolyBooleanOper2D boolean(&arithmetic);
  boolean.Set(&target, 0, nullptr);
  boolean.SetExactProvenanceRequired();
  boolean.AddOperand(0, *ioA._Polygon);
  boolean.AddOperand(1, *ioB._Polygon);
  return boolean.Run(VELPolyBooleanOper2DBase::eBooleanUnion) == S_OK ? Area(target) : -1.0;
}

void BM_DoBoolean(benchmark::State& ioState) {
  const int n = static_cast<int>(ioState.range(0));
  Polygon2D3D a(Star(n, 0.0), true, nullptr), b(Star(n, 6.0), true, nullptr);
  double area = 0.0;
  for (auto _ : ioState) {
    Polygon2D3D result = Polygon2D3DOper::DoBoolean(a, b, VELPolyBooleanOper2DBase::eBooleanUnion, nullptr, nullptr);
    area = Area(*result._Polygon);
    benchmark::DoNotOptimize(area);
  }
  const double reference = RawUnionArea(a, b);
  Report(ioState, n, area, reference, 1e-9 * reference);
}

void BM_RawBoolean(benchmark::State& ioState) {
  const int n = static_cast<int>(ioState.range(0));
  Polygon2D3D a(Star(n, 0.0), true, nullptr), b(Star(n, 6.0), true, nullptr);
  double area = 0.0;
  for (auto _ : ioState) {
    area = RawUnionArea(a, b);
    benchmark::DoNotOptimize(area);
  }
  Report(ioState, n, area, area, 0.0);
}

double RawSweepArea(const std::vector<VELMathPoint>& iPolyline) {
  VELMfg::OffsetContour2D contour;
  for (std::size_t i = 0; i + 1 < iPolyline.size(); ++i)
    contour.push_back(VELMfg::OffsetSegment2D(nullptr, nullptr, false, {iPolyline[i].x, iPolyline[i].y},
                                              {iPolyline[i + 1].x, iPolyline[i + 1].y}, false));
  VELMfg::OffsetContourList2D contours;
  if (VELMfg::Compute(contour, VELMfg::HomogeneousOffsetParameters(kSag, kSag * kSag, 0, 1, kOffset, 2), contours) != 0)
    return -1.0;
  double area = 0.0;
  for (const VELMfg::OffsetContour2D& c : contours) area += c.ComputeSignedArea();
  return area;
}

void BM_WalkedBackBand(benchmark::State& ioState) {
  const int n = static_cast<int>(ioState.range(0));
  const std::vector<VELMathPoint> polyline = ZigZag(n);
  Polygon2D3D walked(std::vector<std::vector<VELMathPoint>>{polyline}, true, true);
  double area = 0.0;
  for (auto _ : ioState) {
    Polygon2D3D band = Polygon2D3DOper::DoOffset(walked, kOffset, nullptr);
    area = Area(*band._Polygon);
    benchmark::DoNotOptimize(area);
  }
  double length = 0.0;
  for (std::size_t i = 0; i + 1 < polyline.size(); ++i) length += polyline[i].DistanceTo(polyline[i + 1]);
  // The chords of the arcs lie within the sag inside them, on both sides of the polyline.
  Report(ioState, n, area, RawSweepArea(polyline), kSag * 2.0 * (length + std::numbers::pi * kOffset));
}

void BM_RawSweep(benchmark::State& ioState) {
  const std::vector<VELMathPoint> polyline = ZigZag(static_cast<int>(ioState.range(0)));
  double area = 0.0;
  for (auto _ : ioState) {
    area = RawSweepArea(polyline);
    benchmark::DoNotOptimize(area);
  }
  Report(ioState, static_cast<int>(ioState.range(0)), area, area, 0.0);
}

void Ladder(benchmark::internal::Benchmark* ioBench) {
  ioBench->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_DoOffset)->Apply(Ladder);
BENCHMARK(BM_RawOffset)->Apply(Ladder);
BENCHMARK(BM_DoBoolean)->Apply(Ladder);
BENCHMARK(BM_RawBoolean)->Apply(Ladder);
BENCHMARK(BM_WalkedBackBand)->Apply(Ladder);
BENCHMARK(BM_RawSweep)->Apply(Ladder);
BENCHMARK_MAIN();
