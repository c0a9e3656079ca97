// The 2D Boolean operator against raw Clipper and raw CGAL on the same inputs, in the same run.
// Workloads:
// - HatchUnion: the union of n laser capsules (hatch segments swept by a 0.05 mm spot, arcs as
//   chords), the stock's hot path: the operator on its integer backend ("veltor"), on its exact
//   backend ("HatchUnionExact/veltor", the exact engine required and nobody listening), raw
//   Clipper and CGAL's exact polygon sets (Polygon_set_2 on Epeck);
// - HatchUnionThreads: the same union on t threads, each uniting one band of rows of capsules
//   on its own operator (integer backend), then one union of the bands' faces;
// - StarIntersection and StarUnion: two random star polygons of n vertices each, on both
//   backends against Clipper and CGAL;
// - StarOverlay: the overlay with face classification (exact backend; "StarOverlaySweep" with
//   the Bentley-Ottmann request, one sweep over all bars, otherwise the overlay of the operands'
//   own arrangements) against CGAL's arrangement of the same segments (one aggregated insertion,
//   no classification, no rebuild of a polygon);
// - ContactSweepStarUnion and ContactSweepStarIntersection: the integer backend's contact sweep
//   alone on Clipper's loops of the two stars (no baseline: it shows what the check costs).
// How outputs are checked: each library case computes its baseline's area once, outside the
// timed loop, and reports the relative difference ("area_rel_diff"). Where the areas disagree
// beyond the rounding (integer backend: twice the operands' perimeter times the coarser of the
// two grid steps; exact backend: four times the perimeter times one ulp of the largest
// coordinate, the rounding of the crossings to double)
// the case ends with an error, and bench_report gives it no ratio.
#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Boolean_set_operations_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_set_2.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "fixtures/CgalPolygonSetArea.h"
#include "boolean2d/VELPolyBooleanOper2D.h"
#include "boolean2d/VELPolyClipperBoolean2D.h"
#include "boolean2d/VELPolySegmentContacts2D.h"
#include "polygon2d/VELPolyPolygonIterators2D.h"

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Polygon = CGAL::Polygon_2<Kernel>;
using PolygonSet = CGAL::Polygon_set_2<Kernel>;
using Arrangement = CGAL::Arrangement_2<CGAL::Arr_segment_traits_2<Kernel>>;
using Loop = std::vector<VELMathPoint2D>;

constexpr double kSpot = 0.05;          // mm, laser radius
constexpr int kArcChords = 8;           // chords per half circle of a capsule
constexpr double kClipperScale = 0x1p24;  // about 60 nm on these coordinates (mm)
constexpr unsigned kSeed = 20261226;

/// Hatch capsules: segments 0.08 mm apart (neighbours overlap) across a 20 mm field.
std::vector<Loop> BuildCapsules(int iCount) {
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> length(0.5, 6.0), start(0.0, 14.0);
  std::vector<Loop> capsules;
  const int rows = std::max(1, int(std::sqrt(double(iCount)) * 2));
  for (int i = 0; i < iCount; ++i) {
    const double y = 0.08 * (i % rows), x0 = start(rng), x1 = x0 + length(rng);
    Loop loop;
    for (int k = 0; k <= kArcChords; ++k) {  // right end, from bottom to top
      const double a = -M_PI / 2 + M_PI * k / kArcChords;
      loop.push_back({x1 + kSpot * std::cos(a), y + kSpot * std::sin(a)});
    }
    for (int k = 0; k <= kArcChords; ++k) {  // left end, from top to bottom
      const double a = M_PI / 2 + M_PI * k / kArcChords;
      loop.push_back({x0 + kSpot * std::cos(a), y + kSpot * std::sin(a)});
    }
    capsules.push_back(std::move(loop));
  }
  return capsules;
}

/// A star polygon of n vertices around (10, 10): random radii, so its bars cross the other's often.
Loop BuildStar(int iCount, unsigned iSeed) {
  std::mt19937 rng(iSeed);
  std::uniform_real_distribution<double> radius(2.0, 9.0);
  Loop loop;
  for (int i = 0; i < iCount; ++i) {
    const double a = 2 * M_PI * i / iCount, r = radius(rng);
    loop.push_back({10 + r * std::cos(a), 10 + r * std::sin(a)});
  }
  return loop;
}

struct Run {
  double m_Area = 0;
  bool m_Ok = false;
};

class Silent : public VELPolyPolygonObserver2D {};

enum class Backend { eInteger, eExact, eObserved };

/// The operator on the loops: operand 0's loops are faces (overlapping ones merge), operand 1's
/// likewise. eExact: the exact engine required, nobody listening; eObserved: an observer on the
/// result (the exact engine with the full replay).
Run RunOperator(const std::vector<Loop>& iA, const std::vector<Loop>& iB, int iOperation, Backend iBackend,
                bool iBentleyOttmann = false) {
  VELPolyPolygon2D target;
  Silent silent;
  if (iBackend == Backend::eObserved) target.RegisterObserver(&silent);
  VELPolyPolygonOverlayOptions2D options(nullptr);
  if (iBentleyOttmann) options.SetBentleyOttmann(true, 1e-16);
  VELPolyBooleanOper2D oper(options);
  oper.SetExactBackendRequired(iBackend == Backend::eExact);
  oper.Set(&target, 0);
  const std::vector<Loop>* operands[2] = {&iA, &iB};
  for (int operand = 0; operand < 2; ++operand)
    for (const Loop& loop : *operands[operand]) {
      oper.BeginFace(operand);
      std::vector<VELPolyVertex2D*> v(loop.size());
      for (size_t i = 0; i < loop.size(); ++i) oper.AddVertex(operand, loop[i], v[i]);
      for (size_t i = 0; i < loop.size(); ++i) oper.AddBar(operand, v[i], v[(i + 1) % loop.size()], 1);
    }
  Run run;
  VELPolyBooleanOper2D::Observer classify;
  run.m_Ok = SUCCEEDED(oper.Run(iOperation, iOperation == 0 ? &classify : nullptr));
  run.m_Area = Poly::GetArea(target);
  if (iBackend == Backend::eObserved) target.UnregisterObserver(&silent);
  return run;
}

ClipperLib::Paths ToClipper(const std::vector<Loop>& iLoops) {
  ClipperLib::Paths paths;
  for (const Loop& loop : iLoops) {
    ClipperLib::Path path;
    for (const VELMathPoint2D& p : loop)
      path.emplace_back(ClipperLib::cInt(std::llround(p.x * kClipperScale)), ClipperLib::cInt(std::llround(p.y * kClipperScale)));
    paths.push_back(std::move(path));
  }
  return paths;
}

Run RunClipper(const std::vector<Loop>& iA, const std::vector<Loop>& iB, ClipperLib::ClipType iType) {
  ClipperLib::Clipper clipper;
  clipper.AddPaths(ToClipper(iA), ClipperLib::ptSubject, true);
  if (!iB.empty()) clipper.AddPaths(ToClipper(iB), ClipperLib::ptClip, true);
  ClipperLib::Paths solution;
  Run run;
  run.m_Ok = clipper.Execute(iType, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  for (const auto& p : solution) run.m_Area += ClipperLib::Area(p);
  run.m_Area /= kClipperScale * kClipperScale;
  return run;
}

PolygonSet ToPolygonSet(const std::vector<Loop>& iLoops) {
  std::vector<Polygon> polygons;
  for (const Loop& loop : iLoops) {
    Polygon polygon;
    for (const VELMathPoint2D& p : loop) polygon.push_back(Kernel::Point_2(p.x, p.y));
    if (polygon.is_clockwise_oriented()) polygon.reverse_orientation();
    polygons.push_back(std::move(polygon));
  }
  PolygonSet set;
  set.join(polygons.begin(), polygons.end());
  return set;
}

double Area(const PolygonSet& iSet) { return vel::fixtures::CgalPolygonSetArea(iSet); }

Run RunCgal(const std::vector<Loop>& iA, const std::vector<Loop>& iB, int iOperation) {
  PolygonSet a = ToPolygonSet(iA);
  if (!iB.empty()) {
    const PolygonSet b = ToPolygonSet(iB);
    if (iOperation == 3) a.join(b);
    if (iOperation == 4) a.intersection(b);
  }
  return {Area(a), true};
}

size_t RunArrangement(const std::vector<Loop>& iA, const std::vector<Loop>& iB) {
  std::vector<Kernel::Segment_2> segments;
  for (const auto* loops : {&iA, &iB})
    for (const Loop& loop : *loops)
      for (size_t i = 0; i < loop.size(); ++i) {
        const VELMathPoint2D &p = loop[i], &q = loop[(i + 1) % loop.size()];
        segments.emplace_back(Kernel::Point_2(p.x, p.y), Kernel::Point_2(q.x, q.y));
      }
  Arrangement arrangement;
  CGAL::insert(arrangement, segments.begin(), segments.end());
  return arrangement.number_of_faces();
}

double Perimeter(const std::vector<Loop>& iA, const std::vector<Loop>& iB) {
  double perimeter = 0;
  for (const auto* loops : {&iA, &iB})
    for (const Loop& loop : *loops)
      for (size_t i = 0; i < loop.size(); ++i) perimeter += loop[i].DistanceTo(loop[(i + 1) % loop.size()]);
  return perimeter;
}

/// Counters of a library case, and an error (no ratio) when its area is not the baseline's
/// within iTolerance.
void Report(benchmark::State& ioState, const Run& iRun, double iBaselineArea, size_t iSegments, double iTolerance) {
  ioState.counters["ok"] = iRun.m_Ok;
  const double difference = std::abs(iRun.m_Area - iBaselineArea);
  ioState.counters["area_rel_diff"] = difference / std::max(iBaselineArea, 1e-300);
  ioState.counters["segments"] = double(iSegments);
  if (!iRun.m_Ok) ioState.SkipWithError("the operator failed");
  else if (difference > iTolerance) ioState.SkipWithError("the areas differ from the baseline's");
}

/// The exact backend's tolerance: each crossing rounded to double moves by at most one ulp of
/// the largest coordinate, so the area moves by at most the perimeter times that, four times
/// over for safety.
double RoundingTolerance(const std::vector<Loop>& iA, const std::vector<Loop>& iB) {
  double maxAbs = 0;
  for (const auto* loops : {&iA, &iB})
    for (const Loop& loop : *loops)
      for (const VELMathPoint2D& p : loop) maxAbs = std::max({maxAbs, std::abs(p.x), std::abs(p.y)});
  return 4 * Perimeter(iA, iB) * maxAbs * 0x1p-52;
}

/// The integer backend's tolerance: twice the perimeter times the coarser grid step (the
/// operator's grid, or the baseline's fixed scale).
double GridTolerance(const std::vector<Loop>& iA, const std::vector<Loop>& iB) {
  double maxAbs = 0;
  for (const auto* loops : {&iA, &iB})
    for (const Loop& loop : *loops)
      for (const VELMathPoint2D& p : loop) maxAbs = std::max({maxAbs, std::abs(p.x), std::abs(p.y)});
  const double step = std::max(std::ldexp(1.0, -vel::boolean2d::ComputeClipperGridExponent2D(maxAbs)), 1 / kClipperScale);
  return 2 * Perimeter(iA, iB) * step;
}

size_t SegmentCount(const std::vector<Loop>& iA, const std::vector<Loop>& iB) {
  size_t n = 0;
  for (const auto* loops : {&iA, &iB})
    for (const Loop& loop : *loops) n += loop.size();
  return n;
}

// One workload: inputs built once per size; the library's case compares its area with Clipper's
// (integer backend) or CGAL's (exact backend).
struct Workload {
  const char* m_Name;
  int m_Operation;
  std::vector<Loop> (*m_BuildA)(int);
  std::vector<Loop> (*m_BuildB)(int);
};

std::vector<Loop> Capsules(int iCount) { return BuildCapsules(iCount); }
std::vector<Loop> NoLoop(int) { return {}; }
std::vector<Loop> StarA(int iCount) { return {BuildStar(iCount, 1)}; }
std::vector<Loop> StarB(int iCount) { return {BuildStar(iCount, 2)}; }

ClipperLib::ClipType ClipTypeOf(int iOperation) {
  return iOperation == 4 ? ClipperLib::ctIntersection : ClipperLib::ctUnion;
}

void RegisterWorkload(const Workload& iWork, const std::vector<int>& iSizes, const std::vector<int>& iCgalSizes) {
  const std::string name = iWork.m_Name;
  for (const int n : iSizes) {
    benchmark::RegisterBenchmark((name + "/veltor").c_str(), [iWork, n](benchmark::State& state) {
      const auto a = iWork.m_BuildA(n), b = iWork.m_BuildB(n);
      const double baseline = RunClipper(a, b, ClipTypeOf(iWork.m_Operation)).m_Area;
      Run run;
      for (auto _ : state) run = RunOperator(a, b, iWork.m_Operation, Backend::eInteger);
      Report(state, run, baseline, SegmentCount(a, b), GridTolerance(a, b));
    })->Arg(n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/clipper").c_str(), [iWork, n](benchmark::State& state) {
      const auto a = iWork.m_BuildA(n), b = iWork.m_BuildB(n);
      for (auto _ : state) benchmark::DoNotOptimize(RunClipper(a, b, ClipTypeOf(iWork.m_Operation)));
    })->Arg(n)->Unit(benchmark::kMillisecond);
  }
  for (const int n : iCgalSizes) {
    benchmark::RegisterBenchmark((name + "Exact/veltor").c_str(), [iWork, n](benchmark::State& state) {
      const auto a = iWork.m_BuildA(n), b = iWork.m_BuildB(n);
      const double baseline = RunCgal(a, b, iWork.m_Operation).m_Area;
      Run run;
      for (auto _ : state) run = RunOperator(a, b, iWork.m_Operation, Backend::eExact);
      Report(state, run, baseline, SegmentCount(a, b), RoundingTolerance(a, b));
    })->Arg(n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "Exact/cgal").c_str(), [iWork, n](benchmark::State& state) {
      const auto a = iWork.m_BuildA(n), b = iWork.m_BuildB(n);
      for (auto _ : state) benchmark::DoNotOptimize(RunCgal(a, b, iWork.m_Operation));
    })->Arg(n)->Unit(benchmark::kMillisecond);
  }
}

void RegisterOverlay(const std::vector<int>& iSizes) {
  for (const int n : iSizes) {
    benchmark::RegisterBenchmark("StarOverlay/veltor", [n](benchmark::State& state) {
      const auto a = StarA(n), b = StarB(n);
      Run run;
      for (auto _ : state) run = RunOperator(a, b, 0, Backend::eObserved);
      PolygonSet u = ToPolygonSet(a);
      u.join(ToPolygonSet(b));
      Report(state, run, Area(u), SegmentCount(a, b), RoundingTolerance(a, b));
    })->Arg(n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StarOverlaySweep/veltor", [n](benchmark::State& state) {
      const auto a = StarA(n), b = StarB(n);
      Run run;
      for (auto _ : state) run = RunOperator(a, b, 0, Backend::eObserved, true);
      PolygonSet u = ToPolygonSet(a);
      u.join(ToPolygonSet(b));
      Report(state, run, Area(u), SegmentCount(a, b), RoundingTolerance(a, b));
    })->Arg(n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StarOverlay/cgal", [n](benchmark::State& state) {
      const auto a = StarA(n), b = StarB(n);
      for (auto _ : state) benchmark::DoNotOptimize(RunArrangement(a, b));
    })->Arg(n)->Unit(benchmark::kMillisecond);
  }
}

using Face = std::vector<Loop>;  // outer loop, then holes

/// The union of the loops (each a face) on one operator; its faces, loops as point lists.
std::vector<Face> UniteFaces(const std::vector<Face>& iFaces) {
  VELPolyPolygon2D target;
  VELPolyBooleanOper2D oper(nullptr);
  oper.Set(&target, 0);
  for (const Face& face : iFaces) {
    oper.BeginFace(0);
    for (const Loop& loop : face) {
      std::vector<VELPolyVertex2D*> v(loop.size());
      for (size_t i = 0; i < loop.size(); ++i) oper.AddVertex(0, loop[i], v[i]);
      for (size_t i = 0; i < loop.size(); ++i) oper.AddBar(0, v[i], v[(i + 1) % loop.size()], 1);
    }
  }
  std::vector<Face> faces;
  if (FAILED(oper.Run(VELPolyBooleanOper2D::eBooleanUnion))) return faces;
  for (VELPolyFaceIter2D it(target); it.Current(); it.Next()) {
    Face face;
    for (VELPolyLoop2D* loop = it.Current()->GetFirstLoop(); loop; loop = loop->GetNextLoopOfFace()) {
      Loop points;
      for (VELPolyLoopVertexIter2D v(loop); v.Current(); v.Next()) points.push_back(v.Current()->GetPosition());
      face.push_back(std::move(points));
    }
    faces.push_back(std::move(face));
  }
  return faces;
}

double FacesArea(const std::vector<Face>& iFaces) {
  double area = 0;
  for (const Face& face : iFaces)
    for (const Loop& loop : face)
      for (size_t i = 0; i < loop.size(); ++i) {
        const VELMathPoint2D &p = loop[i], &q = loop[(i + 1) % loop.size()];
        area += (p.x * q.y - q.x * p.y) / 2;
      }
  return area;
}

/// Chunks (bands of rows, so that chunks overlap only at their borders) united on iThreads
/// threads, each writing only its own slot, then united together.
std::vector<Face> UniteOnThreads(const std::vector<Loop>& iCapsules, int iThreads) {
  std::vector<std::vector<Face>> chunks(static_cast<size_t>(iThreads)), parts(chunks.size());
  double low = 1e300, high = -1e300;
  for (const Loop& capsule : iCapsules) low = std::min(low, capsule.front().y), high = std::max(high, capsule.front().y);
  for (const Loop& capsule : iCapsules) {
    const double at = (capsule.front().y - low) / std::max(high - low, 1e-300);
    chunks[std::min(chunks.size() - 1, size_t(at * double(iThreads)))].push_back({capsule});
  }
  std::vector<std::thread> threads;
  for (size_t t = 0; t < chunks.size(); ++t) threads.emplace_back([&, t] { parts[t] = UniteFaces(chunks[t]); });
  for (std::thread& thread : threads) thread.join();
  std::vector<Face> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return iThreads == 1 ? all : UniteFaces(all);
}

void RegisterThreads(int iCount) {
  const int hardware = int(std::max(1u, std::thread::hardware_concurrency()));
  for (const int threads : {1, hardware}) {
    benchmark::RegisterBenchmark("HatchUnionThreads/veltor", [iCount, threads](benchmark::State& state) {
      const auto capsules = BuildCapsules(iCount);
      std::vector<Face> result;
      for (auto _ : state) result = UniteOnThreads(capsules, threads);
      Report(state, {FacesArea(result), !result.empty()}, RunClipper(capsules, {}, ClipperLib::ctUnion).m_Area,
             SegmentCount(capsules, {}), GridTolerance(capsules, {}));
    })->Args({iCount, threads})->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::RegisterBenchmark("HatchUnionThreads/clipper", [iCount](benchmark::State& state) {
    const auto capsules = BuildCapsules(iCount);
    for (auto _ : state) benchmark::DoNotOptimize(RunClipper(capsules, {}, ClipperLib::ctUnion));
  })->Args({iCount, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

/// The contact sweep alone, on the loops Clipper returns for the two stars (the common input of
/// the integer backend's check). Output checked: the star results touch nowhere, so the sweep
/// must find no contact; a case that finds one ends with an error.
void RegisterContactSweep(const std::vector<int>& iSizes) {
  for (const int operation : {3, 4})
    for (const int n : iSizes) {
      const char* name = operation == 3 ? "ContactSweepStarUnion" : "ContactSweepStarIntersection";
      benchmark::RegisterBenchmark(name, [operation, n](benchmark::State& state) {
        vel::boolean2d::OverlayInput2D input;
        int operand = 0;
        for (const Loop& loop : {BuildStar(n, 1), BuildStar(n, 2)}) {
          const int first = int(input.m_Vertices.size());
          for (size_t i = 0; i < loop.size(); ++i) {
            input.m_Vertices.push_back(loop[i]);
            input.m_Bars.push_back({first + int(i), first + int((i + 1) % loop.size()), operand, operand, 0});
          }
          ++operand;
        }
        vel::boolean2d::FastResult2D result;
        const auto rule = operation == 3 ? vel::boolean2d::OverlayRule2D::eUnion : vel::boolean2d::OverlayRule2D::eIntersection;
        if (vel::boolean2d::RunClipperBoolean2D(input, rule, result) != vel::boolean2d::eFastOk) {
          state.SkipWithError("Clipper failed");
          return;
        }
        std::vector<VELMathPoint2D> points;
        for (const auto& v : result.m_Vertices) points.push_back(v.m_Position);
        std::vector<std::pair<int, int>> segments;
        for (const auto& face : result.m_Faces)
          for (const auto& loop : face.m_Loops)
            for (size_t k = 0; k < loop.size(); ++k) segments.emplace_back(loop[k], loop[(k + 1) % loop.size()]);
        vel::boolean2d::SegmentContacts2D contacts;
        for (auto _ : state) vel::boolean2d::FindSegmentContacts2D(points, segments, false, contacts);
        state.counters["segments"] = double(segments.size());
        double twiceArea = 0;
        for (const auto& [from, to] : segments) {
          const VELMathPoint2D &p = points[size_t(from)], &q = points[size_t(to)];
          twiceArea += p.x * q.y - q.x * p.y;
        }
        state.counters["area"] = twiceArea / 2;
        if (!contacts.IsClean()) state.SkipWithError("the sweep found a contact on a clean result");
      })->Arg(n)->Unit(benchmark::kMicrosecond);
    }
}

int main(int argc, char** argv) {
  RegisterWorkload({"HatchUnion", 3, Capsules, NoLoop}, {1000, 4000, 16000}, {250, 1000});
  RegisterWorkload({"StarUnion", 3, StarA, StarB}, {100, 1000, 10000}, {100, 1000, 10000});
  RegisterWorkload({"StarIntersection", 4, StarA, StarB}, {100, 1000, 10000}, {100, 1000, 10000});
  RegisterOverlay({1000, 4000});
  RegisterThreads(20000);
  RegisterContactSweep({100, 1000, 10000});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
