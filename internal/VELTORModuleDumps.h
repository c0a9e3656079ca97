#pragma once
/// Dump folder of the match-border operator, the volume support, the zone tangency cleaner and the
/// lattice support, and the small writers they call.
///
/// The callers decide whether to dump (their own switches and mutexes) and choose the file names,
/// extensions included; a writer resolves its folder, writes one file, announces it with one line
/// "<tag><path>\n" on the host's output stream (no colour) and returns the full path.
///
/// Folder of each writer: resolved at the writer's first call and kept for the whole process;
/// each writer keeps its own (two writers may hold different folders when their first calls saw
/// different arguments or environments). The first-call resolution is thread-safe; otherwise the
/// writers take no lock: callers serialise them where they can run at the same time. With an empty
/// folder the path is relative to the current directory.
///
/// Failures: a file that cannot be written gives one error line naming the path; the announcement
/// is printed and the path returned all the same.
///
/// Numbers in file names and texts are written in the classic locale.
#include <string>
#include <vector>

#include "body/VELPolyBody.h"
#include "math/VELMathPoint.h"
#include "mesh/VELIPolyMesh.h"

namespace VELTORModuleDumps {

/// `WIX_PVN_OUT` not set: "". `PVN_LOG_NAME` not set: `WIX_PVN_OUT` + "/" (nothing created).
/// Both set: `WIX_PVN_OUT` + "/" + `PVN_LOG_NAME` + "/", a directory created if missing (its
/// status is not looked at). `WIX_PVN_SLASH` plays no part. Reads the environment at every call.
std::string GetDumpFolder();
/// iFolder unchanged when it is not null (no separator added, nothing created); otherwise the
/// form above.
std::string GetDumpFolder(const char* iFolder);

/// Writers of the lattice support and the zone tangency cleaner: path = folder + iName. The folder
/// is `GetDumpFolder(iFolder)` of the writer's first call; iFolder of later calls is ignored.
///
/// Writes each point as the line "x y z\n", coordinates in a standard stream's default notation
/// (six significant digits). Announced with "[DUMPTORPOLYLINE] ".
std::string DUMPTORPOLYLINE(const std::vector<VELMathPoint>& iPolyline, const std::string& iName,
                            const char* iFolder = nullptr);
/// Writes iText unchanged. Announced with "[DumpFile] ".
std::string DumpFile(const std::string& iText, const std::string& iName, const char* iFolder = nullptr);
/// Writes the body in the host's polyhedral stream format. Announced with "[DUMPPOLYBODY] ".
std::string DUMPPOLYBODY(const VELPolyBody& iBody, const std::string& iName, const char* iFolder = nullptr);
/// Wraps the mesh in a new one-face body, writes it with the body form above (and its folder),
/// then releases that body; the mesh keeps its reference count.
std::string DUMPPOLYBODY(VELIPolyMesh& iMesh, const std::string& iName, const char* iFolder = nullptr);

/// Writers of the match-border operator: path = folder (`GetDumpFolder()` at the first call) +
/// the match-border dump counter in decimal + iName. The caller holds the match-border dump mutex
/// (VELTORProcessStatics::GetMatchBorderDumpMutex), under which the counter is read.
namespace MatchBorder {
/// Writes the body in the host's polyhedral stream format. Announced with "[DUMPPOLY] ".
std::string DUMPPOLY(const VELPolyBody& iBody, const std::string& iName);
/// Writes iText unchanged. Announced with "[DumpFile] ".
std::string DumpFile(const std::string& iText, const std::string& iName);
}  // namespace MatchBorder

}  // namespace VELTORModuleDumps
