#pragma once
/// Debug dump writers of the support-zone computation and its dump folder.
///
/// Every writer does nothing unless the load-time switch `TORDumpDebug` is set. When it is set a
/// writer, holding the support-zone dump mutex (VELTORProcessStatics::GetSupportZoneDumpMutex),
/// builds the path folder + dump number + "_" + iName (the caller's name carries the extension),
/// writes one file and announces it with one plain tag line "<tag><path>\n". When the write
/// fails, one error line naming the path follows the tag line. Nothing is reported to the
/// caller.
///
/// Folder: each writer resolves `GetSupportZoneDumpFolder` once, at its first call that writes,
/// in a thread-safe one-time initialisation, and keeps it for the whole process; the saving of
/// inputs and results keeps a fourth copy of its own (`GetSupportZoneSaveFolder`).
///
/// Dump number: the current value of the support-zone dump counter
/// (VELTORComputeSupportZoneCounters::GetDumpCounter), only read here.
///
/// Thread-safety: callable from any number of zone tasks at once; files never interleave.
#include <string>

#include "body/VELPolyBody.h"
#include "mesh/VELIPolyMesh.h"

class VELPolyPolygon2D;

namespace VELTORComputeSupportZoneImplQINTool {

/// `WIX_PVN_OUT` + `WIX_PVN_SLASH` + `PVN_LOG_NAME` (the last one empty when unset) when the two
/// first variables are both set; no separator is added and nothing is created. Otherwise the
/// fixed folder "E:/tmp/" on Windows and the system's temporary directory, ending with "/",
/// elsewhere. Reads the environment at every call.
std::string GetSupportZoneDumpFolder();

/// The folder of the inputs and results files: `GetSupportZoneDumpFolder` of the first call,
/// kept for the process.
const std::string& GetSupportZoneSaveFolder();

/// Writes the polygon as polygon text (VELPolyPolygonIO2D) to folder + number + "_" + iName +
/// "-" + the number of computations constructed so far + ".txt", then the timing line of the
/// write and the tag line "[DEBUGDUMPOVERLAY] ".
void DEBUGDUMPOVERLAY(const VELPolyPolygon2D& iPolygon, const std::string& iName);
/// Writes the body in the polyhedral stream format; tag line "[DUMPPOLY] ".
void DUMPPOLY(const VELPolyBody& iBody, const std::string& iName);
/// Wraps the mesh in a new one-face body and writes it as above (only when the switch is set);
/// the mesh is only read.
void DUMPPOLY(const VELIPolyMesh& iMesh, const std::string& iName);
/// Writes the mesh as OBJ text whatever the name's extension; tag line "[DUMPPOLYMESH] ".
void DUMPPOLYMESH(const VELIPolyMesh& iMesh, const std::string& iName);

}  // namespace VELTORComputeSupportZoneImplQINTool
