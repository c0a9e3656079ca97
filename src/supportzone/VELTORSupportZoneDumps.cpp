/*
 * Each writer tests the load-time switch, takes the dump mutex, builds a path from its own cached
 * folder and the current dump number, writes the file, then logs the path and any failure. The
 * lock is held until the function returns, so the log lines of one dump are not mixed with those
 * of another. The mesh overload of DUMPPOLY takes no lock itself and hands its temporary body to
 * the body overload.
 */
#include "VELTORSupportZoneDumps.h"

#include <mutex>

#include "VELKIBTimeMeasure.h"
#include "VELTORComputeSupportZoneCounters.h"
#include "VELTORDumpOutput.h"
#include "VELTORLoadSwitches.h"
#include "VELTORProcessStatics.h"
#include "body/VELPolyStreamPolyBody.h"
#include "mesh/VELPolyFileOBJ.h"
#include "polygon2d/VELPolyPolygonIO2D.h"
#include "stream/VELLogLines.h"

namespace VELTORComputeSupportZoneImplQINTool {

namespace {

// One folder cache: filled by its first use, in a one-time initialisation, then only read.
class FolderCache {
public:
  // Concurrent first callers wait here until one of them has filled the folder. If that call
  // throws, the flag stays unset and the next caller tries again.
  const std::string& Get() {
    std::call_once(m_Once, [this] { m_Folder = GetSupportZoneDumpFolder(); });
    return m_Folder;
  }

private:
  std::once_flag m_Once;
  std::string m_Folder;
};

// Each cache is filled on its own first use, so a change of the environment between two first uses
// gives them different folders.
FolderCache gOverlayFolder;
FolderCache gBodyFolder;
FolderCache gMeshFolder;
FolderCache gSaveFolder;

// folder + dump number + "_" + name, in the classic locale.
std::string DumpPath(const std::string& iFolder, const std::string& iName) {
  // Nothing is inserted after the folder, so it must bring its own separator: "E:/tmp/", number 12
  // and name "a.obj" give "E:/tmp/12_a.obj".
  return iFolder + std::to_string(VELTORComputeSupportZoneCounters::GetDumpCounter().load()) + "_" + iName;
}

// The body in the polyhedral stream format, every part of it (mask 0x2FFFFFFF).
bool WriteBodyStream(const std::string& iPath, const VELPolyBody& iBody) {
  constexpr unsigned int kWriteEverything = 0x2FFFFFFFu;
  return VELPolyStreamPolyBody(VELUnicodeString(iPath), &iBody, 0, kWriteEverything, nullptr) >= 0;
}

void ReportFailedWrite(const std::string& iPath) { VEL_LOG_ERROR("Cannot write the dump file " << iPath); }

}  // namespace

std::string GetSupportZoneDumpFolder() {
  const std::optional<std::string> out = VELTORDumpOutput::ReadVariable("WIX_PVN_OUT");
  const std::optional<std::string> slash = VELTORDumpOutput::ReadVariable("WIX_PVN_SLASH");
  // With "D:/out", "/" and "run" the result is "D:/out/run", and the log name then becomes a file
  // name prefix, as in "D:/out/run12_a.obj".
  if (out && slash) return *out + *slash + VELTORDumpOutput::ReadVariable("PVN_LOG_NAME").value_or("");
  return VELTORDumpOutput::DefaultDumpDirectory();
}

const std::string& GetSupportZoneSaveFolder() { return gSaveFolder.Get(); }

void DEBUGDUMPOVERLAY(const VELPolyPolygon2D& iPolygon, const std::string& iName) {
  if (!VELTORLoadSwitches::IsDumpDebugSet()) return;
  std::lock_guard<std::mutex> lock(VELTORProcessStatics::GetSupportZoneDumpMutex());
  // The extension is added here, so the name comes without one: "zone" with dump number 12 and
  // instance count 3 ends in "12_zone-3.txt".
  const std::string path = DumpPath(gOverlayFolder.Get(), iName) + "-" +
                           std::to_string(VELTORComputeSupportZoneCounters::GetInstanceCounter().load()) + ".txt";
  VELKIBTimeMeasure watch;
  watch.Start();
  const HRESULT written = VELPolyPolygonIO2D().Write(iPolygon, path);
  watch.Stop();
  vel::log::WritePerfoStepTime("Dump", watch.GetWallTime(), "Exporter.Write(FullOutputPath1.c_str(), iWhatToDump)");
  VELTORDumpOutput::Announce("[DEBUGDUMPOVERLAY] ", path);
  // Stricter than the other writers: a success code other than S_OK is also reported.
  if (written != S_OK) ReportFailedWrite(path);
}

void DUMPPOLY(const VELPolyBody& iBody, const std::string& iName) {
  if (!VELTORLoadSwitches::IsDumpDebugSet()) return;
  std::lock_guard<std::mutex> lock(VELTORProcessStatics::GetSupportZoneDumpMutex());
  const std::string path = DumpPath(gBodyFolder.Get(), iName);
  const bool written = WriteBodyStream(path, iBody);
  VELTORDumpOutput::Announce("[DUMPPOLY] ", path);
  if (!written) ReportFailedWrite(path);
}

void DUMPPOLY(const VELIPolyMesh& iMesh, const std::string& iName) {
  if (!VELTORLoadSwitches::IsDumpDebugSet()) return;
  // The body's face takes a counted reference on the mesh, which needs a non-const handle; the
  // body is only written, never edited, and is released before the call returns.
  const rpl::SharedPtr<VELPolyBody> body = VELTORDumpOutput::BuildOneFaceBody(const_cast<VELIPolyMesh&>(iMesh));
  // The mutex must not be held here, because the called overload locks it and a std::mutex cannot
  // be locked twice by one thread. A null body ends the dump silently.
  if (body) DUMPPOLY(*body, iName);
}

void DUMPPOLYMESH(const VELIPolyMesh& iMesh, const std::string& iName) {
  if (!VELTORLoadSwitches::IsDumpDebugSet()) return;
  std::lock_guard<std::mutex> lock(VELTORProcessStatics::GetSupportZoneDumpMutex());
  const std::string path = DumpPath(gMeshFolder.Get(), iName);
  VELPolyFileOBJ writer;
  // The mesh is put only when the first call succeeded; a failure of either gives the same single
  // error line.
  const bool written = writer.Write(VELUnicodeString(path)) >= 0 && writer.Put(iMesh) >= 0;
  VELTORDumpOutput::Announce("[DUMPPOLYMESH] ", path);
  if (!written) ReportFailedWrite(path);
}

}  // namespace VELTORComputeSupportZoneImplQINTool
