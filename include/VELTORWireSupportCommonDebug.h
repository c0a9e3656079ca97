#pragma once
/// Debug dump writers of the wire-support code.
///
/// The writers write only when the load-time switch `TORDumpFacesSupport` is set; otherwise they
/// write nothing, print nothing, count nothing and return an empty path.
///
/// File names: NN "_" name ..., where NN is the wire-support dump number in decimal with at least
/// two digits (07, 12, 123). Each writing call takes its number from the process-wide wire-support
/// dump counter in one atomic step, so concurrent dumps never share a number or a file; a call
/// that writes several files (`DEBUGDUMPFACES`) uses one number for all of them. Every
/// construction of the first wire-support implementation sets the counter back to 0. ID is the
/// number of wire supports constructed so far in the process.
///
/// Folder: each writer resolves `GetDumpDirectory()` at its first call that writes and keeps the
/// result for the process (thread-safe). The writers create no directory.
///
/// Every written file is announced by one line "<tag><path>\n" on the host's output stream, without
/// colour. A file that cannot be written gives one error line naming the path; the announcement is
/// printed and the path returned all the same. Numbers are written in the classic locale.
///
/// Thread-safety: any writer may be called from several threads at once. `DUMPJSON` and
/// `DUMPPOLY` also hold the process-wide wire-support dump mutex while they write.
#include <map>
#include <string>
#include <vector>

#include "VELTORExport.h"
#include "body/VELPolyBody.h"
#include "json/HOVSysJSONValue.h"
#include "math/VELMathPoint.h"
#include "mesh/VELIPolyMesh.h"
#include "polygon2d/VELPolyPolygon2D.h"
#include "polygon2d/VELPolyPolygonIO2D.h"

namespace VELTORWireSupportCommonDebug {

/// Adds the anchor heights of a vertex to a 2D polygon dump: for a vertex of the top map the text
/// "Z from Top:" followed by its height, else for a vertex of the bottom map "Z from Bot:"
/// followed by its height, else nothing. Heights are written as printf's "%g" does (six
/// significant digits), in the classic locale. The maps are borrowed (either may be null, which
/// reads as empty) and must outlive the dump; they are only read, so one streamer may serve
/// several threads at once.
class VELTOR_EXPORT StreamShrinkAttribute : public VELPolyPolygonIO2D::UserStreamer {
public:
  using HeightMap = std::map<VELPolyVertex2D*, double>;

  StreamShrinkAttribute(const HeightMap* iTopHeights, const HeightMap* iBottomHeights)
      : m_TopHeights(iTopHeights), m_BottomHeights(iBottomHeights) {}

  std::string GetVertexText(VELPolyVertex2D* iVertex) override;

private:
  const HeightMap* m_TopHeights;
  const HeightMap* m_BottomHeights;
};

/// The wire-support dump folder: `WIX_PVN_OUT` immediately followed by `WIX_PVN_SLASH` when both
/// are set; otherwise the fixed folder "E:/tmp/" on Windows, and elsewhere the system's temporary
/// directory followed by "/" (for example "/tmp/"). Reads the environment at every call; creates
/// nothing and adds no separator to the variables' values.
VELTOR_EXPORT std::string GetDumpDirectory();

/// Writes iPolygon as 2D polygon text to NN "_" iName "-" ID ".txt", each vertex followed by the
/// text of iStreamer when one is given (borrowed, may be null); announced with "[DumpPoly]" (no
/// blank before the path).
VELTOR_EXPORT void DEBUGDUMPFACE(const VELPolyPolygon2D& iPolygon, std::string iName,
                                 VELPolyPolygonIO2D::UserStreamer* iStreamer);

/// Writes each polygon of the list, in list order, as `DEBUGDUMPFACE` does, to
/// NN "_" iName "-" ID "-Face-" i ".txt" with i its index in the list, all under one number NN
/// (taken also for an empty list). A null entry is skipped: no file, no line, the other entries
/// keep their indices.
VELTOR_EXPORT void DEBUGDUMPFACES(const std::vector<VELPolyPolygon2D*>& iPolygons, std::string iName,
                                  VELPolyPolygonIO2D::UserStreamer* iStreamer);

/// Writes iValue as JSON text to NN "_" iName (the name carries the extension) and announces it
/// with "[DUMPJSON] ". Returns the path, or "" when the switch is not set. Holds the wire-support
/// dump mutex while it writes.
VELTOR_EXPORT std::string DUMPJSON(const HOVSysJSONValue& iValue, const std::string& iName);

/// Writes the curves to NN "_" iName as the JSON object {"curves": [[p, ...], ...]}, one array per
/// curve and each point as its JSON array [x, y, z]; announced with "[DUMPPOLY] ".
VELTOR_EXPORT void DUMPCURVES(std::vector<std::vector<VELMathPoint>> iCurves, const std::string& iName);

/// Writes iBody to NN "_" iName (the name carries the extension) in the host's polyhedral stream
/// format and announces it with "[DUMPPOLY] ". Returns the path, or "" when the switch is not set.
/// Holds the wire-support dump mutex while it writes.
VELTOR_EXPORT std::string DUMPPOLY(VELPolyBody& iBody, const std::string& iName);

/// Wraps iMesh in a new one-face body, dumps it with the body form above, then releases that
/// body; the mesh keeps its reference count. Returns the path, or "" when the switch is not set.
VELTOR_EXPORT std::string DUMPPOLY(VELIPolyMesh& iMesh, const std::string& iName);

}  // namespace VELTORWireSupportCommonDebug
