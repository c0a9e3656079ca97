// The support-zone dump writers and their folder. The writers write only with the load-time
// switch TORDumpDebug, and each keeps the folder of its first call: tests.cmake runs the
// "SupportZoneDumpsEnvironment" tests once per folder environment, in processes of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "SupportZoneTestMeshes.h"
#include "VELTORComputeSupportZoneCounters.h"
#include "VELTORComputeSupportZoneImplQIN.h"
#include "VELTORDumpOutput.h"
#include "VELTORLoadSwitches.h"
#include "VELTORSupportZoneCutter.h"
#include "VELTORSupportZoneDumps.h"
#include "VELTORSupportZonePolygonTools.h"
#include "body/VELPolyStreamPolyBody.h"
#include "fixtures/PolygonFixtures.h"
#include "foundation/DumpTestSupport.h"
#include "stream/VELRPLOutputCapture.h"
#include "testing/FailureInjection.h"

namespace {

namespace Tool = VELTORComputeSupportZoneImplQINTool;

// Reads the dump counter without advancing it. The tests build expected paths both before and
// after a write, which works only while the counter keeps its value across the writer calls.
std::string DumpNumber() { return std::to_string(VELTORComputeSupportZoneCounters::GetDumpCounter().load()); }

// The folder the environment run expects its writers to use, as tests.cmake gives it;
// "SYSTEM-TEMP" names the system's temporary directory.
std::optional<std::string> ExpectedFolder() {
  // The variable is absent in an ordinary run. The empty optional then makes the environment tests
  // skip instead of fail.
  const char* expected = std::getenv("VEL_EXPECTED_SUPPORT_ZONE_DUMP_FOLDER");
  if (!expected) return std::nullopt;
  if (std::string(expected) == "SYSTEM-TEMP") {
    // The system may give its temporary directory with or without a final slash. Callers append
    // the file name directly, so exactly one slash has to be there.
    std::string folder = std::filesystem::temp_directory_path().generic_string();
    if (folder.back() != '/') folder += '/';
    return folder;
  }
  // Taken as it stands, with no slash added, because the text may end with a file-name prefix that
  // must run straight into the dump number.
  return std::string(expected);
}

// Creates the directory that holds files named folder + something (the folder may end with a
// file-name prefix such as "run1").
void CreateDirectoryOf(const std::string& iFolder) {
  // The appended letter makes parent_path drop only the file-name part: "/out/" becomes "/out/x"
  // and gives "/out", while "/out/run1" becomes "/out/run1x" and gives "/out" too. Without it, a
  // bare prefix and a folder could not be told apart.
  std::filesystem::create_directories(std::filesystem::path(iFolder + "x").parent_path());
}

// False for a directory as well as for a missing path, so a folder that happens to bear the
// expected name does not count as a written file.
bool FileExists(const std::string& iPath) { return std::filesystem::is_regular_file(iPath); }

}  // namespace

// The folder is output, separator and log name joined as plain text: "/out", "/" and "run1" give
// "/out/run1", with no slash after it. Output and separator are both required; if either is
// missing, the default directory is used whatever the log name is.
TEST(SupportZoneDumpFolder, RuleOfTheVariables) {
  struct Row {
    const char* m_Label;
    // An empty optional means the variable is not set, which the table keeps apart from a variable
    // set to the empty string. For the log name both must lead to the same folder.
    std::optional<std::string> m_Out, m_Slash, m_LogName;
    std::optional<std::string> m_Expected;  // none: the fallback folder
  };
  const Row rows[] = {
      {"all three", "/out", "/", "run1", "/out/run1"},
      {"no log name", "/out", "/", std::nullopt, "/out/"},
      {"empty log name", "/out", "/", "", "/out/"},
      {"log name ending with a separator", "/out", "/", "run1/", "/out/run1/"},
      {"another separator", "C:\\out", "\\", "job", "C:\\out\\job"},
      {"no separator variable", "/out", std::nullopt, "run1", std::nullopt},
      {"no output variable", std::nullopt, "/", "run1", std::nullopt},
      {"nothing set", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_Label);
    // Each row sets all three variables, including the absent ones, so neither the shell that
    // starts the test nor the row before can influence the result.
    dumptest::ScopedEnvironment environment;
    environment.Set("WIX_PVN_OUT", row.m_Out);
    environment.Set("WIX_PVN_SLASH", row.m_Slash);
    environment.Set("PVN_LOG_NAME", row.m_LogName);
    const std::string folder = Tool::GetSupportZoneDumpFolder();
    if (row.m_Expected) {
      EXPECT_EQ(folder, *row.m_Expected);
    } else {
      EXPECT_EQ(folder, VELTORDumpOutput::DefaultDumpDirectory());
    }
  }
#if !defined(_WIN32)
  // Outside Windows the fallback itself is checked too: the system's temporary directory, ending
  // with a slash so that file names can be appended.
  std::string temp = std::filesystem::temp_directory_path().generic_string();
  if (temp.back() != '/') temp += '/';
  EXPECT_EQ(VELTORDumpOutput::DefaultDumpDirectory(), temp);
#endif
}

TEST(SupportZoneDumps, NothingIsWrittenWithoutTheSwitch) {
  // The switch is read at load time and cannot be turned off from here, so a process started with
  // it has to skip.
  if (VELTORLoadSwitches::IsDumpDebugSet()) GTEST_SKIP() << "runs without TORDumpDebug";
  const auto mesh = vel::supportzone_testing::FlatRectangle(0, 0, 1, 1, 0, false);
  VELPolyPolygon2D polygon;
  vel::testing::AddFaceWithLoops(polygon, {vel::testing::RectanglePoints(0, 0, 1, 1)});
  VELRPLOutputCapture capture;
  Tool::DUMPPOLYMESH(*mesh, "NeverWritten.obj");
  Tool::DUMPPOLY(*mesh, "NeverWritten.poly");
  Tool::DEBUGDUMPOVERLAY(polygon, "NeverWritten");
  // A writer that does write announces its file in the output, as the environment tests check, so
  // an empty capture shows that all three returned without starting a dump.
  EXPECT_EQ(capture.GetText(), "");
}

// The order of calls is the point here. The mesh writer must run once before the variables change,
// and the other two writers must make their first call only afterwards; an earlier call to either
// in the same process would already have fixed its folder.
TEST(SupportZoneDumpsEnvironment, WritersKeepTheFolderOfTheirFirstCall) {
  const std::optional<std::string> expected = ExpectedFolder();
  if (!VELTORLoadSwitches::IsDumpDebugSet() || !expected) GTEST_SKIP() << "an environment run of tests.cmake";
  CreateDirectoryOf(*expected);
  const auto mesh = vel::supportzone_testing::FlatRectangle(0, 0, 1, 1, 0, false);
  VELRPLOutputCapture capture;

  // The mesh writer: OBJ text whatever the extension, announced by its tag line.
  const std::string meshPath = *expected + DumpNumber() + "_SubZone12.obj";
  Tool::DUMPPOLYMESH(*mesh, "SubZone12.obj");
  EXPECT_EQ(capture.GetText(), "[DUMPPOLYMESH] " + meshPath + "\n");
  // Searching backwards from position 0 can match only at the very start, so this is a starts-with
  // check.
  EXPECT_EQ(dumptest::ReadFile(meshPath).rfind("g default\n", 0), 0u);

  // The variables change: the mesh writer keeps its folder, the first call of another writer
  // takes the new one.
  dumptest::ScratchFolder later;
  dumptest::ScopedEnvironment environment;
  environment.Set("WIX_PVN_OUT", later.Text());
  environment.Set("WIX_PVN_SLASH", "/");
  // Without a log name the folder ends right after the separator, which is why the expected folder
  // is the scratch path plus a slash.
  environment.Set("PVN_LOG_NAME", std::nullopt);
  const std::string laterFolder = later.Text() + "/";
  // Drops the tag line of the first write, so the checks at the end see only what the later calls
  // print.
  capture.Clear();
  Tool::DUMPPOLYMESH(*mesh, "Again.obj");
  // Found under the first folder although the variables now point to the scratch folder.
  EXPECT_TRUE(FileExists(*expected + DumpNumber() + "_Again.obj"));
  Tool::DUMPPOLY(*mesh, "Body.poly");
  const std::string bodyPath = laterFolder + DumpNumber() + "_Body.poly";
  rpl::SharedPtr<VELPolyBody> body;
  // Reading the file back proves more than its existence: it must hold a valid body in which the
  // flat rectangle is a single face.
  ASSERT_EQ(VELPolyStreamReadPolyBody(VELUnicodeString(bodyPath), body), S_OK) << capture.GetText();
  EXPECT_EQ(body->GetNbFaces(), 1);

  VELPolyPolygon2D polygon;
  vel::testing::AddFaceWithLoops(polygon, {vel::testing::RectanglePoints(0, 0, 1, 1)});
  // The overlay's file name carries the instance counter after the dash, in addition to the dump
  // number in front.
  const std::string instances = std::to_string(VELTORComputeSupportZoneCounters::GetInstanceCounter().load());
  Tool::DEBUGDUMPOVERLAY(polygon, "Overlay");
  const std::string overlayPath = laterFolder + DumpNumber() + "_Overlay-" + instances + ".txt";
  EXPECT_TRUE(FileExists(overlayPath));
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("[Perfo:Dump] "), std::string::npos);
  // The two lines are searched as one string, so the timing line must come directly before the tag
  // line with the path.
  EXPECT_NE(text.find(" s |Exporter.Write(FullOutputPath1.c_str(), iWhatToDump)\n[DEBUGDUMPOVERLAY] " + overlayPath + "\n"),
            std::string::npos)
      << text;
  // These two files lie in the folder of the run, outside the scratch folder, and are therefore
  // removed one by one.
  std::filesystem::remove(meshPath);
  std::filesystem::remove(*expected + DumpNumber() + "_Again.obj");
}

TEST(SupportZoneDumpsEnvironment, InputsFileGoesToTheDumpFolder) {
  const std::optional<std::string> expected = ExpectedFolder();
  if (!VELTORLoadSwitches::IsDumpDebugSet() || !expected) GTEST_SKIP() << "an environment run of tests.cmake";
  CreateDirectoryOf(*expected);
  EXPECT_EQ(Tool::GetSupportZoneSaveFolder(), *expected);
  VELTORComputeSupportZoneImplQIN computation;
  const auto mesh = vel::supportzone_testing::FlatRectangle(0, 0, 1, 1, 0, false);
  computation.SetInputs({VELTORSupportZone(mesh.Get(), VELTORSupportZone::ZoneId(VELTORSupportZone::ZoneId::Top, 1))},
                        {});
  VELRPLOutputCapture capture;
  computation.SaveInputs();
  // The names of saved inputs carry the number of this computation object, not the dump counter
  // that the dump writers put in front.
  const std::string number = std::to_string(computation.GetInstanceNumber());
  const std::string inputs = *expected + "TORSupportZoneInputs-" + number + ".json";
  // The 1 after PartId is the id given to the zone above.
  const std::string meshFile = *expected + "TopZonePartId1_Inputs-" + number + "_0.poly";
  EXPECT_TRUE(FileExists(inputs));
  EXPECT_TRUE(FileExists(meshFile));
  std::filesystem::remove(inputs);
  std::filesystem::remove(meshFile);
}

TEST(SupportZoneDumpsEnvironment, FailedWriteIsReportedAfterItsTag) {
  // Regression: a failed write printed only its tag line, announcing a file never written.
  const std::optional<std::string> expected = ExpectedFolder();
  if (!VELTORLoadSwitches::IsDumpDebugSet() || !expected) GTEST_SKIP() << "an environment run of tests.cmake";
  CreateDirectoryOf(*expected);
  const auto mesh = vel::supportzone_testing::FlatRectangle(0, 0, 1, 1, 0, false);
  struct Row {
    const char* m_Tag;
    // Lambdas without captures convert to this plain pointer, so one loop can drive both mesh
    // writers.
    void (*m_Write)(const VELIPolyMesh&, const std::string&);
  };
  const Row rows[] = {
      {"[DUMPPOLY] ", [](const VELIPolyMesh& iMesh, const std::string& iName) { Tool::DUMPPOLY(iMesh, iName); }},
      {"[DUMPPOLYMESH] ", [](const VELIPolyMesh& iMesh, const std::string& iName) { Tool::DUMPPOLYMESH(iMesh, iName); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_Tag);
    VELRPLOutputCapture capture;
    // The dump number is put before the whole name, giving a path inside a directory such as
    // "7_no-such-folder". That directory does not exist, so the file cannot be opened.
    row.m_Write(*mesh, "no-such-folder/Lost.poly");
    EXPECT_FALSE(FileExists(*expected + DumpNumber() + "_no-such-folder/Lost.poly"));
    const std::string text = capture.GetText();
    const std::size_t tag = text.find(row.m_Tag);
    const std::size_t error = text.find("[E] Cannot write the dump file ");
    ASSERT_NE(tag, std::string::npos) << text;
    ASSERT_NE(error, std::string::npos) << text;
    // The tag line must come first, so that the error reads as the outcome of the write just
    // announced.
    EXPECT_LT(tag, error);
  }
  // The polygon writer, failing on its own.
  VELPolyPolygon2D polygon;
  vel::testing::AddFaceWithLoops(polygon, {vel::testing::RectanglePoints(0, 0, 1, 1)});
  // Here the platform's write call is made to fail, so the error does not depend on a bad path.
  vel::testing::ScopedFailures failures("VELPolyPolygonIO2D::Write", 1);
  VELRPLOutputCapture capture;
  Tool::DEBUGDUMPOVERLAY(polygon, "Refused");
  const std::string text = capture.GetText();
  const std::size_t tag = text.find("[DEBUGDUMPOVERLAY] ");
  ASSERT_NE(tag, std::string::npos) << text;
  // The search starts at the tag, so an error message printed before it would not satisfy the
  // check.
  EXPECT_NE(text.find("[E] Cannot write the dump file ", tag), std::string::npos) << text;
}

TEST(SupportZoneDumpsEnvironment, CutterDumpsItsSteps) {
  const std::optional<std::string> expected = ExpectedFolder();
  if (!VELTORLoadSwitches::IsDumpDebugSet() || !expected) GTEST_SKIP() << "an environment run of tests.cmake";
  const auto top = vel::supportzone_testing::FlatGrid(0, 0, 2, 10, true);
  // The bottom has area 2 against 4 for the cutter, far beyond the 0.1 % allowed, which forces the
  // second cut of the top and with it the dump of the chosen top piece.
  const auto bottom = vel::supportzone_testing::FlatRectangle(0, 0, 2, 1, 0, false);
  VELPolyPolygon2D cutter;
  vel::testing::AddFaceWithLoops(cutter, {vel::testing::RectanglePoints(0, 0, 2, 2)});
  rpl::SharedPtr<VELIPolyMesh> topCut, bottomCut;
  // Must be read before the cut: the call advances the count by one, while its dump names carry
  // the value from before. The cutter's address is the second part of the names.
  const std::string base = std::to_string(Tool::GetCutWith2DCutterCallCount()) + "_" + Tool::AddressText(&cutter);
  VELRPLOutputCapture capture;
  ASSERT_TRUE(Tool::CutWith2DCutter(*top, *bottom, cutter, topCut, bottomCut));
  const std::string text = capture.GetText();
  const std::string number = DumpNumber() + "_";
  for (const std::string& name : {"body" + base + "_.cutter-", "body" + base + ".top.poly", "body" + base + ".bot.poly",
                                  "oTopCut" + base + ".poly", "oTopCutChoosed" + base + ".poly", "oBotCut" + base + ".poly",
                                  "oBotCutBest" + base + ".poly"}) {
    // Only the printed text is searched, so the check does not depend on the folder the writers
    // settled on.
    EXPECT_NE(text.find(number + name), std::string::npos) << name << "\n" << text;
  }
  EXPECT_NE(text.find("Recut Top"), std::string::npos);  // the bottom covers half of the cutter
}
