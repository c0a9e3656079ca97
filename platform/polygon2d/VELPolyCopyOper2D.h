#pragma once
/// Appends a copy of a polygon to another (or to itself).
///
/// Run(source, target, observer) adds to the target, in this order: a copy of every vertex
/// (position and user attribute; isolated vertices included), of every bar, of every loop (the
/// same bar uses: shared bars stay shared), of every face (its loops in order, hole flag, layer)
/// and of every wire, each kind in the source's creation order, so the copies come in the same
/// order as their sources and the target's structure is the source's. The target's orientation
/// label is not changed, nor are its existing cells. The target's observers hear the additions as
/// any edit (ReactToAddVertex, ReactToAddBar, ...).
///
/// The observer is told (source cell, copy) right after each copy is made: Map(vertex) for every
/// vertex, Map(bar) for every bar, Map(loop) for every loop, Map(face) for every face, in that
/// order. Wires have no callback.
///
/// Results: S_OK, or E_OUTOFMEMORY (the target then holds part of the copy; the failure seam
/// "VELPolyCopyOper2D::Run" fails before copying anything). Thread-safety: the
/// source is only read (it may be read by other threads at the same time); the target is edited.
#include "polygon2d/VELPolyPolygon2D.h"

class VELPolyCopyOper2D {
public:
  class Observer {
  public:
    virtual ~Observer() = default;
    virtual void Map(VELPolyFace2D* iSource, VELPolyFace2D* iCopy) {}
    virtual void Map(VELPolyLoop2D* iSource, VELPolyLoop2D* iCopy) {}
    virtual void Map(VELPolyBar2D* iSource, VELPolyBar2D* iCopy) {}
    virtual void Map(VELPolyVertex2D* iSource, VELPolyVertex2D* iCopy) {}
  };

  HRESULT Run(const VELPolyPolygon2D& iSource, VELPolyPolygon2D& ioTarget, Observer* iObserver = nullptr) const;
};
