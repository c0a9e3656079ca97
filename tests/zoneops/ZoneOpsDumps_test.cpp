// The input dumps of the border matching and the dumps of the tangency cleaner (the volume
// support's, with concurrent runs, are in ZoneOperatorsII_concurrency_test.cpp). Their switches are read at load, so each test runs in a process of its own with its
// switch set (tests.cmake) and is skipped in the plain runs. The dump folder holds a quote and a
// backslash: the JSON texts must stay valid and name the files that were written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "VELTORLoadSwitches.h"
#include "VELTORMatchBorderIn2DOper.h"
#include "VELTORVolumeSupport.h"
#include "VELTORZoneTangencyCleaner.h"
#include "ZoneOpsTestMeshes.h"
#include "fixtures/DistanceTestMeshes.h"
#include "ZoneOpsDumpTestSupport.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

namespace fs = std::filesystem;
using dumptest::ReadFile;
using zoneopstest::AwkwardDumpFolder;
using zoneopstest::NumbersOf;
using zoneopstest::Plate;

TEST(MatchBorderDumps, FolderNeedingEscapesGivesValidJSONNamingTheFiles) {
  if (!VELTORLoadSwitches::GetMatchBorderIn2DOperSaveInput()) GTEST_SKIP() << "VELTORMatchBorderIn2DOperSaveInput not set";
  AwkwardDumpFolder folder;
  auto top = Plate(0, 0, 2, 2, 1.0, 2, 2, true);
  auto bot = Plate(0, 0, 2, 2, 0.0, 2, 2);
  VELTORMatchBorderIn2DOper oper;
  oper.SetTolerance(0.25);
  for (int run = 0; run < 2; ++run) {
    std::vector<VELTORMatchBorderIn2DOper::MatchedLoop_t> matched;
    ASSERT_TRUE(oper.Run(*top, *bot, matched));
  }
  const std::vector<std::string> files = folder.Files();
  const std::set<int> numbers = NumbersOf(files, "VELTORMatchBorderIn2DOper.json");
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(*numbers.rbegin(), *numbers.begin() + 1) << "the next run takes the next number";
  for (const int n : numbers) {
    const std::string stem = (folder.Path() / std::to_string(n)).string();
    const nlohmann::json json = nlohmann::json::parse(ReadFile(stem + "VELTORMatchBorderIn2DOper.json"));
    EXPECT_EQ(json.at("Top").get<std::string>(), stem + "VELTORMatchBorderIn2DOper.Top.poly");
    EXPECT_EQ(json.at("Bot").get<std::string>(), stem + "VELTORMatchBorderIn2DOper.Bot.poly");
    EXPECT_EQ(json.at("Tolerance").get<double>(), 0.25);
    EXPECT_TRUE(fs::exists(stem + "VELTORMatchBorderIn2DOper.Top.poly"));
    EXPECT_TRUE(fs::exists(stem + "VELTORMatchBorderIn2DOper.Bot.poly"));
  }
}

TEST(TangencyCleanerDumps, InputsIntermediatesAndResultAreWritten) {
  if (!VELTORLoadSwitches::GetZoneTangencyCleanerSaveInput() || !VELTORLoadSwitches::GetZoneTangencyCleanerDoDump())
    GTEST_SKIP() << "tangency-cleaner switches not set";
  AwkwardDumpFolder folder;
  VELRPLOutputCapture capture;
  auto plate = Plate(0, 0, 10, 10, 1.0, 4, 4, true);
  auto box = vel::distancetests::MeshBox(VELMathPoint(2.5, 0.5, 0.0), VELMathPoint(7.5, 9.5, 1.0));
  rpl::SharedPtr<VELPolyBody> block = VELPolyBody::NewNative(false);
  block->MakeFace(*box);
  VELTORZoneTangencyCleaner cleaner;
  cleaner.SetTopZone(*plate);
  cleaner.SetBotZone(*block);
  ASSERT_TRUE(cleaner.Run());
  EXPECT_NE(capture.GetText().find("VELTORZoneTangencyCleaner::_TangencyTolerance =0.001\n"), std::string::npos);
  const std::vector<std::string> files = folder.Files();
  for (const char* prefix : {"VELTORZoneTangencyCleanerTop", "VELTORZoneTangencyCleanerBot", "Tangentfirst",
                             "TangentMesh", "TangentCleaned", "ToCleanSurfaces", "ToBeCut0_", "cutter0_", "cutted0_",
                             "VELTORZoneTangencyCleanerResu"}) {
    const bool isWritten = std::any_of(files.begin(), files.end(), [&](const std::string& name) {
      return name.rfind(prefix, 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".poly";
    });
    EXPECT_TRUE(isWritten) << prefix;
  }
}

}  // namespace
