#pragma once
// Fixture of the wire-support dump tests that run with TORDumpFacesSupport set: the dump folder
// named by WIX_PVN_OUT + WIX_PVN_SLASH is emptied before each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DumpTestSupport.h"
#include "VELTORLoadSwitches.h"
#include "VELTORWireSupportCommonDebug.h"
#include "body/VELPolyStreamPolyBody.h"
#include "json/HOVSysJSONValue.h"
#include "polygon2d/VELPolyBuildSimplePolygonOper2D.h"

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

// A triangle polygon with its vertices in point order.
struct TrianglePolygon {
  std::unique_ptr<VELPolyPolygon2D> m_Polygon = std::make_unique<VELPolyPolygon2D>();
  std::vector<VELPolyVertex2D*> m_Vertices;
};

inline TrianglePolygon BuildTriangle(double iShift) {
  struct Collector : VELPolyBuildSimplePolygonOper2D::Observer {
    std::vector<VELPolyVertex2D*>* m_Vertices;
    void Map(int, VELPolyVertex2D* iVertex) override { m_Vertices->push_back(iVertex); }
  };
  TrianglePolygon triangle;
  Collector collector;
  collector.m_Vertices = &triangle.m_Vertices;
  VELPolyBuildSimplePolygonOper2D builder(triangle.m_Polygon.get());
  EXPECT_EQ(builder.Run({{iShift, 0}, {iShift + 1, 0}, {iShift, 1}}, 0, &collector), S_OK);
  return triangle;
}

// The body a stream file holds, or null.
inline rpl::SharedPtr<VELPolyBody> ReadBody(const std::string& iPath) {
  rpl::SharedPtr<VELPolyBody> body;
  EXPECT_EQ(VELPolyStreamReadPolyBody(VELUnicodeString(iPath), body), S_OK) << iPath;
  return body;
}

}  // namespace wiredumptest
