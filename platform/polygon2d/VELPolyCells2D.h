#pragma once
/// The cells of a VELPolyPolygon2D: vertices, bars, bar uses, loops, faces and wires.
///
/// Cells are created and destroyed only by their polygon (VELPolyPolygon2D's editing
/// operations); their getters are read-only. A cell keeps its address and its index while it
/// lives; indices are never reused within a polygon until `Clear` (see VELPolyPolygon2D.h).
///
/// - A vertex is a 2D point with an index (`Poly::Index`, from 0) and a user attribute (an opaque
///   pointer the polygon never reads nor frees).
/// - A bar joins two distinct vertices, its start and its end. A bar belongs to no loop, to one
///   or more loops, to wires, or to both: each such membership is a `VELPolyBarUse2D`, a directed
///   use of the bar (forward: start to end; reversed: end to start).
/// - A loop is a closed cyclic chain of bar uses (the end vertex of each use is the start vertex
///   of the next; the last use ends where the first starts). Its vertices are the start vertices
///   of its uses, in order, beginning with the first use. A loop belongs to at most one face.
/// - A face is a list of loops: the first is the outer loop, the others are inner loops. A face
///   may be a hole face (a region that does not belong to the polygon's fill, such as the hole of
///   an overlay) and carries an integer layer (0 by default) that operators carry over to the
///   faces they make from it.
/// - A wire is an open chain of bar uses; its vertices are the start of every use, then the end
///   of the last one.
#include "math/VELMathPoint2D.h"

class VELPolyPolygon2D;
class VELPolyVertex2D;
class VELPolyBar2D;
class VELPolyBarUse2D;
class VELPolyLoop2D;
class VELPolyFace2D;
class VELPolyWire2D;
struct VELPolyPolygon2DAccess;
template <class T>
class VELPolyCellList2D;

namespace Poly {
/// Index of a cell within its polygon: 0, 1, 2 ... in creation order, never reused (until Clear).
using Index = int;
}  // namespace Poly

class VELPolyVertex2D {
public:
  const VELMathPoint2D& GetPosition() const { return m_Position; }
  Poly::Index GetVertexIndex() const { return m_Index; }
  Poly::Index GetIndex() const { return m_Index; }
  void* GetAttribute() const { return m_Attribute; }
  /// The user attribute: an opaque pointer kept with the vertex (not owned, copied by
  /// VELPolyCopyOper2D). Changing it is not an edit of the polygon: no observer is told.
  void SetAttribute(void* iAttribute) { m_Attribute = iAttribute; }
  VELPolyPolygon2D* GetPolygon() const { return m_Polygon; }
  /// Number of bars that have this vertex as an end (walks the vertex's bars).
  int GetNbBars() const;
  /// First bar around the vertex (null for an isolated vertex); walk on with Poly::NextBarAround.
  VELPolyBar2D* GetFirstBar() const { return m_FirstBar; }

private:
  friend class VELPolyPolygon2D;
  friend struct VELPolyPolygon2DAccess;
  template <class>
  friend class VELPolyCellList2D;
  VELMathPoint2D m_Position;
  void* m_Attribute = nullptr;
  VELPolyPolygon2D* m_Polygon = nullptr;
  VELPolyBar2D* m_FirstBar = nullptr;
  VELPolyVertex2D* m_Previous = nullptr;
  VELPolyVertex2D* m_Next = nullptr;
  Poly::Index m_Index = -1;
};

class VELPolyBar2D {
public:
  VELPolyVertex2D* GetStartVertex() const { return m_Vertices[0]; }
  VELPolyVertex2D* GetEndVertex() const { return m_Vertices[1]; }
  /// iSide 0: start vertex; 1: end vertex.
  VELPolyVertex2D* GetVertex(int iSide) const { return m_Vertices[iSide & 1]; }
  /// The end that is not iVertex (null when iVertex is not an end of the bar).
  VELPolyVertex2D* GetOtherVertex(const VELPolyVertex2D* iVertex) const {
    return iVertex == m_Vertices[0] ? m_Vertices[1] : (iVertex == m_Vertices[1] ? m_Vertices[0] : nullptr);
  }
  /// The next bar around iVertex (one of this bar's ends), null after the last.
  VELPolyBar2D* GetNextBarAround(const VELPolyVertex2D* iVertex) const {
    return iVertex == m_Vertices[0] ? m_NextAround[0] : (iVertex == m_Vertices[1] ? m_NextAround[1] : nullptr);
  }
  Poly::Index GetIndex() const { return m_Index; }
  VELPolyPolygon2D* GetPolygon() const { return m_Polygon; }
  /// Uses of the bar by loops, and by wires.
  int GetNbLoopUses() const { return m_NbLoopUses; }
  int GetNbWireUses() const { return m_NbWireUses; }
  /// First use of the bar (null when no loop nor wire uses it); walk on with
  /// VELPolyBarUse2D::GetNextUseOfBar.
  VELPolyBarUse2D* GetFirstUse() const { return m_FirstUse; }

private:
  friend class VELPolyPolygon2D;
  friend struct VELPolyPolygon2DAccess;
  template <class>
  friend class VELPolyCellList2D;
  VELPolyVertex2D* m_Vertices[2] = {nullptr, nullptr};
  VELPolyBar2D* m_NextAround[2] = {nullptr, nullptr};
  VELPolyBarUse2D* m_FirstUse = nullptr;
  VELPolyPolygon2D* m_Polygon = nullptr;
  VELPolyBar2D* m_Previous = nullptr;
  VELPolyBar2D* m_Next = nullptr;
  Poly::Index m_Index = -1;
  int m_NbLoopUses = 0;
  int m_NbWireUses = 0;
};

/// One directed use of a bar by a loop or a wire.
class VELPolyBarUse2D {
public:
  VELPolyBar2D* GetBar() const { return m_Bar; }
  /// True when the use runs from the bar's end vertex to its start vertex.
  bool IsReversed() const { return m_Reversed; }
  VELPolyVertex2D* GetStartVertex() const { return m_Bar->GetVertex(m_Reversed ? 1 : 0); }
  VELPolyVertex2D* GetEndVertex() const { return m_Bar->GetVertex(m_Reversed ? 0 : 1); }
  /// The loop or the wire that holds the use (exactly one of the two is not null).
  VELPolyLoop2D* GetLoop() const { return m_Loop; }
  VELPolyWire2D* GetWire() const { return m_Wire; }
  /// Next and previous use along the loop (cyclic) or the wire (null past its ends).
  VELPolyBarUse2D* GetNext() const { return m_Next; }
  VELPolyBarUse2D* GetPrevious() const { return m_Previous; }
  /// Next use of the same bar by any loop or wire (null after the last).
  VELPolyBarUse2D* GetNextUseOfBar() const { return m_NextOfBar; }

private:
  friend class VELPolyPolygon2D;
  friend struct VELPolyPolygon2DAccess;
  template <class>
  friend class VELPolyCellList2D;
  VELPolyBar2D* m_Bar = nullptr;
  VELPolyLoop2D* m_Loop = nullptr;
  VELPolyWire2D* m_Wire = nullptr;
  VELPolyBarUse2D* m_Previous = nullptr;
  VELPolyBarUse2D* m_Next = nullptr;
  VELPolyBarUse2D* m_NextOfBar = nullptr;
  bool m_Reversed = false;
};

class VELPolyLoop2D {
public:
  /// Number of bar uses, which is also the number of vertices of the loop.
  int GetNbBars() const { return m_NbUses; }
  int GetNbVertices() const { return m_NbUses; }
  /// The first use; the loop's vertices start at its start vertex.
  VELPolyBarUse2D* GetFirstUse() const { return m_FirstUse; }
  VELPolyVertex2D* GetFirstVertex() const { return m_FirstUse ? m_FirstUse->GetStartVertex() : nullptr; }
  /// The face holding the loop (null for a loop that is in no face).
  VELPolyFace2D* GetFace() const { return m_Face; }
  /// Next loop of the same face (null after the last).
  VELPolyLoop2D* GetNextLoopOfFace() const { return m_NextInFace; }
  Poly::Index GetIndex() const { return m_Index; }
  VELPolyPolygon2D* GetPolygon() const { return m_Polygon; }

private:
  friend class VELPolyPolygon2D;
  friend struct VELPolyPolygon2DAccess;
  template <class>
  friend class VELPolyCellList2D;
  VELPolyBarUse2D* m_FirstUse = nullptr;
  VELPolyFace2D* m_Face = nullptr;
  VELPolyLoop2D* m_PreviousInFace = nullptr;
  VELPolyLoop2D* m_NextInFace = nullptr;
  VELPolyPolygon2D* m_Polygon = nullptr;
  VELPolyLoop2D* m_Previous = nullptr;
  VELPolyLoop2D* m_Next = nullptr;
  Poly::Index m_Index = -1;
  int m_NbUses = 0;
};

class VELPolyFace2D {
public:
  int GetNbLoops() const { return m_NbLoops; }
  /// The outer loop (the first loop), null for a face without loop.
  VELPolyLoop2D* GetOuterLoop() const { return m_FirstLoop; }
  VELPolyLoop2D* GetFirstLoop() const { return m_FirstLoop; }
  bool IsHole() const { return m_IsHole; }
  int GetLayer() const { return m_Layer; }
  Poly::Index GetIndex() const { return m_Index; }
  VELPolyPolygon2D* GetPolygon() const { return m_Polygon; }

private:
  friend class VELPolyPolygon2D;
  friend struct VELPolyPolygon2DAccess;
  template <class>
  friend class VELPolyCellList2D;
  VELPolyLoop2D* m_FirstLoop = nullptr;
  VELPolyLoop2D* m_LastLoop = nullptr;
  VELPolyPolygon2D* m_Polygon = nullptr;
  VELPolyFace2D* m_Previous = nullptr;
  VELPolyFace2D* m_Next = nullptr;
  Poly::Index m_Index = -1;
  int m_NbLoops = 0;
  int m_Layer = 0;
  bool m_IsHole = false;
};

class VELPolyWire2D {
public:
  int GetNbBars() const { return m_NbUses; }
  /// Bars plus one.
  int GetNbVertices() const { return m_NbUses + 1; }
  VELPolyBarUse2D* GetFirstUse() const { return m_FirstUse; }
  VELPolyBarUse2D* GetLastUse() const { return m_LastUse; }
  VELPolyVertex2D* GetFirstVertex() const { return m_FirstUse->GetStartVertex(); }
  VELPolyVertex2D* GetLastVertex() const { return m_LastUse->GetEndVertex(); }
  Poly::Index GetIndex() const { return m_Index; }
  VELPolyPolygon2D* GetPolygon() const { return m_Polygon; }

private:
  friend class VELPolyPolygon2D;
  friend struct VELPolyPolygon2DAccess;
  template <class>
  friend class VELPolyCellList2D;
  VELPolyBarUse2D* m_FirstUse = nullptr;
  VELPolyBarUse2D* m_LastUse = nullptr;
  VELPolyPolygon2D* m_Polygon = nullptr;
  VELPolyWire2D* m_Previous = nullptr;
  VELPolyWire2D* m_Next = nullptr;
  Poly::Index m_Index = -1;
  int m_NbUses = 0;
};

/// A bar taken in a direction, to build a loop or a wire from bars.
struct VELPolyDirectedBar2D {
  VELPolyBar2D* Bar = nullptr;
  bool Reversed = false;
};

inline int VELPolyVertex2D::GetNbBars() const {
  int count = 0;
  for (const VELPolyBar2D* bar = m_FirstBar; bar; bar = bar->GetNextBarAround(this)) ++count;
  return count;
}
