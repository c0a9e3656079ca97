#pragma once
/// Appends a copy of a body to a target body: every face (its surface copied into a new
/// VELPolyMeshImpl with normals, texture coordinates and face identifiers), every vertex (a new
/// point at the same position), every edge (a new polyline with the same points, on the copied
/// vertices) and every volume (on the copied faces), in the source's order. The target's type
/// and attributes are left alone; nothing is shared with the source.
///
/// Transformation (may be null): every position (surface vertices, points, polyline points) is
///   carried by it, every vertex normal by the inverse transpose of its matrix and scaled back
///   to unit length. A transformation that mirrors (negative determinant) also reverses every
///   triangle, so that a solid keeps its normals pointing out. A singular matrix, or a position
///   the transformation sends out of the finite range, is refused (E_INVALIDARG, one error line;
///   what was appended before stays).
/// Selection filter (may be null; `NewSelectionFilter`): the copy then holds the kept volumes
///   and the faces that belong to at least one of them (with iInclude true: the volumes of the
///   group; false: every other volume, and the faces in no volume too); vertices and edges are
///   not copied. Volumes keep their source order.
/// Observer (may be null): told of every copied face, in order.
/// The mesh-implementation value of the constructor selects the kind of mesh made for the copied
/// faces; 0 (the only kind) is VELPolyMeshImpl with double precision.
/// Thread-safety: reads the source, writes the target; copies of one source may run at once.
#include <memory>
#include <vector>

#include "body/VELPolyBody.h"
#include "math/VELMathTransformation.h"

/// Which volumes of a source body a copy keeps (see VELPolyBodyCopier).
class VELPolyBodySelectionFilter {
public:
  VELPolyBodySelectionFilter(std::vector<const VELPolyVolume*> iGroup, bool iInclude)
      : m_Group(std::move(iGroup)), m_Include(iInclude) {}
  bool IsVolumeKept(const VELPolyVolume* iVolume) const;
  /// Whether a face of the source is kept: it belongs to a kept volume, or to no volume when the
  /// filter excludes its group.
  bool IsFaceKept(const VELPolyBody& iSource, const VELPolyFace* iFace) const;

private:
  std::vector<const VELPolyVolume*> m_Group;
  bool m_Include;
};

class VELPolyBodyCopier {
public:
  class Observer {
  public:
    virtual ~Observer() = default;
    virtual void ReactToCopyFace(const VELPolyFace& /*iSource*/, VELPolyFace& /*iCopy*/) {}
  };

  explicit VELPolyBodyCopier(int iMeshImplementation = 0) : m_MeshImplementation(iMeshImplementation) {}

  /// A filter keeping the volumes of the group (iInclude true) or every other one.
  static std::unique_ptr<VELPolyBodySelectionFilter> NewSelectionFilter(const std::vector<const VELPolyVolume*>& iGroup,
                                                                        bool iInclude);

  /// S_OK, E_INVALIDARG (see the transformation), or the first failing result of a surface copy
  /// (what was appended stays). Copying a body into itself copies the faces present at the start
  /// only.
  HRESULT Run(const VELPolyBody& iSource, VELPolyBody& ioTarget, const VELMathTransformation* iTransformation = nullptr,
              Observer* iObserver = nullptr, const VELPolyBodySelectionFilter* iFilter = nullptr) const;
  HRESULT DoCopy(const VELPolyBody& iSource, VELPolyBody& ioTarget, const VELMathTransformation* iTransformation = nullptr,
                 Observer* iObserver = nullptr, const VELPolyBodySelectionFilter* iFilter = nullptr) const {
    return Run(iSource, ioTarget, iTransformation, iObserver, iFilter);
  }

private:
  [[maybe_unused]] int m_MeshImplementation;  // kept for the host's signature
};
