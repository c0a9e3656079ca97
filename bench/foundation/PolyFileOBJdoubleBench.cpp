// Writing and reading OBJ files of 62,500 to 1,000,000 triangles with VELPolyFileOBJdouble, each
// beside a baseline in the same binary:
//   writing: the same text written with fprintf("%.20f") in the C locale; agreement = the two
//            files are byte for byte equal;
//   reading: a one-pass fgets/sscanf reader of the same file into the same arrays; agreement =
//            equal vertex coordinates and triangle vertex numbers.
// Counters: ns per triangle (flat across the size ladder when the time is linear), MB/s of OBJ
// text, agreement (1 or 0), the process's peak resident memory in MB, and the result code.
// All cases run on one thread (the reader and the writer are serial).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VELPolyFileOBJdouble.h"
#include "mesh/VELPolyMeshImpl.h"

namespace {

constexpr double kCellSize = 0.1;   // mm
constexpr int kFaceBands = 16;      // face identifiers: horizontal bands of the grid

/// A height-field grid of about iTriangles triangles (cells^2 * 2), one face id per band of rows.
rpl::SharedPtr<VELPolyMeshImpl> BuildGrid(int iTriangles) {
  const int cells = static_cast<int>(std::lround(std::sqrt(iTriangles / 2.0)));
  rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
  mesh->Reserve((cells + 1) * (cells + 1), 2 * cells * cells);
  int id = 0;
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) {
      mesh->AddVertex(VELMathPoint(i * kCellSize, j * kCellSize, 0.05 * std::sin(0.37 * i) * std::cos(0.21 * j)), id);
    }
  }
  const auto vertex = [cells](int i, int j) { return j * (cells + 1) + i + 1; };
  for (int j = 0; j < cells; ++j) {
    const int face = 1 + j * kFaceBands / cells;
    for (int i = 0; i < cells; ++i) {
      mesh->AddTriangle(vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), id);
      mesh->SetTriangleFaceId(id, face);
      mesh->AddTriangle(vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1), id);
      mesh->SetTriangleFaceId(id, face);
    }
  }
  return mesh;
}

std::filesystem::path BenchFile(const char* iName) { return std::filesystem::temp_directory_path() / iName; }

double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

std::string ReadAll(const std::filesystem::path& iPath) {
  std::ifstream file(iPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// The baseline writer: the text of Put(mesh) (face groups, no layers) with fprintf.
bool WriteWithPrintf(const VELPolyMeshImpl& iMesh, const std::filesystem::path& iPath) {
  std::FILE* file = std::fopen(iPath.c_str(), "wb");
  if (!file) return false;
  std::fputs("g default\n", file);
  std::vector<int> numbers(static_cast<std::size_t>(iMesh.GetMaxVertexIndex()) + 1, 0);
  int next = 0;
  for (int v = iMesh.GetNextVertex(0); v != 0; v = iMesh.GetNextVertex(v)) {
    const VELMathPoint& p = iMesh.PositionOf(v);
    std::fprintf(file, "v %.20f %.20f %.20f\n", p.x, p.y, p.z);
    numbers[static_cast<std::size_t>(v)] = ++next;
  }
  // Bands are contiguous in ascending triangle id, so one pass writes them in order.
  int current = 0;
  for (int t = iMesh.GetNextTriangle(0); t != 0; t = iMesh.GetNextTriangle(t)) {
    int face = 0;
    iMesh.GetTriangleFaceId(t, face);
    if (face != current) std::fprintf(file, "g face_%i\n", current = face);
    const std::array<int, 3>& c = iMesh.CornersOf(t);
    std::fprintf(file, "f %d %d %d\n", numbers[c[0]], numbers[c[1]], numbers[c[2]]);
  }
  return std::fclose(file) == 0;
}

/// The baseline reader: one pass of fgets and sscanf over "v" and "f a b c" lines.
struct BaselineData {
  std::vector<double> m_Vertices{0, 0, 0};
  std::vector<int> m_Triangles;
};

bool ReadWithScanf(const std::filesystem::path& iPath, BaselineData& oData) {
  std::FILE* file = std::fopen(iPath.c_str(), "rb");
  if (!file) return false;
  char line[512];
  double x, y, z;
  int a, b, c;
  while (std::fgets(line, sizeof(line), file)) {
    if (line[0] == 'v' && line[1] == ' ' && std::sscanf(line + 2, "%lf %lf %lf", &x, &y, &z) == 3) {
      oData.m_Vertices.insert(oData.m_Vertices.end(), {x, y, z});
    } else if (line[0] == 'f' && std::sscanf(line + 2, "%d %d %d", &a, &b, &c) == 3) {
      oData.m_Triangles.insert(oData.m_Triangles.end(), {a, b, c});
    }
  }
  std::fclose(file);
  return true;
}

bool Agrees(const VELPolyFileOBJdouble& iReader, const BaselineData& iBaseline) {
  if (iReader.GetVertices() != iBaseline.m_Vertices) return false;
  if (iBaseline.m_Triangles.size() != 3 * iReader.GetTriangles().size()) return false;
  for (std::size_t t = 0; t < iReader.GetTriangles().size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      if (iReader.GetTriangles()[t].m_Vertices[k] != iBaseline.m_Triangles[3 * t + static_cast<std::size_t>(k)]) return false;
    }
  }
  return true;
}

void SetCounters(benchmark::State& ioState, int iTriangles, std::size_t iBytes, bool iAgrees, long iResult) {
  ioState.counters["triangles"] = iTriangles;
  ioState.counters["threads"] = 1;
  ioState.counters["ns_per_triangle"] =
      benchmark::Counter(iTriangles * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  ioState.counters["MB_per_s"] = benchmark::Counter(iBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  ioState.counters["agreement"] = iAgrees ? 1 : 0;
  ioState.counters["peak_MB"] = PeakResidentMegabytes();
  ioState.counters["result"] = static_cast<double>(iResult);
}

void BM_ObjWrite(benchmark::State& state) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = BuildGrid(static_cast<int>(state.range(0)));
  const std::filesystem::path ours = BenchFile("veltor-bench-write.obj"), theirs = BenchFile("veltor-bench-printf.obj");
  VELPolyFileOBJdouble writer;
  writer.Write(VELUnicodeString(ours));
  HRESULT result = S_OK;
  for (auto _ : state) result = writer.Put(*mesh);
  const bool agrees = WriteWithPrintf(*mesh, theirs) && ReadAll(ours) == ReadAll(theirs);
  SetCounters(state, mesh->GetNbTriangles(), std::filesystem::file_size(ours), agrees, result);
  std::filesystem::remove(ours);
  std::filesystem::remove(theirs);
}

void BM_ObjWritePrintfBaseline(benchmark::State& state) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = BuildGrid(static_cast<int>(state.range(0)));
  const std::filesystem::path theirs = BenchFile("veltor-bench-printf.obj");
  bool written = true;
  for (auto _ : state) written = WriteWithPrintf(*mesh, theirs);
  SetCounters(state, mesh->GetNbTriangles(), std::filesystem::file_size(theirs), written, written ? 0 : -1);
  std::filesystem::remove(theirs);
}

/// Writes the benchmark's input file once per case.
std::filesystem::path PrepareInput(int iTriangles, int& oTriangles) {
  rpl::SharedPtr<VELPolyMeshImpl> mesh = BuildGrid(iTriangles);
  oTriangles = mesh->GetNbTriangles();
  const std::filesystem::path path = BenchFile("veltor-bench-read.obj");
  VELPolyFileOBJdouble writer;
  writer.Write(VELUnicodeString(path));
  writer.Put(*mesh);
  return path;
}

void BM_ObjRead(benchmark::State& state) {
  int triangles = 0;
  const std::filesystem::path path = PrepareInput(static_cast<int>(state.range(0)), triangles);
  VELPolyFileOBJdouble reader;
  HRESULT result = S_OK;
  for (auto _ : state) result = reader.Read(VELUnicodeString(path), Poly::ePrecisionDouble);
  BaselineData baseline;
  const bool agrees = ReadWithScanf(path, baseline) && Agrees(reader, baseline);
  SetCounters(state, triangles, std::filesystem::file_size(path), agrees, result);
  std::filesystem::remove(path);
}

void BM_ObjReadAndGet(benchmark::State& state) {
  int triangles = 0;
  const std::filesystem::path path = PrepareInput(static_cast<int>(state.range(0)), triangles);
  HRESULT result = S_OK;
  bool agrees = true;
  for (auto _ : state) {
    VELPolyFileOBJdouble reader;
    rpl::SharedPtr<VELPolyMeshImpl> mesh = VELPolyMeshImpl::New();
    result = reader.Read(VELUnicodeString(path), Poly::ePrecisionDouble);
    if (SUCCEEDED(result)) result = reader.Get(mesh.Get(), nullptr);
    agrees = mesh->GetNbTriangles() == triangles;
  }
  SetCounters(state, triangles, std::filesystem::file_size(path), agrees, result);
  std::filesystem::remove(path);
}

void BM_ObjReadScanfBaseline(benchmark::State& state) {
  int triangles = 0;
  const std::filesystem::path path = PrepareInput(static_cast<int>(state.range(0)), triangles);
  bool read = true;
  for (auto _ : state) {
    BaselineData baseline;
    read = ReadWithScanf(path, baseline);
    benchmark::DoNotOptimize(baseline.m_Triangles.data());
  }
  SetCounters(state, triangles, std::filesystem::file_size(path), read, read ? 0 : -1);
  std::filesystem::remove(path);
}

// The size ladder: 1x, 4x, 16x. Names follow "<workload>/<engine>": "veltor" is the library,
// the other engines are its baselines on the same workload.
#define VEL_OBJ_SIZES ->Arg(62500)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_ObjWrite)->Name("ObjWrite/veltor") VEL_OBJ_SIZES;
BENCHMARK(BM_ObjWritePrintfBaseline)->Name("ObjWrite/printf") VEL_OBJ_SIZES;
BENCHMARK(BM_ObjRead)->Name("ObjRead/veltor") VEL_OBJ_SIZES;
BENCHMARK(BM_ObjReadScanfBaseline)->Name("ObjRead/scanf") VEL_OBJ_SIZES;
BENCHMARK(BM_ObjReadAndGet)->Name("ObjReadAndGet/veltor") VEL_OBJ_SIZES;

}  // namespace

BENCHMARK_MAIN();
