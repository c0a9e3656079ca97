// The input and output dumps of the border matching, the volume support and the tangency
// cleaner. Their switches are read at load, so each test runs in a process of its own with its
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
#include "foundation/DumpTestSupport.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

namespace fs = std::filesystem;
using dumptest::ReadFile;
using dumptest::ScopedEnvironment;
using dumptest::ScratchFolder;
using zoneopstest::CirclePoints;
using zoneopstest::Plate;

// A dump folder whose name needs escaping in JSON, set as WIX_PVN_OUT before the first dump.
class AwkwardDumpFolder {
public:
  AwkwardDumpFolder() : m_Folder(m_Scratch.Path() / "dump \"quoted\" back\\slash") {
    fs::create_directories(m_Folder);
    m_Environment.Set("WIX_PVN_OUT", m_Folder.string());
    m_Environment.Set("PVN_LOG_NAME", std::nullopt);
  }
  const fs::path& Path() const { return m_Folder; }
  // The names of the files written there, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_Folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

private:
  ScratchFolder m_Scratch;
  fs::path m_Folder;
  ScopedEnvironment m_Environment;
};

// The numbers that start the file names ending in iSuffix.
std::set<int> NumbersOf(const std::vector<std::string>& iFiles, const std::string& iSuffix) {
  std::set<int> numbers;
  const std::regex pattern("^([0-9]+)" + std::regex_replace(iSuffix, std::regex(R"([.\\^$|()\[\]{}*+?])"), R"(\$&)") + "$");
  for (const std::string& name : iFiles) {
    std::smatch match;
    if (std::regex_match(name, match, pattern)) numbers.insert(std::stoi(match[1]));
  }
  return numbers;
}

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

// A support with both meshes and iNbWalls wall borders on circles of radius iRadius.
VELTORVolumeSupport MakeSupport(double iRadius, int iNbWalls, VELIPolyMesh* iTop, VELIPolyMesh* iBot) {
  VELTORVolumeSupport support;
  for (int w = 0; w < iNbWalls; ++w)
    support.AddWallBorder(CirclePoints(iRadius + w, 8, 1.0), CirclePoints(iRadius + w, 8, 0.0));
  support.SetTopBottomMesh(iTop, iBot);
  return support;
}

TEST(VolumeSupportDumps, ConcurrentRunsWriteDistinctFilesAndValidJSON) {
  if (!VELTORLoadSwitches::GetVolumeSupportSaveInput() || !VELTORLoadSwitches::GetVolumeSupportSaveOutput())
    GTEST_SKIP() << "VELTORVolumeSupportSaveInput and VELTORVolumeSupportSaveOutput not both set";
  AwkwardDumpFolder folder;
  VELRPLOutputCapture capture;
  auto top = Plate(-1, -1, 1, 1, 1.0, 1, 1, true);
  auto bot = Plate(-1, -1, 1, 1, 0.0, 1, 1);
  // Two supports told apart by their radii; both run at the same moment.
  VELTORVolumeSupport supports[2] = {MakeSupport(10.0, 2, top.Get(), bot.Get()), MakeSupport(20.0, 2, top.Get(), bot.Get())};
  std::thread threads[2];
  for (int t = 0; t < 2; ++t)
    threads[t] = std::thread([&supports, t] { rpl::SharedPtr<VELPolyBody>::Attach(supports[t].RunOperator()); });
  for (std::thread& thread : threads) thread.join();
  // A third run without wall border nor mesh: empty curve lists.
  VELTORVolumeSupport empty;
  rpl::SharedPtr<VELPolyBody>::Attach(empty.RunOperator());

  const std::vector<std::string> files = folder.Files();
  const std::set<int> numbers = NumbersOf(files, "VELTORVolumeSupport.json");
  ASSERT_EQ(numbers.size(), 3u) << "one number per run";
  std::set<double> radii;
  for (const int n : numbers) {
    const std::string stem = (folder.Path() / std::to_string(n)).string();
    const nlohmann::json json = nlohmann::json::parse(ReadFile(stem + "VELTORVolumeSupport.json"));
    const nlohmann::json& zone = json.at("Zone");
    EXPECT_EQ(json.at("Volume").at("StitchingTol").get<double>(), 0.001);
    EXPECT_EQ(json.at("Volume").at("StitchingMergeFace").get<int>(), 0);
    if (zone.at("TopCurves").empty()) {
      EXPECT_TRUE(zone.at("BotCurves").empty());
      EXPECT_FALSE(zone.contains("Top"));
      continue;
    }
    // Every file the JSON names was written under this run's number, and its curves are its own.
    for (const char* key : {"Top", "Bot"}) {
      const std::string path = zone.at(key).get<std::string>();
      EXPECT_EQ(path.rfind(stem + "VELTORVolumeSupport.", 0), 0u) << path;
      EXPECT_TRUE(fs::exists(path)) << path;
    }
    ASSERT_EQ(zone.at("TopCurves").size(), 2u);
    for (int w = 0; w < 2; ++w) {
      const std::string topCurve = zone.at("TopCurves")[static_cast<std::size_t>(w)].get<std::string>();
      EXPECT_EQ(topCurve, stem + "VELTORVolumeSupport.CurveTop" + std::to_string(w) + ".txt");
      const std::string text = ReadFile(topCurve);
      radii.insert(std::stod(text.substr(0, text.find(' '))) - w);
    }
    bool hasOutput = false;
    for (const std::string& name : files)
      hasOutput = hasOutput || name.rfind(std::to_string(n) + "VELTORVolumeSupportResu", 0) == 0;
    EXPECT_TRUE(hasOutput) << "output dump of run " << n;
  }
  EXPECT_EQ(radii, (std::set<double>{10.0, 20.0})) << "each run's curves are its own";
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
