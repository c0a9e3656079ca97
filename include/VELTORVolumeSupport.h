#pragma once
/// Builds one polyhedral body from wall borders and optional top and bottom meshes: every wall
/// border (a top and a bottom polyline of equal size, point i facing point i) becomes a closed
/// band of triangles between its polylines, the last quad joining points n-1 back to points 0;
/// the bands and the meshes become the faces of a body that the join-decimate builder stitches;
/// with both meshes the body is typed solid and converted into a body with volumes, otherwise it
/// is typed skin.
///
/// Units/frame: those of the polylines and meshes, mm.
/// Tolerances: points of one wall border within kSharedVertexDistance (1e-6 mm) of each other
///   share a vertex of its band (top and bottom alike; never across wall borders). The stitching
///   tolerance (SetStitchingOptions, default 0.001 mm) welds the faces' vertices in the
///   join-decimate step; a negative value switches that step off.
/// Options: SetStitchingOptions(tolerance, mergeFace): mergeFace non-zero makes the joined body
///   one face (default 0).
/// Outputs:
///   - RunOperator: a new body (the caller's reference, freed with Release), or null when the
///     join-decimate step fails. With both meshes: a solid, with volumes when the volumes
///     convertor accepts it (the stitched body typed solid otherwise).
///   - RunOperatorAsMesh: that body converted into one new mesh (vertices at equal positions
///     merged across faces); a null handle when RunOperator gives null.
///   - BuildWallOnly: one new mesh per wall border, in wall-border order; a wall border without
///     points gives an empty mesh (and an empty mapping record), so indices still correspond.
///     With a mapping vector, one record per wall border is appended (the vector is not cleared).
///   - GetWAllBorder: a copy of the wall border at that index; an empty wall border for an index
///     outside 0 .. number of wall borders - 1.
/// Band orientation: each triangle follows its quad's boundary B[k], B[k+1], T[k+1], T[k]; the
///   quad is split along its shorter diagonal (B[k+1]-T[k] when B[k]-T[k+1] is strictly longer,
///   B[k]-T[k+1] otherwise); the triangle that would join a top point to the bottom point sharing
///   its vertex is left out, other degenerate triangles are handed to the mesh (the join step
///   drops them).
/// Dumps (switches read at load): `VELTORVolumeSupportSaveInput` writes the meshes, the curves and
///   a JSON text (paths escaped as JSON strings) at the start of RunOperator;
///   `VELTORVolumeSupportSaveOutput` writes the resulting body. Every file of a run starts with
///   that run's number, taken from the process-wide run counter in one atomic step at the start
///   of RunOperator (so concurrent runs never share a number); the counter advances by 1 per run.
/// Ownership: the object holds one reference on each mesh set; copies share the meshes. The
///   results belong to the caller.
/// Thread-safety: none of the run operations changes the object: several runs may read one
///   object, and any number of objects may run at once. Shared state: the run counter (atomic),
///   the dump folders (resolved once, thread-safe) and the decimation mutex, held around the
///   join-decimate builder's Run only.
/// Cost: a band costs expected linear time in its points (the shared vertices are found through a
///   hash grid; the answer is the one a scan of all earlier vertices gives); the join is linear in
///   the vertices, under the process-wide decimation mutex.
#include <map>
#include <vector>

#include "VELTORExport.h"
#include "body/VELPolyBody.h"
#include "math/VELMathPoint.h"
#include "mesh/VELIPolyMesh.h"

class VELTOR_EXPORT VELTORVolumeSupport {
public:
  /// A top and a bottom polyline; a stored wall border has as many points on both.
  struct WallBorder {
    std::vector<VELMathPoint> TopCurve;
    std::vector<VELMathPoint> BotCurve;
  };
  /// The vertex of each polyline point in its band mesh: point index -> vertex id.
  struct MappingWallBorderTo3DVertex_st {
    std::map<int, int> TopMap;
    std::map<int, int> BotMap;
  };

  /// Points of one wall border nearer than this (mm) share a vertex of its band.
  static constexpr double kSharedVertexDistance = 1e-6;
  static constexpr double kDefaultStitchingTolerance = 0.001;

  VELTORVolumeSupport() = default;
  /// Copies the wall borders and the options and shares the meshes.
  VELTORVolumeSupport(const VELTORVolumeSupport&) = default;
  VELTORVolumeSupport& operator=(const VELTORVolumeSupport&) = default;
  virtual ~VELTORVolumeSupport() = default;

  /// Takes a reference on each new mesh (when not null), then releases the old one. Null clears.
  virtual void SetTopBottomMesh(VELIPolyMesh* iTop, VELIPolyMesh* iBottom);
  /// The new wall border's index, or -1 (nothing stored) when the sizes differ.
  virtual int AddWallBorder(const std::vector<VELMathPoint>& iTop, const std::vector<VELMathPoint>& iBottom);
  /// A copy of the wall border at iIndex; an empty one out of range.
  virtual WallBorder GetWAllBorder(int iIndex);
  virtual void SetStitchingOptions(double iTolerance, unsigned char iMergeFace);
  virtual void GetStitchingOptions(double& oTolerance, unsigned char& oMergeFace) const;
  /// See the header comment. The caller owns the one reference of the returned body.
  virtual VELPolyBody* RunOperator();
  virtual rpl::SharedPtr<VELIPolyMesh> RunOperatorAsMesh();
  virtual std::vector<rpl::SharedPtr<VELIPolyMesh>> BuildWallOnly(std::vector<MappingWallBorderTo3DVertex_st>* ioMappings);

  int GetNbWallBorders() const { return static_cast<int>(_WallBorders.size()); }

private:
  /// The steps of RunOperator, numbered iRunNumber (may throw; RunOperator catches).
  rpl::SharedPtr<VELPolyBody> Build(int iRunNumber);
  void SaveInput(int iRunNumber) const;

  std::vector<WallBorder> _WallBorders;
  rpl::SharedPtr<VELIPolyMesh> _TopMesh;
  rpl::SharedPtr<VELIPolyMesh> _BotMesh;
  double StitchingTol = kDefaultStitchingTolerance;
  unsigned char StitchingMergeFace = 0;
};
