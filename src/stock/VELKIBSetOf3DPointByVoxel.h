#pragma once
/// A set of 3D points thinned by a voxel grid: `Add` keeps a point when its voxel holds none yet.
///
/// Grid: over the box [low, high] with voxel sizes (sx, sy, sz) (floats); per axis the count is
///   (high - low) / size truncated toward zero, and at least 1 (an axis with no extent, or less
///   than one voxel, counts one voxel; the construction then writes the plain line
///   "Null Size !" for that axis, as it does for a truncated count of 0). A point's index on an
///   axis is (p - low) / size truncated, with p - low first raised to 0 and lowered to
///   (high - low), then lowered to count - 1: points on the upper faces and in the last partial
///   slab fall into the last voxel, never into the next row. The voxel is
///   (i_z * count_y + i_y) * count_x + i_x when count_x * count_y * count_z fits in 64 bits, and
///   the triple (i_x, i_y, i_z) otherwise, so that two voxels never share a key.
/// Unbounded grid: built from an empty box (or one with a non-finite corner), the grid is
///   anchored at the origin without bounds: indices are floor(p / size) per axis, signed.
/// Validity: `IsUsable` is false when a size is not finite and > 0; `Add` then keeps every point.
/// Time: the seconds spent in `Add`, summed over all calls and threads (per-thread sums, read
///   by `GetAccumulatedTime` when no `Add` runs).
/// Thread-safety: `Add` may run on any number of threads at once (a concurrent hash set);
///   which of two concurrent points of one voxel is kept depends on timing, so callers that
///   need a fixed answer offer the points of one voxel from one thread in a fixed order
///   (`GetShardOf` partitions the voxels for that).
#include <array>
#include <cstdint>
#include <memory>

#include "math/VELMathBox.h"
#include "math/VELMathPoint.h"

class VELKIBSetOf3DPointByVoxelBase {
public:
  virtual ~VELKIBSetOf3DPointByVoxelBase() = default;
};

class VELKIBSetOf3DPointByVoxel : public VELKIBSetOf3DPointByVoxelBase {
public:
  /// A voxel: the linear index in [0], or the three axis indices.
  struct Key {
    std::array<std::int64_t, 3> m_Indices{};
    bool operator==(const Key&) const = default;
  };

  VELKIBSetOf3DPointByVoxel(const VELMathBox& iBox, const VELMathPointf& iVoxelSize);
  ~VELKIBSetOf3DPointByVoxel() override;
  VELKIBSetOf3DPointByVoxel(const VELKIBSetOf3DPointByVoxel&) = delete;
  VELKIBSetOf3DPointByVoxel& operator=(const VELKIBSetOf3DPointByVoxel&) = delete;

  /// True when the point's voxel held no point yet (the voxel is now filled).
  bool Add(const VELMathPoint& iPoint);
  /// The voxel of a point (see the class comment).
  Key GetKey(const VELMathPoint& iPoint) const;
  /// Which of iNbShards parts the voxel belongs to (a fixed function of the key).
  std::size_t GetShardOf(const Key& iKey, std::size_t iNbShards) const;

  bool IsUsable() const { return m_Usable; }
  bool IsBounded() const { return m_Bounded; }
  /// True when voxels are keyed by their linear index.
  bool IsLinearIndex() const { return m_Linear; }
  const std::array<std::uint64_t, 3>& GetCounts() const { return m_Counts; }
  const VELMathPointf& GetVoxelSize() const { return m_Size; }
  /// The number of filled voxels.
  std::size_t GetNbVoxels() const;
  double GetAccumulatedTime() const;

private:
  struct Impl;

  VELMathPoint m_Low;
  VELMathPoint m_High;
  VELMathPointf m_Size;
  std::array<std::uint64_t, 3> m_Counts{1, 1, 1};
  bool m_Usable = false;
  bool m_Bounded = false;
  bool m_Linear = false;
  std::unique_ptr<Impl> m_Impl;
};
