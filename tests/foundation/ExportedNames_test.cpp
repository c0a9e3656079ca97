// The names the shared library exports to its host, read from its dynamic symbol table with nm:
// the exported classes and functions are there, the library's internal names are not.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The demangled names of the defined dynamic symbols, one per line ("<address> <kind> <name>").
std::string ReadDynamicSymbols() {
  const std::string command = std::string("'") + VEL_NM_PATH + "' -D -C --defined-only '" + VELTOR_SO_PATH + "'";
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return text;
}

bool HasSymbol(const std::string& iSymbols, const std::string& iKind, const std::string& iName) {
  return iSymbols.find(" " + iKind + " " + iName) != std::string::npos;
}

}  // namespace

TEST(ExportedNames, HostInterfaceIsVisibleAndInternalsAreNot) {
  const std::string symbols = ReadDynamicSymbols();
  ASSERT_FALSE(symbols.empty());
  struct Row {
    const char* m_Kind;  // nm's letter: T code, V weak object (vtables, type information)
    const char* m_Name;
  };
  const std::vector<Row> exported = {
      {"T", "VELTORModuleMarker"},
      {"T", "VELTORCreateComputeSupportZone()"},
      {"T", "VELTORCreateComputeSupportZoneQIN()"},
      {"V", "vtable for VELTORComputeSupportZone"},
      {"V", "typeinfo for VELTORComputeSupportZone"},
      {"T", "VELTORComputeSupportZone::~VELTORComputeSupportZone()"},
      {"T", "VELTORComputeSupportZone::SetResultOrientationConvention("},
      {"T", "VELTORSupportZone::VELTORSupportZone(VELIPolyMesh*, VELTORSupportZone::ZoneId const&)"},
      {"T", "VELTORSupportZone::ZoneId::ZoneId(VELTORSupportZone::ZoneId::TopBottom, int)"},
      {"T", "VELTORSupportAnchor::VELTORSupportAnchor("},
      {"T", "VELTORSupportPerforation::VELTORSupportPerforation("},
      {"T", "VELTORSupport::SetSpy(VELKIBPerfo*)"},
      {"T", "VELKIBTimeMeasure::"},
      {"T", "VELTORWireSupportCommonDebug::GetDumpDirectory"},
      {"T", "VELTORWireSupportCommonDebug::DEBUGDUMPFACE("},
      {"T", "VELTORWireSupportCommonDebug::DEBUGDUMPFACES("},
      {"T", "VELTORWireSupportCommonDebug::DUMPCURVES("},
      {"T", "VELTORWireSupportCommonDebug::DUMPJSON("},
      {"T", "VELTORWireSupportCommonDebug::DUMPPOLY(VELPolyBody&"},
      {"T", "VELTORWireSupportCommonDebug::DUMPPOLY(VELIPolyMesh&"},
      {"T", "VELTORWireSupportCommonDebug::StreamShrinkAttribute::GetVertexText"},
  };
  for (const Row& row : exported) EXPECT_TRUE(HasSymbol(symbols, row.m_Kind, row.m_Name)) << row.m_Name;

  const std::vector<const char*> internal = {
      "VELTORComputeSupportZoneImplQIN", "VELTORComputeSupportZoneCounters::", "ZoneIdOrder",
      "VELTORLoadSwitches::",            "VELTORProcessStatics::",             "VELTORModuleDumps::",
      "VELTORDumpOutput::",              "VELPolyThreadPool",                  "CopyPolyMesh(",
  };
  for (const char* name : internal) EXPECT_EQ(symbols.find(name), std::string::npos) << name;
}
