// The wire-support debug dump writers. With TORDumpFacesSupport unset (the plain runs) they must
// do nothing; tests.cmake runs the "On" cases in a process where it is set, with WIX_PVN_OUT and
// WIX_PVN_SLASH naming a scratch folder of the build tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "DumpTestSupport.h"
#include "VELTORLoadSwitches.h"
#include "VELTORProcessStatics.h"
#include "VELTORWireSupportCommonDebug.h"
#include "WireSupportDumpsTestSupport.h"
#include "json/HOVSysJSONValue.h"
#include "stream/VELRPLOutputCapture.h"

namespace dbg = VELTORWireSupportCommonDebug;
using dumptest::ReadFile;
using wiredumptest::WireSupportDumpsOn;
using wiredumptest::ParseFile;

TEST(WireSupportDumpsOff, WritersDoNothing) {
  if (VELTORLoadSwitches::IsDumpFacesSupportSet()) GTEST_SKIP() << "TORDumpFacesSupport is set";
  dumptest::ScratchFolder scratch;
  dumptest::ScopedEnvironment environment;
  environment.Set("WIX_PVN_OUT", scratch.Path().string());
  environment.Set("WIX_PVN_SLASH", "/");
  const std::int32_t counter = VELTORProcessStatics::GetWireSupportDumpCounter().load();
  VELRPLOutputCapture capture;
  EXPECT_EQ(dbg::DUMPJSON(HOVSysJSONValue(1), "a.json"), "");
  dbg::DUMPCURVES({{{1, 2, 3}}}, "c.json");
  EXPECT_EQ(capture.GetText(), "");
  EXPECT_EQ(VELTORProcessStatics::GetWireSupportDumpCounter().load(), counter);
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));
}

TEST_F(WireSupportDumpsOn, JSONFilesAreNumberedAndAnnounced) {
  VELRPLOutputCapture capture;
  VELTORProcessStatics::GetWireSupportDumpCounter().store(3);
  HOVSysJSONObject object;
  object.Add("key", 0.1);
  object.Add("list", HOVSysJSONArray{1, 2.5, "three"});
  const std::string first = dbg::DUMPJSON(object, "Env.json");
  const std::string second = dbg::DUMPJSON(HOVSysJSONValue("text"), "Env.json");
  EXPECT_EQ(first, Folder() + "03_Env.json");
  EXPECT_EQ(second, Folder() + "04_Env.json");
  EXPECT_EQ(ParseFile(first), HOVSysJSONValue(object));
  EXPECT_EQ(ParseFile(second), HOVSysJSONValue("text"));
  EXPECT_EQ(capture.GetText(), "[DUMPJSON] " + first + "\n[DUMPJSON] " + second + "\n");
  EXPECT_EQ(VELTORProcessStatics::GetWireSupportDumpCounter().load(), 5);
}

TEST_F(WireSupportDumpsOn, NumbersKeepTwoDigitsAtLeast) {
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {0, "00"}, {7, "07"}, {12, "12"}, {99, "99"}, {100, "100"}, {123, "123"}};
  for (const auto& [number, text] : cases) {
    VELTORProcessStatics::GetWireSupportDumpCounter().store(number);
    EXPECT_EQ(dbg::DUMPJSON(HOVSysJSONValue(number), "N.json"), Folder() + text + "_N.json");
  }
}

TEST_F(WireSupportDumpsOn, CurvesAreWrittenAsJSONArraysOfPoints) {
  VELRPLOutputCapture capture;
  VELTORProcessStatics::GetWireSupportDumpCounter().store(8);
  dbg::DUMPCURVES({{{1, 2, 3}, {0.5, -1, 1e-9}}, {}}, "Curves.json");
  const std::string path = Folder() + "08_Curves.json";
  HOVSysJSONObject expected;
  expected.Add("curves", HOVSysJSONArray{HOVSysJSONArray{HOVSysJSONArray{1.0, 2.0, 3.0},
                                                         HOVSysJSONArray{0.5, -1.0, 1e-9}},
                                         HOVSysJSONArray{}});
  EXPECT_EQ(ParseFile(path), HOVSysJSONValue(expected));
  EXPECT_EQ(capture.GetText(), "[DUMPPOLY] " + path + "\n");
}

TEST_F(WireSupportDumpsOn, FailedWriteIsReportedAndStillAnnounced) {
  VELRPLOutputCapture capture;
  VELTORProcessStatics::GetWireSupportDumpCounter().store(0);
  const std::string path = dbg::DUMPJSON(HOVSysJSONValue(1), "missing/folder.json");
  EXPECT_EQ(path, Folder() + "00_missing/folder.json");
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("[E] Cannot write the dump file " + path), std::string::npos) << text;
  EXPECT_NE(text.find("[DUMPJSON] " + path + "\n"), std::string::npos) << text;
}
