// Saving of the support-zone inputs and results: the inputs file as a golden text parsed back
// as JSON, its table of settings and zone lists, the comma locale, missing meshes and files, the
// mesh file writer's extension table, and the result folder with and without the variables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SupportZoneTestAccess.h"
#include "SupportZoneTestMeshes.h"
#include "VELTORSupportZoneDumps.h"
#include "VELTORSupportZoneSaving.h"
#include "body/VELPolyStreamPolyBody.h"
#include "foundation/DumpTestSupport.h"
#include "math/VELTolerance.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

namespace Tool = VELTORComputeSupportZoneImplQINTool;
using ZoneId = VELTORSupportZone::ZoneId;
using vel::supportzone_testing::FlatRectangle;

// The save folder of this process: resolved once, into a scratch folder of the process (kept
// until it ends, since the folder is kept as long).
const std::string& SaveFolder() {
  // Both statics are set up on the first call. The scratch folder comes first because the folder
  // text is derived from it, and statics are destroyed in reverse order, so it also outlasts that
  // text.
  static const dumptest::ScratchFolder scratch;
  static const std::string folder = [] {
    // The variables are set just for the resolving call. Later tests set WIX_PVN_OUT to other
    // values and still find their files under the text kept here.
    dumptest::ScopedEnvironment environment;
    environment.Set("WIX_PVN_OUT", scratch.Text());
    environment.Set("WIX_PVN_SLASH", "/");
    environment.Set("PVN_LOG_NAME", std::nullopt);
    return Tool::GetSupportZoneSaveFolder();
  }();
  return folder;
}

// Writes numbers with a decimal comma and digit groups through every stream made while it lives.
class ScopedCommaLocale {
public:
  // Grouping "\3" means groups of three digits, so a stream with this facet writes 1234567.25 with
  // six decimals as 1.234.567,250000, which is no JSON number.
  struct CommaPunctuation : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // The new locale owns the facet, so nothing here deletes it. std::locale::global returns the
  // locale it replaces, and that one is kept for the destructor. Streams built earlier keep the
  // locale they had.
  ScopedCommaLocale() : m_Saved(std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation))) {}
  ~ScopedCommaLocale() { std::locale::global(m_Saved); }

private:
  std::locale m_Saved;
};

// Makes one zone per part id, in the given order; an empty list gives no zones. Down-facing zones
// lie at height 1 and the others at 0. The width grows with the index, so parts {4, 5, 5} get
// rectangles 1, 2 and 3 wide and a repeated part id still has its own mesh.
std::vector<VELTORSupportZone> Zones(ZoneId::TopBottom iType, const std::vector<int>& iPartIds, bool iDownFacing) {
  std::vector<VELTORSupportZone> zones;
  for (std::size_t i = 0; i < iPartIds.size(); ++i) {
    const auto mesh = FlatRectangle(0, 0, 1.0 + i, 1, iDownFacing ? 1 : 0, iDownFacing);
    zones.emplace_back(mesh.Get(), ZoneId(iType, iPartIds[i]));
  }
  return zones;
}

// The instance number gives each computation its own inputs file. The name is appended directly to
// the folder text, with no separator added here.
std::string InputsPath(const VELTORComputeSupportZoneImplQIN& iComputation) {
  return SaveFolder() + "TORSupportZoneInputs-" + std::to_string(iComputation.GetInstanceNumber()) + ".json";
}

// The index is the zone's position within its own list, counted from 0. It keeps repeated part ids
// apart: tops {4, 5, 5} of instance 7 give TopZonePartId4_Inputs-7_0.poly,
// TopZonePartId5_Inputs-7_1.poly and TopZonePartId5_Inputs-7_2.poly.
std::string MeshFileName(const std::string& iList, int iPartId, const VELTORComputeSupportZoneImplQIN& iComputation,
                         int iIndex) {
  return iList + "PartId" + std::to_string(iPartId) + "_Inputs-" + std::to_string(iComputation.GetInstanceNumber()) +
         "_" + std::to_string(iIndex) + ".poly";
}

// Returns -1 when the file cannot be read, holds no body or does not have exactly one face. The
// checks run in that order, so the body is not touched before it is known to exist, and a bad file
// fails the caller's comparison instead of crashing the test.
int TrianglesOfPolyFile(const std::string& iPath) {
  rpl::SharedPtr<VELPolyBody> body;
  if (VELPolyStreamReadPolyBody(VELUnicodeString(iPath), body) != S_OK || !body || body->GetNbFaces() != 1) return -1;
  return body->GetFace(0)->GetSurface()->GetNbTriangles();
}

// Resolves the save folder before anything saves, so that this process's files go to its own
// scratch folder.
class SupportZoneSaving : public testing::Test {
protected:
  void SetUp() override { SaveFolder(); }
};

}  // namespace

TEST_F(SupportZoneSaving, InputsFileGolden) {
  VELTORComputeSupportZoneImplQIN computation;
  computation.SetInputs(Zones(ZoneId::Top, {1}, true), Zones(ZoneId::Bottom, {2}, false));
  // Capturing starts before the save so that the last check can require silence: a successful save
  // reports nothing.
  VELRPLOutputCapture capture;
  computation.SaveInputs();
  // The mesh file names carry the instance number, which depends on the computations made before,
  // so they are built here and spliced into the golden text.
  const std::string top = MeshFileName("TopZone", 1, computation, 0);
  const std::string bottom = MeshFileName("BottomZone", 2, computation, 0);
  // No setting is changed before the save, so this pins the defaults along with the layout: tabs,
  // key order, six decimals, and no comma after the last entry of a list or block.
  const std::string expected =
      "{\n"
      "\t\"TORSupport\":\n"
      "\t{\n"
      "\t\t\"ThinnessTolerance\":0.010000,\n"
      "\t\t\"AreaTolerance\":0.100000,\n"
      "\t\t\"TangencyTolerance\":0.100000,\n"
      "\t\t\"HealTolerance\":0.100000,\n"
      "\t\t\"HealInput\":false,\n"
      "\t\t\"HealOutput\":false,\n"
      "\t\t\"LimitedCheck\":false,\n"
      "\t\t\"SupportVolumeTol\":0.001000,\n"
      "\t\t\"SupportVolumeMergeFace\":false,\n"
      "\t\t\"NVTolerance\":3,\n"
      "\t\t\"TopZone\":[\n"
      "\t\t{\n"
      "\t\t\t\"PartId\":1,\n"
      "\t\t\t\"3DMesh\":\"" + top + "\"\n"
      "\t\t}\n"
      "\t\t],\n"
      "\t\t\"BottomZone\":[\n"
      "\t\t{\n"
      "\t\t\t\"PartId\":2,\n"
      "\t\t\t\"3DMesh\":\"" + bottom + "\"\n"
      "\t\t}\n"
      "\t\t]\n"
      "\t}\n"
      "}\n";
  const std::string text = dumptest::ReadFile(InputsPath(computation));
  EXPECT_EQ(text, expected);
  // The golden comparison pins the bytes, while parsing shows that they are valid JSON. Both parse
  // and at() throw on bad text or a missing key, which fails the test.
  const nlohmann::json json = nlohmann::json::parse(text);
  const nlohmann::json& settings = json.at("TORSupport");
  EXPECT_DOUBLE_EQ(settings.at("ThinnessTolerance").get<double>(), 0.01);
  EXPECT_EQ(settings.at("NVTolerance").get<int>(), 3);
  EXPECT_EQ(settings.at("TopZone").at(0).at("3DMesh").get<std::string>(), top);
  EXPECT_EQ(TrianglesOfPolyFile(SaveFolder() + top), 2);
  EXPECT_EQ(TrianglesOfPolyFile(SaveFolder() + bottom), 2);
  EXPECT_EQ(capture.GetText(), "");
}

TEST_F(SupportZoneSaving, InputsFileTable) {
  struct Row {
    const char* m_Label;
    std::vector<int> m_TopParts;
    std::vector<int> m_BottomParts;
    bool m_LimitedCheck;
    unsigned char m_MergeFace;
    int m_ToleranceCategory;  // -1: no model tolerance
    double m_Thinness;
  };
  const Row rows[] = {
      {"defaults", {1}, {2}, false, 0, 3, 0.01},
      {"three tops, no bottom", {4, 5, 5}, {}, true, 1, 5, 0.25},
      {"no top, two bottoms", {}, {7, 8}, false, 2, -1, 1234.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_Label);
    VELTORComputeSupportZoneImplQIN computation;
    computation.SetInputs(Zones(ZoneId::Top, row.m_TopParts, true), Zones(ZoneId::Bottom, row.m_BottomParts, false));
    computation.SetLimitedCheck(row.m_LimitedCheck);
    computation.SetSupportVolumeCheckConfig(0.002, row.m_MergeFace);
    computation.SetNVTolerance(row.m_ToleranceCategory < 0 ? nullptr : GetIsolatedScaledVELTolerance(row.m_ToleranceCategory));
    {
      // Keeps whatever the setter prints out of the test log. The capture ends with this block,
      // before the save.
      VELRPLOutputCapture quiet;
      computation.SetMinimumThinnessTolerance(row.m_Thinness);
    }
    computation.SaveInputs();
    const std::string text = dumptest::ReadFile(InputsPath(computation));
    const nlohmann::json json = nlohmann::json::parse(text);
    const nlohmann::json& settings = json.at("TORSupport");
    // The thinness values of the rows fit into six decimals, so the text parses back to the same
    // number: 1234.5 is written as 1234.500000.
    EXPECT_DOUBLE_EQ(settings.at("ThinnessTolerance").get<double>(), row.m_Thinness);
    EXPECT_EQ(settings.at("LimitedCheck").get<bool>(), row.m_LimitedCheck);
    // Only the value 1 is saved as true. The last row passes 2 and expects false, so the flag is
    // not a plain test for non-zero.
    EXPECT_EQ(settings.at("SupportVolumeMergeFace").get<bool>(), row.m_MergeFace == 1);
    EXPECT_DOUBLE_EQ(settings.at("SupportVolumeTol").get<double>(), 0.002);
    // A null tolerance is saved as category 3, the same number the first row gets by setting
    // category 3 explicitly.
    EXPECT_EQ(settings.at("NVTolerance").get<int>(), row.m_ToleranceCategory < 0 ? 3 : row.m_ToleranceCategory);
    const std::pair<const char*, const std::vector<int>*> lists[] = {{"TopZone", &row.m_TopParts},
                                                                     {"BottomZone", &row.m_BottomParts}};
    for (const auto& [name, parts] : lists) {
      const nlohmann::json& list = settings.at(name);
      // A wrong size ends the whole test here, because the loop below indexes the JSON list by the
      // positions of the row's parts.
      ASSERT_EQ(list.size(), parts->size()) << name;
      for (std::size_t i = 0; i < parts->size(); ++i) {
        EXPECT_EQ(list.at(i).at("PartId").get<int>(), (*parts)[i]);
        const std::string file = list.at(i).at("3DMesh").get<std::string>();
        EXPECT_EQ(file, MeshFileName(name, (*parts)[i], computation, static_cast<int>(i)));
        EXPECT_EQ(TrianglesOfPolyFile(SaveFolder() + file), 2) << file;
      }
    }
    // An empty list keeps its key and both brackets. No comma follows, since BottomZone is the
    // last entry of the block.
    if (row.m_BottomParts.empty()) {
      EXPECT_NE(text.find("\"BottomZone\":[\n\t\t]\n"), std::string::npos) << text;
    }
  }
}

TEST_F(SupportZoneSaving, NumbersIgnoreACommaLocale) {
  // Regression: under a comma-decimal locale the numbers came out as "0,010000" and the file was
  // not JSON.
  VELTORComputeSupportZoneImplQIN computation;
  computation.SetInputs(Zones(ZoneId::Top, {1}, true), Zones(ZoneId::Bottom, {2}, false));
  {
    VELRPLOutputCapture quiet;
    // Seven digits before the point would take two group separators, so this value exposes
    // grouping as well as the decimal comma. Its fraction .25 is exact in binary, so the parsed
    // value can be compared directly.
    computation.SetMinimumAreaTolerance(1234567.25);
  }
  // Installed after the setup and kept to the end of the test, so the save, the parsing and the
  // direct formatting call below all run under the comma locale.
  ScopedCommaLocale comma;
  computation.SaveInputs();
  const std::string text = dumptest::ReadFile(InputsPath(computation));
  EXPECT_NE(text.find("\"ThinnessTolerance\":0.010000,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"AreaTolerance\":1234567.250000,"), std::string::npos) << text;
  EXPECT_DOUBLE_EQ(nlohmann::json::parse(text).at("TORSupport").at("AreaTolerance").get<double>(), 1234567.25);
  EXPECT_EQ(Tool::FormatFixedSixDecimals(-2.5), "-2.500000");
}

TEST_F(SupportZoneSaving, ZoneWithoutMeshKeepsItsEntry) {
  VELTORComputeSupportZoneImplQIN computation;
  std::vector<VELTORSupportZone> tops = Zones(ZoneId::Top, {1}, true);
  // Part 9 sits at index 1 of the top list and has no mesh.
  tops.emplace_back(nullptr, ZoneId(ZoneId::Top, 9));
  computation.SetInputs(tops, Zones(ZoneId::Bottom, {2}, false));
  VELRPLOutputCapture capture;
  computation.SaveInputs();
  // The message names the list and the index of the zone, here 1, and not its part id 9.
  EXPECT_NE(capture.GetText().find("[E] Error Null Pointer : (TopZone mesh 1)"), std::string::npos) << capture.GetText();
  const nlohmann::json json = nlohmann::json::parse(dumptest::ReadFile(InputsPath(computation)));
  const nlohmann::json& list = json.at("TORSupport").at("TopZone");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.at(1).at("PartId").get<int>(), 9);
  // The entry stays in the list, but no mesh file is written for it. The error does not stop the
  // save either: the bottom zone that follows still gets its file.
  EXPECT_FALSE(std::filesystem::exists(SaveFolder() + MeshFileName("TopZone", 9, computation, 1)));
  EXPECT_EQ(TrianglesOfPolyFile(SaveFolder() + MeshFileName("BottomZone", 2, computation, 0)), 2);
}

TEST_F(SupportZoneSaving, InputsFileThatCannotBeOpenedIsReported) {
  VELTORComputeSupportZoneImplQIN computation;
  computation.SetInputs(Zones(ZoneId::Top, {1}, true), Zones(ZoneId::Bottom, {2}, false));
  std::filesystem::create_directories(InputsPath(computation));  // a folder where the file should go
  VELRPLOutputCapture capture;
  computation.SaveInputs();
  EXPECT_NE(capture.GetText().find("Cannot write the inputs file " + InputsPath(computation)), std::string::npos)
      << capture.GetText();
  std::filesystem::remove(InputsPath(computation));
}

TEST_F(SupportZoneSaving, WriteMeshToFileByExtension) {
  dumptest::ScratchFolder scratch;
  const auto mesh = FlatRectangle(0, 0, 2, 1, 0, false);
  struct Row {
    const char* m_Name;
    const char* m_Error;  // null: written
  };
  // The extension is matched case-sensitively and only the last one counts, so zone.OBJ and
  // zone.poly.txt are both refused. The "missing" folder is never made, so those two rows pass the
  // extension check and fail at the write.
  const Row rows[] = {
      {"zone.obj", nullptr},
      {"zone.poly", nullptr},
      {"zone.OBJ", "Invalid file name extension .obj, .poly are allowed "},
      {"zone.off", "Invalid file name extension .obj, .poly are allowed "},
      {"zone.poly.txt", "Invalid file name extension .obj, .poly are allowed "},
      // The OBJ writer only names its file; the write fails when the mesh is put.
      {"missing/zone.obj", "Error while putting mesh into OBJ file "},
      {"missing/zone.poly", "Error while putting mesh into poly file "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_Name);
    const std::string path = scratch.Text() + row.m_Name;
    VELRPLOutputCapture capture;
    Tool::WriteMeshToFile(mesh.Get(), path);
    const std::string text = capture.GetText();
    if (row.m_Error) {
      EXPECT_NE(text.find(row.m_Error), std::string::npos) << text;
      EXPECT_NE(text.find("VELTORComputeSupportZoneImplQINTool::WriteMeshToFile / Source : "
                          "VELTORComputeSupportZoneImplSerializationQIN"),
                std::string::npos)
          << text;
      // A refused or failed write leaves no file behind, not even an empty one.
      EXPECT_FALSE(std::filesystem::exists(path));
    } else {
      EXPECT_EQ(text, "");
      ASSERT_TRUE(std::filesystem::exists(path));
    }
  }
  // rfind limited to position 0 can only match at the start, so a result of 0 means the file
  // begins with this line.
  EXPECT_EQ(dumptest::ReadFile(scratch.Text() + "zone.obj").rfind("g default\n", 0), 0u);
  EXPECT_EQ(TrianglesOfPolyFile(scratch.Text() + "zone.poly"), 2);
  VELRPLOutputCapture capture;
  // The file name has an allowed extension, so the null mesh is the only reason left for an error.
  Tool::WriteMeshToFile(nullptr, scratch.Text() + "none.poly");
  EXPECT_NE(capture.GetText().find("Error Null Pointer : (mesh)"), std::string::npos);
}

TEST_F(SupportZoneSaving, ResultFolderAndSwitches) {
  const std::string base = SaveFolder();
  struct Row {
    const char* m_Label;
    bool m_OBJ;
    bool m_OFF;
    bool m_Variables;  // WIX_PVN_OUT and WIX_PVN_SLASH set at the call
    bool m_Written;
    int m_OFFLines;
  };
  // With the OFF switch alone, each mesh reports one line: two pairs with two sides give 4. With
  // both switches on the count is 0, so the OBJ switch takes precedence.
  const Row rows[] = {
      {"no switch", false, false, true, false, 0},
      {"OBJ switch, with the variables", true, false, true, true, 0},
      {"OBJ switch, without the variables", true, false, false, true, 0},
      {"OFF switch only", false, true, false, true, 4},
      {"both switches", true, true, true, true, 0},
  };
  const auto top = FlatRectangle(0, 0, 1, 1, 1, true);
  const auto bottom = FlatRectangle(0, 0, 1, 1, 0, false);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_Label);
    // The save folder is shared by the whole process, so files left by an earlier row would
    // satisfy the existence checks below. Removing something that is not there is no error.
    std::filesystem::remove_all(base + "ResultSupportZone");
    for (const char* name : {"ResultPair-0-Top.poly", "ResultPair-0-Bottom.poly", "ResultPair-1-Top.poly",
                             "ResultPair-1-Bottom.poly"})
      std::filesystem::remove(base + name);
    dumptest::ScopedEnvironment environment;
    environment.Set("TORSaveSupportZoneResultOBJ", row.m_OBJ ? std::optional<std::string>("1") : std::nullopt);
    environment.Set("TORSaveSupportZoneResultOFF", row.m_OFF ? std::optional<std::string>("") : std::nullopt);
    environment.Set("WIX_PVN_OUT", row.m_Variables ? std::optional<std::string>("/elsewhere") : std::nullopt);
    environment.Set("WIX_PVN_SLASH", row.m_Variables ? std::optional<std::string>("/") : std::nullopt);
    VELTORComputeSupportZoneImplQIN computation;
    // The pairs are put straight into the computation through this reference, so SaveResult has
    // something to write without a computation being run. Two pairs show that the index in the
    // file names advances.
    auto& pairs = VELTORComputeSupportZoneImplQINTestAccess::ResultPairs(computation);
    for (int i = 0; i < 2; ++i) {
      pairs.push_back({VELTORSupportZone(top.Get(), ZoneId(ZoneId::Top, 1)),
                       VELTORSupportZone(bottom.Get(), ZoneId(ZoneId::Bottom, 2))});
    }
    VELRPLOutputCapture capture;
    computation.SaveResult();
    // The folder named by the variables plays no part: only whether they are set.
    const std::string folder = base + (row.m_Variables ? "ResultSupportZone/" : "");
    for (int i = 0; i < 2; ++i) {
      for (const char* side : {"-Top", "-Bottom"}) {
        // The files are poly files under either switch, the OBJ one included.
        const std::string path = folder + "ResultPair-" + std::to_string(i) + side + ".poly";
        EXPECT_EQ(std::filesystem::exists(path), row.m_Written) << path;
        if (row.m_Written) {
          EXPECT_EQ(TrianglesOfPolyFile(path), 2);
        }
      }
    }
    // The folder depends on the variables alone: the first row has no switch on and writes no
    // file, yet the folder is there after the call.
    EXPECT_EQ(std::filesystem::is_directory(base + "ResultSupportZone"), row.m_Variables);
    const std::string text = capture.GetText();
    int offLines = 0;
    const std::string offLine = "Error : Creating OFF file is not yet implemented ! write as poly";
    // Counts the occurrences by restarting the search one character after each hit.
    for (std::size_t at = text.find(offLine); at != std::string::npos; at = text.find(offLine, at + 1)) ++offLines;
    EXPECT_EQ(offLines, row.m_OFFLines);
  }
}

TEST_F(SupportZoneSaving, ResultFolderThatCannotBeCreated) {
  const std::string base = SaveFolder();
  // Clears a folder left by another test so that a plain file can take its name. The temporary
  // stream below is closed at the end of its statement, so the file is in place before the save.
  std::filesystem::remove_all(base + "ResultSupportZone");
  { std::ofstream(base + "ResultSupportZone") << "a file in the way"; }
  dumptest::ScopedEnvironment environment;
  environment.Set("TORSaveSupportZoneResultOBJ", "1");
  environment.Set("WIX_PVN_OUT", "/out");
  environment.Set("WIX_PVN_SLASH", "/");
  VELTORComputeSupportZoneImplQIN computation;
  const auto mesh = FlatRectangle(0, 0, 1, 1, 0, false);
  VELTORComputeSupportZoneImplQINTestAccess::ResultPairs(computation)
      .push_back({VELTORSupportZone(mesh.Get(), ZoneId(ZoneId::Top, 1)), VELTORSupportZone(mesh.Get(), ZoneId(ZoneId::Bottom, 2))});
  VELRPLOutputCapture capture;
  computation.SaveResult();
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("Error creating directory : " + base + "ResultSupportZone/"), std::string::npos) << text;
  EXPECT_NE(text.find("VELTORComputeSupportZoneImplQIN::SaveResult / Source : VELTORComputeSupportZoneImplSerializationQIN"),
            std::string::npos);
  // When the folder cannot be created, the result does not fall back to the save folder itself.
  EXPECT_FALSE(std::filesystem::exists(base + "ResultPair-0-Top.poly"));
  // Takes the blocking file away again, since other tests in this process use the same save
  // folder.
  std::filesystem::remove(base + "ResultSupportZone");
}
