#pragma once
/// Ranges for range-for loops over a surface's live elements, in ascending id:
///   HRESULT hr; for (const auto& t : VELIPolyMeshTriangleWithVertexCoordsRange(mesh, hr)) ...
/// Each item gives the element's id and data. The surface must outlive the range and must not
/// change while it is walked. The constructor's result is S_OK for every surface (a non-zero
/// value would mean the range must not be walked; it then walks nothing).
#include <array>
#include <cstddef>
#include <iterator>

#include "mesh/VELIPolySurface.h"

namespace vel::mesh {

/// Input iterator over one kind of element; Fill reads the element's data into the item.
template <class Item, int (*Next)(const VELIPolySurface&, int), bool (*Fill)(const VELIPolySurface&, int, Item&)>
class ElementIterator {
public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Item;
  using difference_type = std::ptrdiff_t;
  using pointer = const Item*;
  using reference = const Item&;

  ElementIterator() = default;
  ElementIterator(const VELIPolySurface* iSurface, int iFirst) : m_Surface(iSurface), m_Current(iFirst) { Load(); }
  const Item& operator*() const { return m_Item; }
  const Item* operator->() const { return &m_Item; }
  ElementIterator& operator++() {
    m_Current = Next(*m_Surface, m_Current);
    Load();
    return *this;
  }
  bool operator==(const ElementIterator& iOther) const { return m_Current == iOther.m_Current; }
  bool operator!=(const ElementIterator& iOther) const { return m_Current != iOther.m_Current; }

private:
  void Load() {
    while (m_Current != 0 && !Fill(*m_Surface, m_Current, m_Item)) m_Current = Next(*m_Surface, m_Current);
  }
  const VELIPolySurface* m_Surface = nullptr;
  int m_Current = 0;
  Item m_Item{};
};

inline int NextTriangle(const VELIPolySurface& iSurface, int iAfter) { return iSurface.GetNextTriangle(iAfter); }
inline int NextVertex(const VELIPolySurface& iSurface, int iAfter) { return iSurface.GetNextVertex(iAfter); }

}  // namespace vel::mesh

/// Triangles with their vertex ids and positions.
class VELIPolyMeshTriangleWithVertexCoordsRange {
public:
  struct Result {
    int m_Index = 0;
    std::array<int, 3> m_VertexIds{};
    std::array<VELMathPoint, 3> m_Positions{};
  };
  static bool Fill(const VELIPolySurface& iSurface, int iTriangle, Result& oItem) {
    oItem.m_Index = iTriangle;
    if (FAILED(iSurface.GetTriangle(iTriangle, oItem.m_VertexIds))) return false;
    for (int k = 0; k < 3; ++k) iSurface.GetVertexPosition(oItem.m_VertexIds[k], oItem.m_Positions[k]);
    return true;
  }
  using Iterator = vel::mesh::ElementIterator<Result, &vel::mesh::NextTriangle, &Fill>;

  VELIPolyMeshTriangleWithVertexCoordsRange(const VELIPolySurface& iSurface, HRESULT& oResult) : m_Surface(&iSurface) {
    oResult = S_OK;
  }
  Iterator begin() const { return Iterator(m_Surface, m_Surface->GetNextTriangle(0)); }
  Iterator end() const { return Iterator(); }

private:
  const VELIPolySurface* m_Surface;
};

/// Triangles with their vertex ids.
class VELIPolyMeshTriangleRange {
public:
  struct Result {
    int m_Index = 0;
    std::array<int, 3> m_VertexIds{};
  };
  static bool Fill(const VELIPolySurface& iSurface, int iTriangle, Result& oItem) {
    oItem.m_Index = iTriangle;
    return SUCCEEDED(iSurface.GetTriangle(iTriangle, oItem.m_VertexIds));
  }
  using Iterator = vel::mesh::ElementIterator<Result, &vel::mesh::NextTriangle, &Fill>;

  explicit VELIPolyMeshTriangleRange(const VELIPolySurface& iSurface) : m_Surface(&iSurface) {}
  Iterator begin() const { return Iterator(m_Surface, m_Surface->GetNextTriangle(0)); }
  Iterator end() const { return Iterator(); }

private:
  const VELIPolySurface* m_Surface;
};

/// Vertices with their positions.
class VELIPolyMeshVertexRange {
public:
  struct Result {
    int m_Index = 0;
    VELMathPoint m_Position;
  };
  static bool Fill(const VELIPolySurface& iSurface, int iVertex, Result& oItem) {
    oItem.m_Index = iVertex;
    return SUCCEEDED(iSurface.GetVertexPosition(iVertex, oItem.m_Position));
  }
  using Iterator = vel::mesh::ElementIterator<Result, &vel::mesh::NextVertex, &Fill>;

  explicit VELIPolyMeshVertexRange(const VELIPolySurface& iSurface) : m_Surface(&iSurface) {}
  Iterator begin() const { return Iterator(m_Surface, m_Surface->GetNextVertex(0)); }
  Iterator end() const { return Iterator(); }

private:
  const VELIPolySurface* m_Surface;
};
