// Reads the JSON files Google Benchmark wrote for each benchmark program, prints one table of
// figures with the ratio of every baseline to the library on the same workload, and writes the
// table as one JSON document so that runs can be compared.
//
// Naming rule the benchmarks follow: "<workload>/<engine>[/<arguments>...]", where the engine
// "veltor" is the library and any other engine ("clipper", "cgal", "bruteforce", ...) is a
// baseline run on the same input in the same program. A ratio above 1 means the library is
// that many times faster than the baseline.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Row {
  std::string program;
  std::string workload;
  std::string engine;
  std::string arguments;
  double milliseconds = 0.0;
  double ratio = 0.0;  // baseline time / library time; 0 when there is no pair
};

double ToMilliseconds(double value, const std::string& unit) {
  if (unit == "ns") return value * 1e-6;
  if (unit == "us") return value * 1e-3;
  if (unit == "s") return value * 1e3;
  return value;  // "ms"
}

// Splits "<workload>/<engine>/<args...>"; a name without an engine part is its own workload.
void SplitName(const std::string& name, Row& row) {
  const auto first = name.find('/');
  row.workload = name.substr(0, first);
  if (first == std::string::npos) return;
  const auto second = name.find('/', first + 1);
  row.engine = name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (second != std::string::npos) row.arguments = name.substr(second + 1);
}

bool ReadProgram(const std::string& path, std::vector<Row>& rows, nlohmann::json& context) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "bench_report: cannot open " << path << "\n";
    return false;
  }
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.contains("benchmarks")) {
    std::cerr << "bench_report: " << path << " is not a benchmark result\n";
    return false;
  }
  if (context.is_null() && doc.contains("context")) context = doc["context"];
  std::string program = path.substr(path.find_last_of('/') + 1);
  if (program.size() > 5 && program.ends_with(".json")) program.resize(program.size() - 5);
  for (const auto& b : doc["benchmarks"]) {
    // Repetition aggregates and error rows carry no single figure of their own.
    if (b.value("run_type", "iteration") != "iteration" || b.value("error_occurred", false)) continue;
    Row row;
    row.program = program;
    SplitName(b.value("name", ""), row);
    row.milliseconds = ToMilliseconds(b.value("real_time", 0.0), b.value("time_unit", "ns"));
    rows.push_back(row);
  }
  return true;
}

void PairWithLibrary(std::vector<Row>& rows) {
  std::map<std::string, double> library;  // workload + arguments -> library time
  for (const Row& r : rows)
    if (r.engine == "veltor") library[r.workload + "|" + r.arguments] = r.milliseconds;
  for (Row& r : rows) {
    if (r.engine == "veltor" || r.engine.empty()) continue;
    const auto it = library.find(r.workload + "|" + r.arguments);
    if (it != library.end() && it->second > 0.0) r.ratio = r.milliseconds / it->second;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: bench_report OUTPUT.json RESULT.json...\n";
    return 2;
  }
  std::vector<Row> rows;
  nlohmann::json context;
  bool ok = true;
  for (int i = 2; i < argc; ++i) ok = ReadProgram(argv[i], rows, context) && ok;
  PairWithLibrary(rows);

  std::printf("%-34s %-12s %-18s %14s %10s\n", "workload", "engine", "arguments", "time (ms)",
              "ratio");
  nlohmann::json table = nlohmann::json::array();
  for (const Row& r : rows) {
    char ratio[32] = "";
    if (r.ratio > 0.0) std::snprintf(ratio, sizeof ratio, "%.2fx", r.ratio);
    std::printf("%-34s %-12s %-18s %14.3f %10s\n", r.workload.c_str(), r.engine.c_str(),
                r.arguments.c_str(), r.milliseconds, ratio);
    nlohmann::json entry = {{"program", r.program},        {"workload", r.workload},
                            {"engine", r.engine},          {"arguments", r.arguments},
                            {"milliseconds", r.milliseconds}};
    if (r.ratio > 0.0) entry["baseline_over_library"] = r.ratio;
    table.push_back(entry);
  }
  std::ofstream out(argv[1]);
  out << nlohmann::json{{"context", context}, {"results", table}}.dump(2) << "\n";
  if (!out) {
    std::cerr << "bench_report: cannot write " << argv[1] << "\n";
    return 1;
  }
  std::printf("ratio = baseline time / library time on the same workload; table written to %s\n",
              argv[1]);
  return ok ? 0 : 1;
}
