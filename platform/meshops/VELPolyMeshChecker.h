#pragma once
/// The defects of a triangle mesh, listed one by one: the checks of VELPolyMeshValidity (same
/// reading of the mesh, same rules) given as lists of vertices, bars and triangles rather than
/// counts, for tools that repair them.
///
/// Definitions (a bar is an edge {a, b}, a != b, by vertex id, listed as (a, b) with a < b;
/// every list is ascending and holds each element once):
/// - unreferenced vertex: a live vertex that no live triangle uses;
/// - hole bar: a bar used by one triangle; hole vertex: an end of a hole bar;
/// - non-manifold bar: a bar used by more than two triangles;
/// - non-manifold vertex: a vertex whose triangles do not form one fan: joined through the
///   bars at the vertex used by exactly two triangles, they fall into several groups (two
///   solids touching at a point, a bow-tie);
/// - degenerate bar: a bar whose two ends are at the same position (== on x, y and z);
/// - bad triangle: a triangle repeating a vertex id, or running a bar in the same direction as
///   the other triangle of that bar (inconsistent orientation);
/// - degenerate triangle: a triangle repeating a vertex id or whose positions are collinear,
///   decided exactly;
/// - duplicate triangle: a triangle on the same three positions as a triangle of smaller id
///   (the later one is listed).
///
/// Use: construct, choose the checks with `SetChecks` (all by default), `Run`, read the lists of
/// the checks that ran (the others stay empty). Results of Run: S_OK; E_FAIL (lists emptied, one
/// error line) when the mesh cannot be read or holds a non-finite position.
/// The exact arithmetic is kept for the callers' signature: every decision is exact already.
/// Cost: O(n log n) for n triangles. Thread-safety: the mesh is only read; one checker, one
/// thread.
#include <array>
#include <vector>

#include "exact/VELPolyExactArithmetic.h"
#include "mesh/VELIPolySurface.h"

class VELPolyMeshChecker {
public:
  enum Check : unsigned {
    eUnreferencedVertices = 1u << 0,
    eHoleVertices = 1u << 1,
    eNonManifoldVertices = 1u << 2,
    eHoleBars = 1u << 3,
    eNonManifoldBars = 1u << 4,
    eDegenerateBars = 1u << 5,
    eBadTriangles = 1u << 6,
    eDegenerateTriangles = 1u << 7,
    eDuplicateTriangles = 1u << 8,
    eAllChecks = (1u << 9) - 1,
  };
  using Bar = std::array<int, 2>;

  explicit VELPolyMeshChecker(const VELPolyExactArithmetic& iArithmetic) : m_Arithmetic(&iArithmetic) {}

  /// A combination of Check bits.
  void SetChecks(unsigned iChecks) { m_Checks = iChecks; }
  unsigned GetChecks() const { return m_Checks; }
  const VELPolyExactArithmetic& GetExactArithmetic() const { return *m_Arithmetic; }

  HRESULT Run(const VELIPolySurface& iMesh);

  const std::vector<int>& GetUnreferencedVertices() const { return m_UnreferencedVertices; }
  const std::vector<int>& GetHoleVertices() const { return m_HoleVertices; }
  const std::vector<int>& GetNonManifoldVertices() const { return m_NonManifoldVertices; }
  const std::vector<Bar>& GetHoleBars() const { return m_HoleBars; }
  const std::vector<Bar>& GetNonManifoldBars() const { return m_NonManifoldBars; }
  const std::vector<Bar>& GetDegenerateBars() const { return m_DegenerateBars; }
  const std::vector<int>& GetBadTriangles() const { return m_BadTriangles; }
  const std::vector<int>& GetDegenerateTriangles() const { return m_DegenerateTriangles; }
  const std::vector<int>& GetDuplicateTriangles() const { return m_DuplicateTriangles; }
  /// True when every check that ran found nothing.
  bool IsClean() const;

private:
  void Clear();

  const VELPolyExactArithmetic* m_Arithmetic;
  unsigned m_Checks = eAllChecks;
  std::vector<int> m_UnreferencedVertices;
  std::vector<int> m_HoleVertices;
  std::vector<int> m_NonManifoldVertices;
  std::vector<Bar> m_HoleBars;
  std::vector<Bar> m_NonManifoldBars;
  std::vector<Bar> m_DegenerateBars;
  std::vector<int> m_BadTriangles;
  std::vector<int> m_DegenerateTriangles;
  std::vector<int> m_DuplicateTriangles;
};
