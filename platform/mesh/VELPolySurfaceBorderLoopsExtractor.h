#pragma once
/// The border loops of a surface.
///
/// A border edge is an edge {a, b} (a != b) held by exactly one triangle; it is directed as in
/// that triangle (a -> b when the triangle's corners run a, b). Border edges are chained into
/// closed loops: leaving vertex v after arriving on edge (u -> v), the next edge is the border
/// edge that closes the fan of triangles around v entered through (u -> v): from the triangle of
/// (u -> v), step across its other edge at v to the neighbour holding it in the opposite
/// direction, and so on, until an edge at v is a border edge. So at a pinched vertex (two fans
/// meeting at one vertex, a bow-tie) each fan's border stays in its own loop. Where that walk is
/// not possible (non-manifold or inconsistently oriented edges around v), the smallest unused
/// border edge leaving v is taken. A chain that cannot be closed is kept as an open loop.
///
/// So a surface whose triangles turn counter-clockwise seen from above has a counter-clockwise
/// outer loop and clockwise hole loops.
///
/// Loops are vertex id sequences, without repeating the first vertex at the end; they come out
/// in the order of their smallest starting border edge (by triangle id, then corner), each
/// starting at the start vertex of that edge.
///
/// Use: construct on the surface, `Run`, then read. The surface must outlive the extractor.
#include <vector>

#include "mesh/VELIPolySurface.h"

class VELPolySurfaceBorderLoopsExtractor {
public:
  explicit VELPolySurfaceBorderLoopsExtractor(const VELIPolySurface& iSurface);

  /// Extracts the loops; S_OK. Calling it again gives the same loops.
  HRESULT Run();

  int GetNbLoops() const { return static_cast<int>(m_Loops.size()); }
  /// Loop iLoop (from 0); empty for an index out of range.
  const std::vector<int>& GetLoop(int iLoop) const;
  const std::vector<std::vector<int>>& GetLoops() const { return m_Loops; }
  /// Whether loop iLoop came back to its start (always true on a surface whose border edges
  /// chain up, false for a chain that stopped).
  bool IsLoopClosed(int iLoop) const;
  /// The number of border edges found.
  int GetNbBorderEdges() const { return m_NbBorderEdges; }

private:
  const VELIPolySurface* m_Surface;
  std::vector<std::vector<int>> m_Loops;
  std::vector<bool> m_Closed;
  int m_NbBorderEdges = 0;
};
