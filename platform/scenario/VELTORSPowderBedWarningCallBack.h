#pragma once
/// Host callback told about the layers of a powder-bed simulation while a move runs; it may ask
/// the move to stop.
///
/// Both operations receive a layer polygon (borrowed, valid during the call only), a pair of
/// doubles (borrowed: the Z range of the layer for `OnLayerPolygon`, the range of rebuilt
/// Z-interval indices for `OnWatertightInterface`) and a stop flag that is false at every call;
/// setting it asks the move to stop. Both run on the thread that called the move, never inside a
/// parallel task. The default bodies do nothing.
#include <utility>

class VELPolyPolygon2D;

class VELTORSPowderBedWarningCallBack {
public:
  virtual ~VELTORSPowderBedWarningCallBack() = default;
  /// After the sweeps of a move, once per Z interval holding a new layer polygon.
  virtual void OnLayerPolygon(const VELPolyPolygon2D* iPolygon, const std::pair<double, double>* iZRange,
                              bool& ioStop) {}
  /// During the rebuild of the watertight mesh, once per rebuilt interface.
  virtual void OnWatertightInterface(const VELPolyPolygon2D* iPolygon, const std::pair<double, double>* iRange,
                                     bool& ioStop) {}
};
