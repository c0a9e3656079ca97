#pragma once
// Fixture of the wire-support dump tests that run with TORDumpFacesSupport set: the dump folder
// named by WIX_PVN_OUT + WIX_PVN_SLASH is emptied before each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DumpTestSupport.h"
#include "VELTORLoadSwitches.h"
#include "VELTORWireSupportCommonDebug.h"
#include "json/HOVSysJSONValue.h"

namespace wiredumptest {

class WireSupportDumpsOn : public testing::Test {
protected:
  void SetUp() override {
    if (!VELTORLoadSwitches::IsDumpFacesSupportSet()) GTEST_SKIP() << "needs TORDumpFacesSupport";
    if (!std::getenv("WIX_PVN_OUT") || !std::getenv("WIX_PVN_SLASH")) GTEST_SKIP() << "needs WIX_PVN_OUT";
    m_Folder = VELTORWireSupportCommonDebug::GetDumpDirectory();
    std::filesystem::remove_all(m_Folder);
    std::filesystem::create_directories(m_Folder);
  }
  const std::string& Folder() const { return m_Folder; }

private:
  std::string m_Folder;
};

inline HOVSysJSONValue ParseFile(const std::string& iPath) {
  HOVSysJSONValue value;
  EXPECT_EQ(HOVSysJSONValue::Parse(dumptest::ReadFile(iPath), value), S_OK) << iPath;
  return value;
}

}  // namespace wiredumptest
