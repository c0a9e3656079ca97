/*
 * Rebuilds the cells of one polygon inside another through the target's ordinary Add calls, one
 * kind after the other. Bars find the copies of their ends in a table by vertex index, while
 * loops, wires and faces look theirs up in maps keyed by source address, so a kind must be
 * complete before another refers to it. Source and target may be the same object, so the source
 * lists are fixed before the first addition.
 */
#include "polygon2d/VELPolyCopyOper2D.h"

#include <new>
#include <unordered_map>
#include <vector>

#include "polygon2d/VELPolyPolygonIterators2D.h"
#include "testing/FailureInjection.h"

namespace {

// Walks one kind of cell of the source up to the last one that existed when the copy started,
// so that copying a polygon into itself ends.
template <class T>
std::vector<T*> Snapshot(T* iFirst) {
  std::vector<T*> cells;
  for (T* cell = iFirst; cell; cell = VELPolyPolygon2DAccess::Next(cell)) cells.push_back(cell);
  return cells;
}

}  // namespace

// The first Add call that fails ends the run with its own result, and what was added before it
// stays in the target.
HRESULT VELPolyCopyOper2D::Run(const VELPolyPolygon2D& iSource, VELPolyPolygon2D& ioTarget, Observer* iObserver) const {
  if (vel::testing::ShouldFail("VELPolyCopyOper2D::Run")) return E_OUTOFMEMORY;
  try {
    const std::vector<VELPolyVertex2D*> vertices = Snapshot(VELPolyPolygon2DAccess::FirstVertex(iSource));
    const std::vector<VELPolyBar2D*> bars = Snapshot(VELPolyPolygon2DAccess::FirstBar(iSource));
    const std::vector<VELPolyLoop2D*> loops = Snapshot(VELPolyPolygon2DAccess::FirstLoop(iSource));
    const std::vector<VELPolyFace2D*> faces = Snapshot(VELPolyPolygon2DAccess::FirstFace(iSource));
    const std::vector<VELPolyWire2D*> wires = Snapshot(VELPolyPolygon2DAccess::FirstWire(iSource));

    // Copies by source index (indices are dense enough: one slot per index ever given out).
    std::vector<VELPolyVertex2D*> vertexCopy(static_cast<std::size_t>(iSource.GetMaxVertexIndex()), nullptr);
    std::unordered_map<const VELPolyBar2D*, VELPolyBar2D*> barCopy;
    std::unordered_map<const VELPolyLoop2D*, VELPolyLoop2D*> loopCopy;
    barCopy.reserve(bars.size());
    loopCopy.reserve(loops.size());
    // Reserve counts on top of what the target already holds. It reports a lack of memory by
    // throwing, which the handler below turns into E_OUTOFMEMORY before any cell has been added.
    ioTarget.Reserve(static_cast<int>(vertices.size()), static_cast<int>(bars.size()));

    for (VELPolyVertex2D* vertex : vertices) {
      VELPolyVertex2D* copy = nullptr;
      const HRESULT result = ioTarget.AddVertex(vertex->GetPosition(), copy);
      if (FAILED(result)) return result;
      // AddVertex has already told the target's observers, so they hear of the vertex before it
      // has this attribute; iObserver hears of it after.
      copy->SetAttribute(vertex->GetAttribute());
      vertexCopy[static_cast<std::size_t>(vertex->GetIndex())] = copy;
      if (iObserver) iObserver->Map(vertex, copy);
    }
    auto copyOf = [&](const VELPolyVertex2D* iVertex) { return vertexCopy[static_cast<std::size_t>(iVertex->GetIndex())]; };
    for (VELPolyBar2D* bar : bars) {
      VELPolyBar2D* copy = nullptr;
      const HRESULT result = ioTarget.AddBar(copyOf(bar->GetStartVertex()), copyOf(bar->GetEndVertex()), copy);
      if (FAILED(result)) return result;
      barCopy.emplace(bar, copy);
      if (iObserver) iObserver->Map(bar, copy);
    }
    std::vector<VELPolyDirectedBar2D> uses;
    // Serves loops and wires alike: a loop's uses form a ring, so the walk ends when it is back at
    // iFirst, while a wire's chain ends at null. The vector is refilled on each call, so its
    // content must be used before the next one.
    auto copyUses = [&](VELPolyBarUse2D* iFirst) {
      uses.clear();
      for (VELPolyBarUse2D* use = iFirst; use;) {
        uses.push_back({barCopy.at(use->GetBar()), use->IsReversed()});
        use = use->GetNext();
        if (use == iFirst) break;
      }
    };
    for (VELPolyLoop2D* loop : loops) {
      copyUses(loop->GetFirstUse());
      VELPolyLoop2D* copy = nullptr;
      const HRESULT result = ioTarget.AddLoop(std::span<const VELPolyDirectedBar2D>(uses), copy);
      if (FAILED(result)) return result;
      loopCopy.emplace(loop, copy);
      if (iObserver) iObserver->Map(loop, copy);
    }
    for (VELPolyFace2D* face : faces) {
      VELPolyFace2D* copy = nullptr;
      // The face starts empty and FaceAddLoop appends at the end, so the source's first loop is
      // also the copy's first loop.
      HRESULT result = ioTarget.AddFace(nullptr, copy);
      if (FAILED(result)) return result;
      for (const VELPolyLoop2D* loop = face->GetFirstLoop(); loop; loop = loop->GetNextLoopOfFace()) {
        result = ioTarget.FaceAddLoop(copy, loopCopy.at(loop));
        if (FAILED(result)) return result;
      }
      ioTarget.SetHoleFace(copy, face->IsHole());
      ioTarget.SetFaceLayer(copy, face->GetLayer());
      if (iObserver) iObserver->Map(face, copy);
    }
    for (VELPolyWire2D* wire : wires) {
      copyUses(wire->GetFirstUse());
      VELPolyWire2D* copy = nullptr;
      const HRESULT result = ioTarget.AddWire(std::span<const VELPolyDirectedBar2D>(uses), copy);
      if (FAILED(result)) return result;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
