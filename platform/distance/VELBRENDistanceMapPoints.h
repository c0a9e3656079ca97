#pragma once
/// A distance map: a list of 3D sample points, each with one distance, counted by reference.
///
/// Layout: the points are stored flat, three coordinates per point (x0, y0, z0, x1, ...), and
///   the distances one per point, both of type T (double or float). Units: those of the points
///   (mm in the build-plate frame for the stock).
/// Distances: a new or resized container holds quiet NaN for every distance, meaning "not
///   measured"; a distance operator (VELBRENManyPointsToMeshDistanceOpe) writes them. The sign
///   convention is the operator's (see its header).
/// Factories: `VELBRENCreateDistanceMapPointsContainer` (double) and
///   `VELBRENCreateDistanceMapPointsContainerf` (float) return a new, empty container holding
///   one reference, which the returned handle owns.
/// Results: `Resize` returns S_OK, or E_OUTOFMEMORY (contents unchanged) when the storage cannot
///   be allocated. `GetDistance` and `GetPoint` return null / false for an index out of range.
/// Thread-safety: const reads may run on any number of threads at once; writes through
///   `GetPointsData`, `GetDistancesData` or `GetDistance` of distinct indices may run
///   concurrently; `Resize` must not run concurrently with any other use. Counting is atomic.
/// Cost: 4 T per point.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "math/VELMathPoint.h"
#include "system/VELKIBErrorTypes.h"
#include "system/VELPolyRefCounted.h"

template <class T>
class VELBRENDistanceMapPoints : public VELPolyRefCounted {
public:
  static_assert(std::numeric_limits<T>::has_quiet_NaN, "distances need a quiet NaN");

  VELBRENDistanceMapPoints() = default;
  VELBRENDistanceMapPoints(const VELBRENDistanceMapPoints&) = delete;
  VELBRENDistanceMapPoints& operator=(const VELBRENDistanceMapPoints&) = delete;

  /// The number of points.
  std::size_t GetNbPoints() const { return m_Distances.size(); }
  /// The same, under the host's name for it.
  std::size_t size() const { return GetNbPoints(); }

  /// Sets the number of points: points kept up to the new size, new points at (0, 0, 0); every
  /// distance (kept or new) becomes NaN ("not measured").
  HRESULT Resize(std::size_t iNbPoints) {
    try {
      if (iNbPoints > m_Distances.max_size() / 3) return E_OUTOFMEMORY;
      std::vector<T> coordinates(m_Coordinates.begin(),
                                 m_Coordinates.begin() + static_cast<std::ptrdiff_t>(std::min(m_Coordinates.size(), 3 * iNbPoints)));
      coordinates.resize(3 * iNbPoints, T(0));
      std::vector<T> distances(iNbPoints, std::numeric_limits<T>::quiet_NaN());
      m_Coordinates.swap(coordinates);
      m_Distances.swap(distances);
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
      return E_OUTOFMEMORY;
    }
  }

  /// Writable coordinates: 3 * GetNbPoints() values (null when empty).
  T* GetPointsData() { return m_Coordinates.empty() ? nullptr : m_Coordinates.data(); }
  const T* GetPointsData() const { return m_Coordinates.empty() ? nullptr : m_Coordinates.data(); }
  /// Writable distances: GetNbPoints() values (null when empty).
  T* GetDistancesData() { return m_Distances.empty() ? nullptr : m_Distances.data(); }
  const T* GetDistancesData() const { return m_Distances.empty() ? nullptr : m_Distances.data(); }

  /// The distance of point i, or null when i is out of range.
  T* GetDistance(std::size_t i) { return i < m_Distances.size() ? &m_Distances[i] : nullptr; }
  const T* GetDistance(std::size_t i) const { return i < m_Distances.size() ? &m_Distances[i] : nullptr; }

  /// Point i in double precision; false (oPoint unchanged) when i is out of range.
  bool GetPoint(std::size_t i, VELMathPoint& oPoint) const {
    if (i >= m_Distances.size()) return false;
    oPoint = VELMathPoint(m_Coordinates[3 * i], m_Coordinates[3 * i + 1], m_Coordinates[3 * i + 2]);
    return true;
  }
  /// Writes point i; false when i is out of range.
  bool SetPoint(std::size_t i, const VELMathPoint& iPoint) {
    if (i >= m_Distances.size()) return false;
    m_Coordinates[3 * i] = static_cast<T>(iPoint.x);
    m_Coordinates[3 * i + 1] = static_cast<T>(iPoint.y);
    m_Coordinates[3 * i + 2] = static_cast<T>(iPoint.z);
    return true;
  }

protected:
  ~VELBRENDistanceMapPoints() override = default;

private:
  std::vector<T> m_Coordinates;
  std::vector<T> m_Distances;
};

/// A new, empty double container (one reference, owned by the handle).
rpl::SharedPtr<VELBRENDistanceMapPoints<double>> VELBRENCreateDistanceMapPointsContainer();
/// A new, empty float container (one reference, owned by the handle).
rpl::SharedPtr<VELBRENDistanceMapPoints<float>> VELBRENCreateDistanceMapPointsContainerf();

/// A new container holding iPoints in order (converted to T), distances NaN; null when the
/// storage cannot be allocated.
template <class T>
rpl::SharedPtr<VELBRENDistanceMapPoints<T>> VELBRENBuildDistanceMapPoints(const std::vector<VELMathPoint>& iPoints);
