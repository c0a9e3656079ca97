#pragma once
/// The extruded-polygon sampler behind `CreateExtrudedPolygonSample` (its contract is in
/// VELTORSPowderBedLayerAbstractMesherPriv.h). The sampling steps are public for their tests.
#include <memory>
#include <vector>

#include "VELKIBSetOf3DPointByVoxel.h"
#include "VELTORSPowderBedLayerAbstractMesherPriv.h"
#include "math/VELMathPoint2D.h"

class VELTORSPowderBedExtrudedPolygonSampler : public VELTORSPowderBedLayerAbstractMesherPriv {
public:
  using ExtrudedPolygon = Input::ExtrudedPolygon;

  /// Voxel side for a sampling step: step / (2 sqrt 3), whose diagonal is half the step.
  static float ComputeVoxelSize(double iStep);

  VELTORSPowderBedExtrudedPolygonSampler(double iStep, const VELMathBox& iBox, const std::vector<ExtrudedPolygon>& iInputs,
                                         int iStrategy);
  /// Writes the "TIME_SIMU3DMAP=" report line.
  ~VELTORSPowderBedExtrudedPolygonSampler() override;

  std::vector<VELMathPoint> Sample() override;
  rpl::SharedPtr<VELBRENDistanceMapPoints<double>> SampleForDistanceMapDouble() override;
  rpl::SharedPtr<VELBRENDistanceMapPoints<float>> SampleForDistanceMapFloat() override;

  /// The samples of segment A -> B every step from the running offset ioOffset (the boundary
  /// sampling by length of VELTORSPowderBedLayerAbstractMesherPriv.h): appended to ioPoints;
  /// ioOffset becomes the offset for the next segment. A segment shorter than 1e-12 gives nothing and keeps the offset.
  void SampleSegment(const VELMathPoint2D& iA, const VELMathPoint2D& iB, double& ioOffset,
                     std::vector<VELMathPoint2D>& ioPoints) const;
  /// The boundary of every face (hole faces too) and loop of iPolygon sampled by length; false
  /// (the error line written, the points so far kept) when a vertex position cannot be read.
  bool SamplePolygonBoundaryByLength(const VELPolyPolygon2D& iPolygon, std::vector<VELMathPoint2D>& ioPoints) const;
  /// The heights of a wall from iZLow to iZHigh: iZLow + i step (i = 0 .. n - 1, n =
  /// max(1, floor((iZHigh - iZLow) / step)), each at most iZHigh), then iZHigh.
  std::vector<double> ComputeWallHeights(double iZLow, double iZHigh) const;
  /// The wall candidates: every 2D point at every height, heights in order (parallel over the
  /// heights, joined in order).
  void SampleVertical(const std::vector<VELMathPoint2D>& iPoints, double iZLow, double iZHigh,
                      std::vector<VELMathPoint>& ioPoints) const;
  /// The cap candidates of iPolygon at height iZ by the sampler's strategy (nothing for null).
  void SamplePolygonAtHeight(const VELPolyPolygon2D* iPolygon, double iZ, std::vector<VELMathPoint>& ioPoints) const;
  /// The candidates of one input, in the order of the header comment.
  bool SampleInput(const ExtrudedPolygon& iInput, std::vector<VELMathPoint>& ioPoints) const;

  const VELKIBSetOf3DPointByVoxel& GetVoxelSet() const { return *m_VoxelSet; }
  /// The number of samples thinned out by the last `Sample`.
  std::uint64_t GetLastSkippedCount() const { return m_LastSkipped; }

private:
  bool CheckInputs() const;
  void SampleByHatching(const VELPolyPolygon2D& iPolygon, double iZ, std::vector<VELMathPoint>& ioPoints) const;
  void SampleByTriangulation(const VELPolyPolygon2D& iPolygon, double iZ, std::vector<VELMathPoint>& ioPoints) const;
  void SampleByGrid(const VELPolyPolygon2D& iPolygon, double iZ, std::vector<VELMathPoint>& ioPoints) const;
  template <class T>
  rpl::SharedPtr<VELBRENDistanceMapPoints<T>> ToContainer();

  std::vector<ExtrudedPolygon> m_Inputs;
  std::unique_ptr<VELKIBSetOf3DPointByVoxel> m_VoxelSet;
  int m_Strategy;
  bool m_LastFailed = false;
  std::uint64_t m_LastSkipped = 0;
};
