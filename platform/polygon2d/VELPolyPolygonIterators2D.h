#pragma once
/// Iterators over the cells of a VELPolyPolygon2D.
///
/// Every iterator has the same shape: construct it on what it walks (it is then positioned on
/// the first cell), read `Current()` (null at the end, or when there is nothing to walk), step
/// with `Next()`, which returns the new current cell (null past the last), and start again with
/// `Reset()`, which returns the first cell. `Set(...)` re-targets an iterator and positions it on
/// the first cell. Each cell comes once, in a fixed order:
/// - vertices, bars, loops, faces, wires of a polygon: creation order (ascending index);
/// - loops of a face: outer loop first, then the inner loops in the order they were added;
/// - vertices and bar uses of a loop: from its first use, along the loop;
/// - vertices and bar uses of a wire: from its first vertex to its last;
/// - bars around a vertex: most recently attached first.
///
/// Face iterator flag: 1 walks the faces that are not hole faces; 0 (or any other value) walks
/// all faces.
///
/// An iterator must not outlive what it walks, and the polygon must not be edited while an
/// iterator on it is used, except that the cell just returned may be removed after `Next()` has
/// moved past it. Iterators are light values (a few pointers); several threads may each run their
/// own iterators on one polygon that nobody edits.
#include "polygon2d/VELPolyCells2D.h"
#include "polygon2d/VELPolyPolygon2D.h"

/// Access of the iterators to the polygon's lists.
struct VELPolyPolygon2DAccess {
  static VELPolyVertex2D* FirstVertex(const VELPolyPolygon2D& p) { return p.m_Vertices.GetFirst(); }
  static VELPolyBar2D* FirstBar(const VELPolyPolygon2D& p) { return p.m_Bars.GetFirst(); }
  static VELPolyLoop2D* FirstLoop(const VELPolyPolygon2D& p) { return p.m_Loops.GetFirst(); }
  static VELPolyFace2D* FirstFace(const VELPolyPolygon2D& p) { return p.m_Faces.GetFirst(); }
  static VELPolyWire2D* FirstWire(const VELPolyPolygon2D& p) { return p.m_Wires.GetFirst(); }
  template <class T>
  static T* Next(const T* iCell) { return iCell->m_Next; }
};

class VELPolyVertexIter2D {
public:
  VELPolyVertexIter2D() = default;
  explicit VELPolyVertexIter2D(const VELPolyPolygon2D& iPolygon) { Set(iPolygon); }
  VELPolyVertex2D* Set(const VELPolyPolygon2D& iPolygon) { m_Polygon = &iPolygon; return Reset(); }
  VELPolyVertex2D* Reset() { return m_Current = m_Polygon ? VELPolyPolygon2DAccess::FirstVertex(*m_Polygon) : nullptr; }
  VELPolyVertex2D* Current() const { return m_Current; }
  VELPolyVertex2D* Next() { return m_Current = m_Current ? VELPolyPolygon2DAccess::Next(m_Current) : nullptr; }

private:
  const VELPolyPolygon2D* m_Polygon = nullptr;
  VELPolyVertex2D* m_Current = nullptr;
};

/// Bars of a polygon. The three flags choose which bars come: bars used by a loop, bars used by
/// a wire (and by no loop), and free bars (used by neither). All three are true by default.
class VELPolyBarIter2D {
public:
  VELPolyBarIter2D() = default;
  explicit VELPolyBarIter2D(const VELPolyPolygon2D& iPolygon, bool iLoopBars = true, bool iWireBars = true,
                            bool iFreeBars = true) {
    Set(iPolygon, iLoopBars, iWireBars, iFreeBars);
  }
  VELPolyBar2D* Set(const VELPolyPolygon2D& iPolygon, bool iLoopBars = true, bool iWireBars = true,
                    bool iFreeBars = true) {
    m_Polygon = &iPolygon;
    m_LoopBars = iLoopBars;
    m_WireBars = iWireBars;
    m_FreeBars = iFreeBars;
    return Reset();
  }
  VELPolyBar2D* Reset() {
    m_Current = m_Polygon ? VELPolyPolygon2DAccess::FirstBar(*m_Polygon) : nullptr;
    return SkipUnwanted();
  }
  VELPolyBar2D* Current() const { return m_Current; }
  VELPolyBar2D* Next() {
    if (m_Current) m_Current = VELPolyPolygon2DAccess::Next(m_Current);
    return SkipUnwanted();
  }

private:
  bool IsWanted(const VELPolyBar2D* iBar) const {
    if (iBar->GetNbLoopUses() > 0) return m_LoopBars;
    if (iBar->GetNbWireUses() > 0) return m_WireBars;
    return m_FreeBars;
  }
  VELPolyBar2D* SkipUnwanted() {
    while (m_Current && !IsWanted(m_Current)) m_Current = VELPolyPolygon2DAccess::Next(m_Current);
    return m_Current;
  }
  const VELPolyPolygon2D* m_Polygon = nullptr;
  VELPolyBar2D* m_Current = nullptr;
  bool m_LoopBars = true;
  bool m_WireBars = true;
  bool m_FreeBars = true;
};

/// Every loop of a polygon (in faces or not).
class VELPolyLoopIter2D {
public:
  VELPolyLoopIter2D() = default;
  explicit VELPolyLoopIter2D(const VELPolyPolygon2D& iPolygon) { Set(iPolygon); }
  VELPolyLoop2D* Set(const VELPolyPolygon2D& iPolygon) { m_Polygon = &iPolygon; return Reset(); }
  VELPolyLoop2D* Reset() { return m_Current = m_Polygon ? VELPolyPolygon2DAccess::FirstLoop(*m_Polygon) : nullptr; }
  VELPolyLoop2D* Current() const { return m_Current; }
  VELPolyLoop2D* Next() { return m_Current = m_Current ? VELPolyPolygon2DAccess::Next(m_Current) : nullptr; }

private:
  const VELPolyPolygon2D* m_Polygon = nullptr;
  VELPolyLoop2D* m_Current = nullptr;
};

/// Faces of a polygon; flag 1: faces that are not holes, 0: all faces (the default is 1).
class VELPolyFaceIter2D {
public:
  VELPolyFaceIter2D() = default;
  explicit VELPolyFaceIter2D(const VELPolyPolygon2D& iPolygon, int iFlag = 1) { Set(iPolygon, iFlag); }
  VELPolyFace2D* Set(const VELPolyPolygon2D& iPolygon, int iFlag = 1) {
    m_Polygon = &iPolygon;
    m_SkipHoles = iFlag == 1;
    return Reset();
  }
  VELPolyFace2D* Reset() {
    m_Current = m_Polygon ? VELPolyPolygon2DAccess::FirstFace(*m_Polygon) : nullptr;
    return SkipHoles();
  }
  VELPolyFace2D* Current() const { return m_Current; }
  VELPolyFace2D* Next() {
    if (m_Current) m_Current = VELPolyPolygon2DAccess::Next(m_Current);
    return SkipHoles();
  }

private:
  VELPolyFace2D* SkipHoles() {
    while (m_SkipHoles && m_Current && m_Current->IsHole()) m_Current = VELPolyPolygon2DAccess::Next(m_Current);
    return m_Current;
  }
  const VELPolyPolygon2D* m_Polygon = nullptr;
  VELPolyFace2D* m_Current = nullptr;
  bool m_SkipHoles = true;
};

/// Loops of a face: the outer loop, then the inner loops.
class VELPolyFaceLoopIter2D {
public:
  VELPolyFaceLoopIter2D() = default;
  explicit VELPolyFaceLoopIter2D(const VELPolyFace2D* iFace) { Set(iFace); }
  VELPolyLoop2D* Set(const VELPolyFace2D* iFace) { m_Face = iFace; return Reset(); }
  VELPolyLoop2D* Reset() { return m_Current = m_Face ? m_Face->GetFirstLoop() : nullptr; }
  VELPolyLoop2D* Current() const { return m_Current; }
  VELPolyLoop2D* Next() { return m_Current = m_Current ? m_Current->GetNextLoopOfFace() : nullptr; }

private:
  const VELPolyFace2D* m_Face = nullptr;
  VELPolyLoop2D* m_Current = nullptr;
};

/// Bar uses of a loop, from its first use, once around.
class VELPolyLoopBarIter2D {
public:
  VELPolyLoopBarIter2D() = default;
  explicit VELPolyLoopBarIter2D(const VELPolyLoop2D* iLoop) { Set(iLoop); }
  VELPolyBarUse2D* Set(const VELPolyLoop2D* iLoop) { m_Loop = iLoop; return Reset(); }
  VELPolyBarUse2D* Reset() { return m_Current = m_Loop ? m_Loop->GetFirstUse() : nullptr; }
  VELPolyBarUse2D* Current() const { return m_Current; }
  VELPolyBarUse2D* Next() {
    if (m_Current) m_Current = m_Current->GetNext() == m_Loop->GetFirstUse() ? nullptr : m_Current->GetNext();
    return m_Current;
  }

private:
  const VELPolyLoop2D* m_Loop = nullptr;
  VELPolyBarUse2D* m_Current = nullptr;
};

/// Vertices of a loop: the start vertex of each use, from the first use, once around.
class VELPolyLoopVertexIter2D {
public:
  VELPolyLoopVertexIter2D() = default;
  explicit VELPolyLoopVertexIter2D(const VELPolyLoop2D* iLoop) { Set(iLoop); }
  VELPolyVertex2D* Set(const VELPolyLoop2D* iLoop) { m_Uses.Set(iLoop); return Current(); }
  VELPolyVertex2D* Reset() { m_Uses.Reset(); return Current(); }
  VELPolyVertex2D* Current() const { return m_Uses.Current() ? m_Uses.Current()->GetStartVertex() : nullptr; }
  VELPolyVertex2D* Next() { m_Uses.Next(); return Current(); }
  /// The bar use that leaves the current vertex.
  VELPolyBarUse2D* CurrentUse() const { return m_Uses.Current(); }

private:
  VELPolyLoopBarIter2D m_Uses;
};

/// Wires of a polygon.
class VELPolyWireIter2D {
public:
  VELPolyWireIter2D() = default;
  explicit VELPolyWireIter2D(const VELPolyPolygon2D& iPolygon) { Set(iPolygon); }
  VELPolyWire2D* Set(const VELPolyPolygon2D& iPolygon) { m_Polygon = &iPolygon; return Reset(); }
  VELPolyWire2D* Reset() { return m_Current = m_Polygon ? VELPolyPolygon2DAccess::FirstWire(*m_Polygon) : nullptr; }
  VELPolyWire2D* Current() const { return m_Current; }
  VELPolyWire2D* Next() { return m_Current = m_Current ? VELPolyPolygon2DAccess::Next(m_Current) : nullptr; }

private:
  const VELPolyPolygon2D* m_Polygon = nullptr;
  VELPolyWire2D* m_Current = nullptr;
};

/// Bar uses of a wire, from its first vertex to its last.
class VELPolyWireBarIter2D {
public:
  VELPolyWireBarIter2D() = default;
  explicit VELPolyWireBarIter2D(const VELPolyWire2D* iWire) { Set(iWire); }
  VELPolyBarUse2D* Set(const VELPolyWire2D* iWire) { m_Wire = iWire; return Reset(); }
  VELPolyBarUse2D* Reset() { return m_Current = m_Wire ? m_Wire->GetFirstUse() : nullptr; }
  VELPolyBarUse2D* Current() const { return m_Current; }
  VELPolyBarUse2D* Next() { return m_Current = m_Current ? m_Current->GetNext() : nullptr; }

private:
  const VELPolyWire2D* m_Wire = nullptr;
  VELPolyBarUse2D* m_Current = nullptr;
};

/// Vertices of a wire, from its first to its last (bars + 1 vertices).
class VELPolyWireVertexIter2D {
public:
  VELPolyWireVertexIter2D() = default;
  explicit VELPolyWireVertexIter2D(const VELPolyWire2D* iWire) { Set(iWire); }
  VELPolyVertex2D* Set(const VELPolyWire2D* iWire) { m_Wire = iWire; return Reset(); }
  VELPolyVertex2D* Reset() {
    m_Use = m_Wire ? m_Wire->GetFirstUse() : nullptr;
    return m_Current = m_Use ? m_Use->GetStartVertex() : nullptr;
  }
  VELPolyVertex2D* Current() const { return m_Current; }
  VELPolyVertex2D* Next() {
    if (!m_Use) return m_Current = nullptr;
    m_Current = m_Use->GetEndVertex();
    m_Use = m_Use->GetNext();
    return m_Current;
  }

private:
  const VELPolyWire2D* m_Wire = nullptr;
  VELPolyBarUse2D* m_Use = nullptr;
  VELPolyVertex2D* m_Current = nullptr;
};

/// Bars around a vertex.
class VELPolyVertexBarIter2D {
public:
  VELPolyVertexBarIter2D() = default;
  explicit VELPolyVertexBarIter2D(const VELPolyVertex2D* iVertex) { Set(iVertex); }
  VELPolyBar2D* Set(const VELPolyVertex2D* iVertex) { m_Vertex = iVertex; return Reset(); }
  VELPolyBar2D* Reset() { return m_Current = m_Vertex ? m_Vertex->GetFirstBar() : nullptr; }
  VELPolyBar2D* Current() const { return m_Current; }
  VELPolyBar2D* Next() { return m_Current = m_Current ? m_Current->GetNextBarAround(m_Vertex) : nullptr; }

private:
  const VELPolyVertex2D* m_Vertex = nullptr;
  VELPolyBar2D* m_Current = nullptr;
};

/// Resets ioIterator on the faces of iPolygon with iFlag (1: faces that are not holes, 0: all)
/// and returns the first face (null when there is none); continue with ioIterator.Next().
inline VELPolyFace2D* FaceIter2DBegin(VELPolyFaceIter2D& ioIterator, int iFlag, const VELPolyPolygon2D& iPolygon) {
  return ioIterator.Set(iPolygon, iFlag);
}
/// Sets ioIterator on the vertices of iPolygon and returns the first vertex (null when none).
inline VELPolyVertex2D* VertexIter2DBegin(VELPolyVertexIter2D& ioIterator, const VELPolyPolygon2D& iPolygon) {
  return ioIterator.Set(iPolygon);
}
/// Steps ioIterator and returns the next vertex (null at the end).
inline VELPolyVertex2D* VertexIter2DNext(VELPolyVertexIter2D& ioIterator) { return ioIterator.Next(); }
