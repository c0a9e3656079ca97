// Reading JSON objects of 1,000 to 100,000 keys with HOVSysJSONValue::Parse, beside a baseline in
// the same binary: nlohmann::json::parse into its std::map objects (O(n log n) in the keys, keys
// sorted, so it keeps no insertion order). Agreement = the same number of keys, and the value of
// every key of the text read back equal in both (each key is looked up in both results).
// Counters: keys, ns per key (flat across the ladder when the time is linear), agreement (1 or
// 0), result code. One thread (the parser is serial).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "json/HOVSysJSONValue.h"

namespace {

/// {"k<j>": j, ...} for j in a scrambled order, so neither result's order follows the text's.
std::string ObjectText(int iKeys) {
  std::string text = "{";
  for (int k = 0; k < iKeys; ++k) {
    const long long j = (static_cast<long long>(k) * 7919) % iKeys;
    if (k) text += ',';
    text += "\"k" + std::to_string(j) + "\":" + std::to_string(j);
  }
  return text + "}";
}

/// True when both results hold the same keys with the same integer values.
bool Agree(const HOVSysJSONValue& iOurs, const nlohmann::json& iTheirs, int iKeys) {
  const HOVSysJSONObject* object = iOurs.GetObject();
  if (!object || !iTheirs.is_object() || object->GetSize() != iTheirs.size() ||
      object->GetSize() != static_cast<std::size_t>(iKeys)) {
    return false;
  }
  for (int j = 0; j < iKeys; ++j) {
    const std::string key = "k" + std::to_string(j);
    const HOVSysJSONValue* ours = object->Find(key);
    std::int64_t value = -1;
    const auto theirs = iTheirs.find(key);
    if (!ours || !ours->GetInteger(value) || theirs == iTheirs.end() || theirs->get<std::int64_t>() != value) return false;
  }
  return true;
}

void Report(benchmark::State& ioState, int iKeys, bool iAgrees, HRESULT iResult) {
  ioState.counters["keys"] = iKeys;
  ioState.counters["threads"] = 1;
  ioState.counters["ns_per_key"] =
      benchmark::Counter(iKeys * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  ioState.counters["agreement"] = iAgrees ? 1 : 0;
  ioState.counters["result"] = static_cast<double>(iResult);
}

void BM_ParseObject(benchmark::State& ioState) {
  const int keys = static_cast<int>(ioState.range(0));
  const std::string text = ObjectText(keys);
  HOVSysJSONValue value;
  HRESULT result = S_OK;
  for (auto _ : ioState) {
    result = HOVSysJSONValue::Parse(text, value);
    benchmark::DoNotOptimize(value);
  }
  Report(ioState, keys, result == S_OK && Agree(value, nlohmann::json::parse(text), keys), result);
}

void BM_ParseObjectNlohmannBaseline(benchmark::State& ioState) {
  const int keys = static_cast<int>(ioState.range(0));
  const std::string text = ObjectText(keys);
  nlohmann::json parsed;
  for (auto _ : ioState) {
    parsed = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  HOVSysJSONValue ours;
  const HRESULT result = HOVSysJSONValue::Parse(text, ours);
  Report(ioState, keys, result == S_OK && Agree(ours, parsed, keys), result);
}

}  // namespace

#define VEL_JSON_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_ParseObject)->Name("JSONObject/veltor") VEL_JSON_SIZES;
BENCHMARK(BM_ParseObjectNlohmannBaseline)->Name("JSONObject/nlohmann") VEL_JSON_SIZES;

BENCHMARK_MAIN();
