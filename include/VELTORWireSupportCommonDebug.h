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
#include <string>
#include <vector>

#include "VELTORExport.h"
#include "json/HOVSysJSONValue.h"
#include "math/VELMathPoint.h"

namespace VELTORWireSupportCommonDebug {

/// The wire-support dump folder: `WIX_PVN_OUT` immediately followed by `WIX_PVN_SLASH` when both
/// are set; otherwise the fixed folder "E:/tmp/" on Windows, and elsewhere the system's temporary
/// directory followed by "/" (for example "/tmp/"). Reads the environment at every call; creates
/// nothing and adds no separator to the variables' values.
VELTOR_EXPORT std::string GetDumpDirectory();

/// Writes iValue as JSON text to NN "_" iName (the name carries the extension) and announces it
/// with "[DUMPJSON] ". Returns the path, or "" when the switch is not set. Holds the wire-support
/// dump mutex while it writes.
VELTOR_EXPORT std::string DUMPJSON(const HOVSysJSONValue& iValue, const std::string& iName);

/// Writes the curves to NN "_" iName as the JSON object {"curves": [[p, ...], ...]}, one array per
/// curve and each point as its JSON array [x, y, z]; announced with "[DUMPPOLY] ".
VELTOR_EXPORT void DUMPCURVES(std::vector<std::vector<VELMathPoint>> iCurves, const std::string& iName);

}  // namespace VELTORWireSupportCommonDebug
