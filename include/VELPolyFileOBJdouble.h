#pragma once
/// Reads and writes triangle meshes as OBJ text with double-precision coordinates.
///
/// Reading. `Read` scans the file in two passes (the first counts, the second stores) into
/// arrays held by the object; `FillMesh`, `FillMeshFromDefaultGroup` and `Get` then build meshes
/// from them. The file is read line by line, whatever a line's length: a line is one record,
/// split into tokens at blanks (space, tab, CR, VT, FF); a long comment never turns into tokens.
/// Numbers are read in the classic locale (std::from_chars), whatever the process locale; a
/// leading '+' is accepted. What a line does is decided by its first token:
///   "#..."   a comment; when the first word after the token contains "OBJ_groups_are_smooth",
///            the file's groups are smooth (face numbers of `Get`, below);
///   "v"      a vertex: three finite numbers (rounded to single precision when `Read` was given
///            precision 0, and then each within the float range, |x| <= FLT_MAX); further values
///            (colours, weights) are ignored;
///   "vn..."  a normal: three finite numbers;
///   "vt..."  a texture coordinate: u and v (v = 0 when the line gives only u, as OBJ defines
///            it); a third value is ignored;
///   "vp..."  ignored;   any other token starting with 'v' fails the read;
///   "f..."   a face: the form of its first corner, "v//n", "v/t/n", "v/t" (or "v/t/") or "v",
///            holds for the whole face; corners are read while they have that form (the rest of
///            the line after a corner of another form is ignored); a face of n >= 3 corners gives
///            the fan of n - 2 triangles (first, previous, new), all in the current group;
///   "g..."   the first word after the token names the current group (a "g" line without a
///            name means "default"); the group is created when new, else reused and its
///            triangles accumulate;
///   "m..."   the first word after the token names a materials file, looked up in the OBJ file's
///            folder (its path up to and including the last '/' or '\', or nothing); it must be
///            a regular file that can be opened, else the read fails; its contents are not used;
///   anything else (blank lines, usemtl, s, o, l, ...) is ignored.
/// Faces before the first "g" line belong to the group "default", which always exists.
///
/// Only regular files are read: a FIFO, a device or a folder is refused when it is opened (the
/// type is checked on the opened file, and the open does not wait for a FIFO's writer); so is a
/// materials file that is not a regular file.
/// `Read` fails (E_FAIL, one error line naming the file, the line number and the reason) when
/// the file cannot be opened or is not a regular file, for a 'v' token it does not know, a missing or irregular materials
/// file, a "v", "vn" or "vt" line whose numbers do not read as finite numbers, a face of fewer
/// than three corners of its form, a face corner whose vertex, texture or normal number is not
/// within 1 and the number of such lines in the file (zero and negative, relative numbers
/// included), and counts beyond the range of int. A failed `Read` leaves the reader empty (no
/// data, no groups, no file name).
///
/// Writing. `Write(path)` empties the object and names the output file; the `Put` forms write a
/// mesh or a body there (an existing file is replaced; after a `Read` without `Write`, that is
/// the file read). Numbers are written as "%.20f" writes them in the C locale, whatever the
/// process locale. See each form below.
///
/// Results are HRESULT: 0, S_FALSE (1) where said, E_INVALIDARG where said, or E_FAIL.
///
/// Ownership: the object owns its arrays; copies are deep, moves leave the source empty. Group
/// pointers stay valid until the next `Read`, `Write`, assignment or destruction.
/// Thread-safety: one object is used by one thread at a time; distinct objects are independent.
/// Cost: `Read` and the `Put` forms are linear in the size of the file; `FillMesh` with split is
/// O(n log n) in its corners.
#include <optional>
#include <string>
#include <vector>

#include "VELTORExport.h"
#include "math/VELMathPoint.h"
#include "mesh/VELIPolyMesh.h"
#include "mesh/VELPolyPrecision.h"
#include "system/VELKIBErrorTypes.h"
#include "system/VELRawCollections.h"
#include "system/VELUnicodeString.h"

class VELPolyBody;
class VELPolySurfaceVertexNNormalsLayer;

class VELTOR_EXPORT VELPolyFileOBJdouble {
public:
  /// A triangle of the file: 1-based vertex, normal and texture numbers as the file gives them
  /// (0: none given) and its face number, set by `Read`: with smooth groups, the position of the
  /// triangle's group in `GetGroup` order, from 1 (the group created last is 1); otherwise the
  /// triangle's own number in the file, from 1.
  struct Triangle {
    int m_Vertices[3] = {0, 0, 0};
    int m_Normals[3] = {0, 0, 0};
    int m_TextureCoords[3] = {0, 0, 0};
    int m_Face = 0;
  };
  /// A group: its name and its triangles (0-based indices into `GetTriangles`, file order).
  struct ObjGroup {
    VELUnicodeString m_Name;
    std::vector<int> m_Triangles;
  };

  VELPolyFileOBJdouble();
  ~VELPolyFileOBJdouble();
  VELPolyFileOBJdouble(const VELPolyFileOBJdouble& iOther);
  VELPolyFileOBJdouble& operator=(const VELPolyFileOBJdouble& iOther);
  VELPolyFileOBJdouble(VELPolyFileOBJdouble&& ioOther) noexcept;
  VELPolyFileOBJdouble& operator=(VELPolyFileOBJdouble&& ioOther) noexcept;

  /// Reads a file (see the class comment): frees what was held first; 0 or E_FAIL. Precision 0
  /// (Poly::ePrecisionFloat) rounds vertex coordinates to single precision as they are read;
  /// any other value keeps them in double precision.
  HRESULT Read(const VELUnicodeString& iPath, Poly::Precision iPrecision);

  /// Adds the group's triangles to the mesh, in the group's order. Without split, one mesh
  /// vertex per file vertex (the first corner using it makes it; later corners reuse it); with
  /// split, one per distinct (vertex, texture, normal) triple of numbers. A new vertex takes the
  /// file vertex's position, its normal from the corner's normal number (when the corner gives
  /// one, the mesh has a normal layer and the file had normals) and its texture coordinate from
  /// the corner's texture number likewise ((u, v), or (u, v, 0) for a layer of dimension 3).
  /// Mesh vertex ids are the ones the mesh hands out (the mesh need not be empty).
  /// Before any vertex is added, a mesh without texture-coordinate layer that is a
  /// VELPolyMeshImpl gets one of dimension 2 named "DEFAULT_TC_SET" (also when the file has no
  /// texture coordinates), unless the group is null or the file had no triangle.
  /// Results: S_FALSE (1) when the group is null, the file had no triangle or the group has
  /// none (nothing added); E_INVALIDARG for a group that is not one of this reader's (nothing
  /// added); else the result of the last addition: it stops at the first vertex or triangle
  /// addition that fails and returns its status (what was added before stays in the mesh).
  HRESULT FillMesh(const ObjGroup* iGroup, VELIPolyMesh& ioMesh, bool iSplit);
  /// FillMesh on the group named exactly "default" (S_FALSE when there is none).
  HRESULT FillMeshFromDefaultGroup(VELIPolyMesh& ioMesh, bool iSplit);
  /// When the file had vertices and triangles: adds every file vertex in file order (with
  /// normal k when the file has as many normals as vertices, the mesh has a normal layer and no
  /// N-normals layer is given; with texture coordinate k when it has as many as vertices and
  /// the mesh has a texture-coordinate layer), then every triangle in file order on the ids the
  /// mesh handed out. With an N-normals layer, each corner that gives a normal number sets that
  /// normal on its mesh vertex under the triangle's face number (`Triangle::m_Face`).
  /// Results: 0 (also when there is nothing to add); E_FAIL for a null mesh; the status of the
  /// first vertex or triangle addition that fails (it stops there; what was added stays).
  HRESULT Get(VELIPolyMesh* ioMesh, VELPolySurfaceVertexNNormalsLayer* ioNormals) const;

  /// True when the file had at least one normal line.
  bool HasNormals() const { return m_NbNormals > 0; }
  /// True when it had as many normal lines as vertex lines.
  bool HasUniqueNormals() const { return m_NbNormals == m_NbVertices; }
  /// True when it had as many texture-coordinate lines as vertex lines.
  bool HasUniqueTextureCoord() const { return m_NbTextureCoords == m_NbVertices; }

  int GetNbVertices() const { return m_NbVertices; }
  int GetNbNormals() const { return m_NbNormals; }
  int GetNbTextureCoords() const { return m_NbTextureCoords; }
  int GetNbTriangles() const { return static_cast<int>(m_Triangles.size()); }
  /// All triangles of the file after the fan triangulation, in file order.
  const std::vector<Triangle>& GetTriangles() const { return m_Triangles; }
  /// Vertex k (from 1) at 3k to 3k + 2, normals likewise; texture coordinate k at 2k, 2k + 1;
  /// entry 0 is zero. Empty when nothing was read.
  const std::vector<double>& GetVertices() const { return m_Vertices; }
  const std::vector<double>& GetNormals() const { return m_Normals; }
  const std::vector<double>& GetTextureCoords() const { return m_TextureCoords; }
  bool AreGroupsSmooth() const { return m_GroupsAreSmooth != 0; }
  /// Groups, the most recently created first (index 0; "default" is the last); null for an
  /// index out of range. Borrowed.
  int GetNbGroups() const { return static_cast<int>(m_Groups.size()); }
  const ObjGroup* GetGroup(int iIndex) const;
  /// The group of that exact name, or null. Borrowed.
  const ObjGroup* FindGroup(const VELUnicodeString& iName) const;
  /// The path last read or given to Write; empty when none.
  VELUnicodeString GetFileName() const { return m_FileName ? *m_FileName : VELUnicodeString(); }

  // Writing.

  /// Empties the object (as a new `Read` does) and keeps the path for the Put forms; 0.
  HRESULT Write(const VELUnicodeString& iPath);

  /// Writes mesh M with colour points P, N-normals layer N (may be null), face-group flag F,
  /// group names L (may be null) and materials file name T (may be null):
  /// - "# OBJ_groups_are_smooth" when N is given, or F = 0 and M has a normal layer;
  ///   "g default"; "mtllib ./<T>" and "usemtl material_0" when T is given;
  /// - the vertices in ascending id, numbered from 1: "v x y z", with the colour point of the
  ///   same number appended ("v x y z r g b") when P holds exactly one point per vertex;
  /// - normals, numbered from 1: with N, each vertex's normals in N's order (a vertex's number
  ///   is that of its first normal); else, with F = 0, one per vertex whose normal the mesh's
  ///   layer gives; with F = 0 and a texture-coordinate layer, one "vt u v" per vertex whose
  ///   coordinates the layer gives;
  /// - triangles:
  ///   F = 0: every triangle in ascending id as "v/t/n", "v//n", "v/t/" or "v", as far as all
  ///   three corners have normal and texture numbers; no group line;
  ///   F != 0: one group per distinct non-zero face identifier, in order of first appearance in
  ///   ascending triangle id; the k-th group is named L's k-th name when L holds k names, else
  ///   "face_<identifier>"; then the triangles without identifier under "g face_0" (always
  ///   written when no triangle has an identifier). A triangle is "v//n" when N gives each
  ///   corner a normal for the triangle's face identifier (a vertex with one normal has it for
  ///   every face), else "v v v".
  /// Normal and texture components are printed as their single-precision values, positions and
  /// colours in full. A vertex whose position cannot be read is left out, and so is every
  /// triangle that uses it or whose corners or face identifier cannot be read; a vertex without
  /// normal or texture coordinates simply has none.
  /// Results: 0; E_FAIL for a null mesh, no path, a file that cannot be opened (a missing or
  /// read-only folder) or fully written, or a number to write that is not finite (a NaN or
  /// infinite position, colour, normal or texture coordinate, or one beyond the float range
  /// where single precision is written): no reader would take such a file, so it is removed;
  /// each E_FAIL comes with one error line naming the file and the reason; else the status of
  /// the first position, triangle or face-identifier query that failed (the file is written
  /// without what it left out).
  HRESULT Put(const VELIPolyMesh* iMesh, const VELListValVELMathPointf& iColors,
              const VELPolySurfaceVertexNNormalsLayer* iNormals, int iFaceGroups, const VELListValVELUnicodeString* iNames,
              const char* iMaterials) const;
  /// The main form with no colours, no N-normals layer, F = 1, no names, no materials.
  HRESULT Put(const VELIPolyMesh& iMesh) const;
  /// The main form with no colours.
  HRESULT Put(const VELIPolyMesh* iMesh, const VELPolySurfaceVertexNNormalsLayer* iNormals, int iFaceGroups,
              const VELListValVELUnicodeString* iNames, const char* iMaterials) const;
  /// The main form with no colours and no names.
  HRESULT Put(const VELIPolyMesh* iMesh, const VELPolySurfaceVertexNNormalsLayer* iNormals, int iFaceGroups,
              const char* iMaterials) const;
  /// Writes "g default", then for each face i (from 1, body order) that has a mesh: "g face_<i>",
  /// its vertices ("v x y z") and its triangles ("f a b c"), vertex numbers running on across
  /// faces. Results: 0; E_FAIL when no face has a mesh (the file then holds "g default"), no
  /// path, a file that cannot be opened or fully written, or a position that is not finite (the
  /// file is then removed), each with one error line; else the status of the first position or
  /// triangle query that failed.
  HRESULT Put(const VELPolyBody& iBody) const;
  /// The body form; the last two arguments are not used; E_FAIL for a null body.
  HRESULT Put(const VELPolyBody* iBody, const VELPolySurfaceVertexNNormalsLayer* iNormals, int iFaceGroups) const;

private:
  void Deallocate();
  void BuildFaceIndexes();
  bool IsOwnGroup(const ObjGroup* iGroup) const;

  std::optional<VELUnicodeString> m_FileName;
  int m_NbVertices = 0;
  std::vector<double> m_Vertices;
  int m_NbNormals = 0;
  std::vector<double> m_Normals;
  int m_NbTextureCoords = 0;
  std::vector<double> m_TextureCoords;
  std::vector<Triangle> m_Triangles;
  std::vector<ObjGroup> m_Groups;  // in creation order; GetGroup reverses it
  int m_GroupsAreSmooth = 0;
  int m_RoundToFloat = 0;

  friend class VELPolyFileOBJdoubleParser;
};
