// Saving of the support-zone inputs (settings and zone meshes, as a JSON text) and of the result
// pairs' meshes.
#include <charconv>
#include <fstream>
#include <mutex>
#include <string>

#include "VELTORComputeSupportZoneImplQIN.h"
#include "VELTORDumpOutput.h"
#include "VELTORProcessStatics.h"
#include "VELTORSupportZoneDumps.h"
#include "VELTORSupportZonePolygonTools.h"
#include "VELTORSupportZoneSaving.h"
#include "body/VELPolyStreamPolyBody.h"
#include "math/VELTolerance.h"
#include "mesh/VELPolyFileOBJ.h"
#include "stream/VELLogLines.h"
#include "system/VELGetEnv.h"

namespace {

// The source name of the saving's lines.
constexpr const char* kSource = "VELTORComputeSupportZoneImplSerializationQIN";
// The scale category written for a computation without model tolerance.
constexpr int kDefaultToleranceCategory = 3;

// The size test must come first: without it, a text shorter than the ending would make the
// unsigned subtraction wrap, and compare would throw. For "a.poly" and ".poly" the comparison
// starts at 6 - 5 = 1. Case matters, so ".OBJ" does not match ".obj".
bool EndsWith(const std::string& iText, const std::string& iEnding) {
  return iText.size() >= iEnding.size() && iText.compare(iText.size() - iEnding.size(), iEnding.size(), iEnding) == 0;
}

// Adds one zone list to the inputs text, writing each zone's mesh as its object is added.
void AddZoneList(VELTORComputeSupportZoneImplQINTool::SupportZoneJSONTextWriter& ioWriter, const std::string& iListName,
                 const std::vector<VELTORSupportZone>& iZones, std::int32_t iInstanceNumber,
                 const std::string& iFolder, bool iComma) {
  ioWriter.BeginArray(iListName);
  for (std::size_t index = 0; index < iZones.size(); ++index) {
    const VELTORSupportZone& zone = iZones[index];
    const int partId = zone.GetZoneId().m_PartId;
    // The index keeps apart two zones of one part. For list "TopZone", part 4, instance 2 and
    // index 0 the name is "TopZonePartId4_Inputs-2_0.poly".
    const std::string fileName = iListName + "PartId" + std::to_string(partId) + "_Inputs-" +
                                 std::to_string(iInstanceNumber) + "_" + std::to_string(index) + ".poly";
    ioWriter.BeginObject();
    ioWriter.AddInteger("PartId", partId, true);
    // The text holds the bare file name without the folder; SaveInputs puts the meshes and the
    // JSON file in the same folder.
    ioWriter.AddString("3DMesh", fileName, false);
    ioWriter.EndObject(index + 1 < iZones.size());
    // A zone without mesh keeps its object in the list, so the later indices still match the input
    // order; only its mesh file is left out.
    if (zone.GetPolyMesh()) {
      VELTORComputeSupportZoneImplQINTool::WriteMeshToFile(zone.GetPolyMesh(), iFolder + fileName);
    } else {
      VEL_LOG_ERROR_AT("VELTORComputeSupportZoneImplQIN::SaveInputs", kSource, __LINE__,
                       "Error Null Pointer : (" << iListName << " mesh " << index << ")");
    }
  }
  ioWriter.EndArray(iComma);
}

}  // namespace

namespace VELTORComputeSupportZoneImplQINTool {

// to_chars ignores the locale, so the decimal separator is a point everywhere. The buffer holds
// the longest finite double: 309 integer digits, a sign, the point and 6 decimals. 0.01 gives
// "0.010000", and magnitudes under 0.0000005 come out as zero.
std::string FormatFixedSixDecimals(double iValue) {
  char text[512];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, iValue, std::chars_format::fixed, 6);
  return written.ec == std::errc() ? std::string(text, written.ptr) : std::string();
}

// The indentation is one tab for each open object and is also the writer's only record of depth,
// so each begin needs its matching EndObject.
void SupportZoneJSONTextWriter::BeginObject() {
  m_Text += m_Indentation + "{\n";
  m_Indentation += '\t';
}

void SupportZoneJSONTextWriter::BeginNamedObject(const std::string& iName) {
  if (!iName.empty()) m_Text += m_Indentation + "\"" + iName + "\":\n";
  BeginObject();
}

void SupportZoneJSONTextWriter::EndObject(bool iComma) {
  // The tab is dropped before the brace is written, so that it lines up with the opening one. The
  // test guards against an unmatched call, as pop_back on an empty string is undefined.
  if (!m_Indentation.empty()) m_Indentation.pop_back();
  m_Text += m_Indentation + "}\n";
  if (iComma) m_Text += m_Indentation + ",\n";
}

void SupportZoneJSONTextWriter::BeginArray(const std::string& iName) { m_Text += m_Indentation + "\"" + iName + "\":[\n"; }

// Arrays leave the indentation alone: their objects stand at the same depth as the brackets.
void SupportZoneJSONTextWriter::EndArray(bool iComma) { m_Text += m_Indentation + (iComma ? "],\n" : "]\n"); }

// The value text is inserted as it is, so quoting is up to the caller. The comma must be false for
// the last member of an object: key PartId with value 7 and a comma gives "PartId":7, and a line
// end.
void SupportZoneJSONTextWriter::AddValue(const std::string& iKey, const std::string& iValueText, bool iComma) {
  m_Text += m_Indentation + "\"" + iKey + "\":" + iValueText + (iComma ? ",\n" : "\n");
}

void SupportZoneJSONTextWriter::AddNumber(const std::string& iKey, double iValue, bool iComma) {
  AddValue(iKey, FormatFixedSixDecimals(iValue), iComma);
}

void SupportZoneJSONTextWriter::AddInteger(const std::string& iKey, int iValue, bool iComma) {
  AddValue(iKey, std::to_string(iValue), iComma);
}

void SupportZoneJSONTextWriter::AddBoolean(const std::string& iKey, bool iValue, bool iComma) {
  AddValue(iKey, iValue ? "true" : "false", iComma);
}

// The text is quoted but not escaped, so it must not contain quotes, backslashes or control
// characters.
void SupportZoneJSONTextWriter::AddString(const std::string& iKey, const std::string& iText, bool iComma) {
  AddValue(iKey, "\"" + iText + "\"", iComma);
}

// The ending of the path picks the format. Failures are only logged and nothing is returned, so a
// caller looping over zones goes on with the next mesh.
void WriteMeshToFile(const VELIPolyMesh* iMesh, const std::string& iPath) {
  constexpr const char* kFunction = "VELTORComputeSupportZoneImplQINTool::WriteMeshToFile";
  if (!iMesh) {
    VEL_LOG_ERROR_AT(kFunction, kSource, __LINE__, "Error Null Pointer : (mesh) " << iPath);
    return;
  }
  if (EndsWith(iPath, ".obj")) {
    VELPolyFileOBJ writer;
    if (writer.Write(VELUnicodeString(iPath)) < 0) {
      VEL_LOG_ERROR_AT(kFunction, kSource, __LINE__, "Error while creating OBJ file " << iPath);
    } else if (writer.Put(*iMesh) < 0) {
      VEL_LOG_ERROR_AT(kFunction, kSource, __LINE__, "Error while putting mesh into OBJ file " << iPath);
    }
  } else if (EndsWith(iPath, ".poly")) {
    // The body's face takes a counted reference on the mesh, which needs a non-const handle;
    // the body is only written and released before the call returns.
    const rpl::SharedPtr<VELPolyBody> body = MakeBodyFromMesh(const_cast<VELIPolyMesh&>(*iMesh));
    constexpr unsigned int kWriteEverything = 0x2FFFFFFFu;
    // The null test comes first, so a body that could not be made is never passed to the stream
    // call and ends in the same error line.
    if (!body || VELPolyStreamPolyBody(VELUnicodeString(iPath), body.Get(), 0, kWriteEverything, nullptr) < 0) {
      VEL_LOG_ERROR_AT(kFunction, kSource, __LINE__, "Error while putting mesh into poly file " << iPath);
    }
  } else {
    VEL_LOG_ERROR_AT(kFunction, kSource, __LINE__, "Invalid file name extension .obj, .poly are allowed " << iPath);
  }
}

}  // namespace VELTORComputeSupportZoneImplQINTool

// Run calls this before healing and mesh checks, so the files hold the zones as they were given.
// The meshes are written while the text is built in memory; the JSON file comes last.
void VELTORComputeSupportZoneImplQIN::SaveInputs() {
  const std::string& folder = VELTORComputeSupportZoneImplQINTool::GetSupportZoneSaveFolder();
  VELTORComputeSupportZoneImplQINTool::SupportZoneJSONTextWriter writer;
  writer.BeginObject();
  writer.BeginNamedObject("TORSupport");
  writer.AddNumber("ThinnessTolerance", m_ThinnessTol, true);
  writer.AddNumber("AreaTolerance", m_AreaTol, true);
  writer.AddNumber("TangencyTolerance", m_TangencyTol, true);
  writer.AddNumber("HealTolerance", m_HealTolerance, true);
  writer.AddBoolean("HealInput", m_HealInput, true);
  writer.AddBoolean("HealOutput", m_HealOutput, true);
  writer.AddBoolean("LimitedCheck", m_LimitedCheck, true);
  writer.AddNumber("SupportVolumeTol", m_SupportVolumeTol, true);
  // Only the value 1 is written as true; any other setting gives false.
  writer.AddBoolean("SupportVolumeMergeFace", m_SupportVolumeMergeFace == 1, true);
  // The category written without a model tolerance is 3, the same one Run falls back on for its
  // checks.
  writer.AddInteger("NVTolerance", _NVTolerance ? _NVTolerance->GetScaleCategory() : kDefaultToleranceCategory, true);
  AddZoneList(writer, "TopZone", m_InputTopZones, m_InstanceNumber, folder, true);
  // The bottom list is the last member of "TORSupport", hence no comma after it.
  AddZoneList(writer, "BottomZone", m_InputBottomZones, m_InstanceNumber, folder, false);
  writer.EndObject(false);
  writer.EndObject(false);

  const std::string path = folder + "TORSupportZoneInputs-" + std::to_string(m_InstanceNumber) + ".json";
  // Binary mode keeps the line ends as written on every platform, and truncation replaces a file
  // of the same name.
  std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (file) file << writer.GetText();
  if (file) file.close();
  // The stream keeps its failed state, so this one test covers opening, writing and the flush done
  // by close.
  if (!file) VEL_LOG_ERROR_AT("VELTORComputeSupportZoneImplQIN::SaveInputs", kSource, __LINE__, "Cannot write the inputs file " << path);
}

// Run calls this after sorting and any output healing, so the numbers in the file names follow the
// sorted order of the pairs.
void VELTORComputeSupportZoneImplQIN::SaveResult() {
  constexpr const char* kFunction = "VELTORComputeSupportZoneImplQIN::SaveResult";
  // Computations saving at the same time write the same file names: whole files, one at a time.
  std::lock_guard<std::mutex> lock(VELTORProcessStatics::GetSupportZoneDumpMutex());
  // Only the presence of the variable counts, not its value.
  const bool asOBJ = VELGetEnv("TORSaveSupportZoneResultOBJ").has_value();
  const bool asOFF = VELGetEnv("TORSaveSupportZoneResultOFF").has_value();
  // A copy, unlike in SaveInputs, because a subfolder may be appended. File names are joined on
  // directly, so the folder must end with its separator.
  std::string folder = VELTORComputeSupportZoneImplQINTool::GetSupportZoneSaveFolder();
  if (VELGetEnv("WIX_PVN_OUT") && VELGetEnv("WIX_PVN_SLASH")) {
    folder += "ResultSupportZone/";
    if (VELCreateDirectory(VELUnicodeString(folder)) != 0) {
      VEL_LOG_ERROR_AT(kFunction, kSource, __LINE__, "Error creating directory : " << folder);
      return;
    }
  }
  if (!asOBJ && !asOFF) return;
  for (std::size_t index = 0; index < m_ResultPairs.size(); ++index) {
    // Side 0 of a pair is the top zone and side 1 the bottom: pair 3 gives "ResultPair-3-Top.poly"
    // and "ResultPair-3-Bottom.poly".
    for (const int side : {0, 1}) {
      const std::string path =
          folder + "ResultPair-" + std::to_string(index) + (side == 0 ? "-Top" : "-Bottom") + ".poly";
      VELTORComputeSupportZoneImplQINTool::WriteMeshToFile(m_ResultPairs[index][side].GetPolyMesh(), path);
      if (!asOBJ) {
        VEL_LOG_ERROR_AT(kFunction, kSource, __LINE__, "Error : Creating OFF file is not yet implemented ! write as poly");
      }
    }
  }
}
