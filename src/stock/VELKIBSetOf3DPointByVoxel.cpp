#include "VELKIBSetOf3DPointByVoxel.h"
#include "VELTORSPowderBedReportLines.h"

#include <tbb/concurrent_unordered_set.h>
#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "stream/VELRPLOutput.h"

namespace {

/// Initial bucket count and load factor of the set: small at first, grown as voxels fill.
constexpr std::size_t kInitialBuckets = 8;
constexpr float kMaxLoadFactor = 4.0f;
/// Largest axis index kept exact: beyond it a double no longer holds every integer.
constexpr double kMaxAxisIndex = 4503599627370496.0;  // 2^52

std::uint64_t Mix(std::uint64_t x) {
  // splitmix64 finaliser: spreads neighbouring voxels over buckets and shards.
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

struct KeyHash {
  std::size_t operator()(const VELKIBSetOf3DPointByVoxel::Key& iKey) const {
    std::uint64_t h = Mix(static_cast<std::uint64_t>(iKey.m_Indices[0]));
    h = Mix(h ^ static_cast<std::uint64_t>(iKey.m_Indices[1]));
    return static_cast<std::size_t>(Mix(h ^ static_cast<std::uint64_t>(iKey.m_Indices[2])));
  }
};

bool IsFinite(const VELMathPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

/// floor(iValue) kept within +-kMaxAxisIndex (coordinates that far out are refused upstream).
std::int64_t ClampedFloor(double iValue) {
  if (!(iValue > -kMaxAxisIndex)) return static_cast<std::int64_t>(-kMaxAxisIndex);
  if (!(iValue < kMaxAxisIndex)) return static_cast<std::int64_t>(kMaxAxisIndex);
  return static_cast<std::int64_t>(std::floor(iValue));
}

}  // namespace

struct VELKIBSetOf3DPointByVoxel::Impl {
  Impl() : m_Keys(kInitialBuckets) { m_Keys.max_load_factor(kMaxLoadFactor); }
  tbb::concurrent_unordered_set<Key, KeyHash> m_Keys;
  tbb::enumerable_thread_specific<std::int64_t> m_Nanoseconds{0};
};

VELKIBSetOf3DPointByVoxel::VELKIBSetOf3DPointByVoxel(const VELMathBox& iBox, const VELMathPointf& iVoxelSize)
    : m_Low(iBox.GetLow()), m_High(iBox.GetHigh()), m_Size(iVoxelSize), m_Impl(std::make_unique<Impl>()) {
  const float sizes[3] = {m_Size.x, m_Size.y, m_Size.z};
  m_Usable = true;
  for (float s : sizes) m_Usable = m_Usable && std::isfinite(s) && s > 0.0f;
  m_Bounded = m_Usable && !iBox.IsEmpty() && IsFinite(m_Low) && IsFinite(m_High);
  if (!m_Bounded) return;
  double product = 1.0;
  for (int axis = 0; axis < 3; ++axis) {
    const double count = std::trunc((m_High[axis] - m_Low[axis]) / sizes[axis]);
    if (count < 1.0) vel::stock::WritePlainLine("Null Size !");
    m_Counts[axis] = count < 1.0 ? 1 : static_cast<std::uint64_t>(std::min(count, kMaxAxisIndex));
    product *= static_cast<double>(m_Counts[axis]);
  }
  // The linear index of the last voxel is product - 1: it must stay below 2^63 to be exact in
  // the signed slot, with a margin for the rounding of the product itself.
  m_Linear = product < 9.0e18;
}

VELKIBSetOf3DPointByVoxel::~VELKIBSetOf3DPointByVoxel() = default;

VELKIBSetOf3DPointByVoxel::Key VELKIBSetOf3DPointByVoxel::GetKey(const VELMathPoint& iPoint) const {
  const float sizes[3] = {m_Size.x, m_Size.y, m_Size.z};
  Key key;
  if (!m_Bounded) {
    for (int axis = 0; axis < 3; ++axis) key.m_Indices[axis] = ClampedFloor(iPoint[axis] / sizes[axis]);
    return key;
  }
  std::uint64_t index[3];
  for (int axis = 0; axis < 3; ++axis) {
    const double extent = m_High[axis] - m_Low[axis];
    const double d = std::clamp(iPoint[axis] - m_Low[axis], 0.0, extent);  // NaN stays NaN: caught below
    const double i = std::trunc(d / sizes[axis]);
    index[axis] = !(i >= 0.0) ? 0 : std::min(static_cast<std::uint64_t>(std::min(i, kMaxAxisIndex)), m_Counts[axis] - 1);
  }
  if (m_Linear) {
    key.m_Indices[0] = static_cast<std::int64_t>((index[2] * m_Counts[1] + index[1]) * m_Counts[0] + index[0]);
    key.m_Indices[1] = key.m_Indices[2] = -1;  // never a triple's value: the two forms never meet
  } else {
    for (int axis = 0; axis < 3; ++axis) key.m_Indices[axis] = static_cast<std::int64_t>(index[axis]);
  }
  return key;
}

std::size_t VELKIBSetOf3DPointByVoxel::GetShardOf(const Key& iKey, std::size_t iNbShards) const {
  return iNbShards == 0 ? 0 : KeyHash()(iKey) % iNbShards;
}

bool VELKIBSetOf3DPointByVoxel::Add(const VELMathPoint& iPoint) {
  const auto start = std::chrono::steady_clock::now();
  const bool isNew = !m_Usable || m_Impl->m_Keys.insert(GetKey(iPoint)).second;
  m_Impl->m_Nanoseconds.local() +=
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  return isNew;
}

std::size_t VELKIBSetOf3DPointByVoxel::GetNbVoxels() const { return m_Impl->m_Keys.size(); }

double VELKIBSetOf3DPointByVoxel::GetAccumulatedTime() const {
  std::int64_t total = 0;
  for (std::int64_t nanoseconds : m_Impl->m_Nanoseconds) total += nanoseconds;
  return static_cast<double>(total) * 1e-9;
}
