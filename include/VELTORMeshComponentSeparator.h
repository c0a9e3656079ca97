#pragma once
/// Splits a triangle mesh into its components, each returned as a new independent mesh.
/// Units/frame: none (topology only).
/// Tolerances: none.
/// Adjacency: the platform's contiguous-facet extractor (mesh/VELPolySurfaceContiguousFacetExtractor.h):
///   triangles are contiguous when they share an edge; patches touching at one vertex are two
///   components. Components come in the order of their smallest triangle id (each seeded at the
///   smallest unvisited triangle), their triangles in ascending id.
/// Outputs: one mesh per component, in that order; an empty list for a mesh without triangles.
///   Each mesh holds the component's triangles and the vertices they use, with new ids of its
///   own (1, 2, ... in ascending source id); nothing is shared with the input.
/// Failure: nothing is logged and no code is returned; components completed before a failing
///   step of the extractor are returned, a begun component that was not ended is dropped.
/// Ownership: the caller holds one reference on each returned mesh; iMesh is not changed and
///   must stay alive during the call (one counted reference is taken and given back).
/// Thread-safety: no state; calls on the same or different meshes may run at the same time
///   (the mesh is only read).
/// Cost: O(n) in the triangle and vertex ids of iMesh, plus one copy of each component.
#include <vector>

#include "VELTORExport.h"
#include "mesh/VELIPolyMesh.h"
#include "mesh/VELPolySubMesh.h"
#include "mesh/VELPolySurfaceContiguousFacetExtractor.h"

namespace VELTORMeshComponentSeparator {

/// The extractor's observer: collects each reported component as a sub-mesh of the source and
/// copies it into a new mesh when the component ends.
class VELTOR_EXPORT MeshDecomposer : public VELPolySurfaceContiguousFacetExtractor::Observer {
public:
  explicit MeshDecomposer(const VELIPolyMesh& iSource);
  ~MeshDecomposer();
  MeshDecomposer(const MeshDecomposer&) = delete;
  MeshDecomposer& operator=(const MeshDecomposer&) = delete;

  void BeginComponent() override;
  HRESULT AddFacet(int iTriangle) override;
  void EndComponent() override;

  /// The components completed so far, in completion order (borrowed handles).
  const std::vector<rpl::SharedPtr<VELIPolyMesh>>& GetComponents() const { return m_Components; }

private:
  rpl::SharedPtr<const VELIPolyMesh> m_Source;
  rpl::SharedPtr<VELPolySubMesh> m_Current;
  std::vector<rpl::SharedPtr<VELIPolyMesh>> m_Components;
};

/// The components of iMesh as new meshes (see the header comment).
VELTOR_EXPORT std::vector<rpl::SharedPtr<VELIPolyMesh>> DecomposeMesh(const VELIPolyMesh& iMesh);

}  // namespace VELTORMeshComponentSeparator
