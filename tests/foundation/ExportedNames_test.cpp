// The names the shared library exports to its host, read from its dynamic symbol table with nm:
// the exported classes and functions are there, the library's internal names are not.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The demangled names of the defined dynamic symbols, one per line ("<address> <kind> <name>").
std::string ReadDynamicSymbols() {
  // Both macros must expand to string literals. The single quotes keep a path with spaces as one
  // word for the shell. -C turns mangled names into the C++ signatures the tables below are
  // written in, and --defined-only drops imported symbols, which would otherwise count as hits in
  // the search for internal names.
  const std::string command = std::string("'") + VEL_NM_PATH + "' -D -C --defined-only '" + VELTOR_SO_PATH + "'";
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  // A null pipe means the command was not started. The empty text returned here is caught by
  // ASSERT_FALSE(symbols.empty()) in the test, so a failed start cannot pass as a library that
  // exports nothing.
  if (!pipe) return text;
  char buffer[4096];
  // fread does not end the buffer with a zero, so the count n is passed to append. A short block
  // is kept as well, and a count of 0, at the end of the output or on a read error, ends the loop.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  // pclose waits for the command and returns its status. If nm is missing, popen still succeeds
  // because the shell did start, and the failure appears here as a status other than 0. EXPECT is
  // used because ASSERT needs a function that returns void.
  EXPECT_EQ(pclose(pipe), 0) << command;
  return text;
}

// The search text is anchored at its start by " kind " and left open at its end, so iName works as
// a prefix. "VELTORSupportAnchor::VELTORSupportAnchor(" accepts whatever parameters follow, while
// a name written up to its closing parenthesis picks one overload. The kind counts too: a function
// exported as a weak symbol is listed by nm as W and does not satisfy a T row.
bool HasSymbol(const std::string& iSymbols, const std::string& iKind, const std::string& iName) {
  return iSymbols.find(" " + iKind + " " + iName) != std::string::npos;
}

}  // namespace

TEST(ExportedNames, HostInterfaceIsVisibleAndInternalsAreNot) {
  const std::string symbols = ReadDynamicSymbols();
  // This must stop the test: in an empty text every search for an internal name comes back with
  // npos, so the second half would pass without having looked at anything.
  ASSERT_FALSE(symbols.empty());
  struct Row {
    const char* m_Kind;  // nm's letter: T code, V weak object (vtables, type information)
    // Start of the demangled name in the demangler's spelling: "const" stands after the type
    // ("VELTolerance const&") and a const method ends in ") const". A row may be cut as soon as it
    // tells overloads apart, as the two ApplyHealer rows do with "std::vector<VELTORSupportZone"
    // and "std::vector<std::array<VELTORSupportZone".
    const char* m_Name;
  };
  // Changing a parameter type, a const or the linkage of a listed function changes its line in
  // nm's output, so the row has to change with it. A row that ends in "::" or in the middle of a
  // name is looser: "VELKIBTimeMeasure::" is met by one code symbol of that class.
  const std::vector<Row> exported = {
      {"T", "VELTORModuleMarker"},
      {"T", "VELTORCreateComputeSupportZone()"},
      {"T", "VELTORCreateComputeSupportZoneQIN()"},
      {"V", "vtable for VELTORComputeSupportZone"},
      {"V", "typeinfo for VELTORComputeSupportZone"},
      {"T", "VELTORComputeSupportZone::~VELTORComputeSupportZone()"},
      {"T", "VELTORComputeSupportZone::SetResultOrientationConvention("},
      {"T", "VELTORComputeSupportZone::ApplyHealer(double, VELTolerance const&, std::vector<VELTORSupportZone"},
      {"T", "VELTORComputeSupportZone::ApplyHealer(double, VELTolerance const&, std::vector<std::array<VELTORSupportZone"},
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
      // The OBJ reader and writer.
      {"T", "VELPolyFileOBJdouble::VELPolyFileOBJdouble()"},
      {"T", "VELPolyFileOBJdouble::VELPolyFileOBJdouble(VELPolyFileOBJdouble const&)"},
      {"T", "VELPolyFileOBJdouble::VELPolyFileOBJdouble(VELPolyFileOBJdouble&&)"},
      {"T", "VELPolyFileOBJdouble::~VELPolyFileOBJdouble()"},
      {"T", "VELPolyFileOBJdouble::operator=(VELPolyFileOBJdouble const&)"},
      {"T", "VELPolyFileOBJdouble::operator=(VELPolyFileOBJdouble&&)"},
      {"T", "VELPolyFileOBJdouble::Read(VELUnicodeString const&, Poly::Precision)"},
      {"T", "VELPolyFileOBJdouble::FillMesh(VELPolyFileOBJdouble::ObjGroup const*, VELIPolyMesh&, bool)"},
      {"T", "VELPolyFileOBJdouble::FillMeshFromDefaultGroup(VELIPolyMesh&, bool)"},
      {"T", "VELPolyFileOBJdouble::Get(VELIPolyMesh*, VELPolySurfaceVertexNNormalsLayer*) const"},
      {"T", "VELPolyFileOBJdouble::GetGroup(int) const"},
      {"T", "VELPolyFileOBJdouble::FindGroup(VELUnicodeString const&) const"},
      {"T", "VELPolyFileOBJdouble::Write(VELUnicodeString const&)"},
      {"T", "VELPolyFileOBJdouble::Put(VELIPolyMesh const&) const"},
      {"T", "VELPolyFileOBJdouble::Put(VELIPolyMesh const*, std::vector<VELMathPointf"},
      {"T", "VELPolyFileOBJdouble::Put(VELIPolyMesh const*, VELPolySurfaceVertexNNormalsLayer const*, int, std::vector<VELUnicodeString"},
      {"T", "VELPolyFileOBJdouble::Put(VELIPolyMesh const*, VELPolySurfaceVertexNNormalsLayer const*, int, char const*) const"},
      {"T", "VELPolyFileOBJdouble::Put(VELPolyBody const&) const"},
      {"T", "VELPolyFileOBJdouble::Put(VELPolyBody const*, VELPolySurfaceVertexNNormalsLayer const*, int) const"},
      // Subsystem 2: the stock's factory, the exported stock class and its steps, the sampler's
      // factory and base, the tools converter and the symmetric difference with its observer.
      {"T", "VELCreatePowderBedStock(VELTORSPowderBedSimulatorParameters const&)"},
      {"T", "VELTORSPowderBedSimulatorParameters::VELTORSPowderBedSimulatorParameters()"},
      {"V", "vtable for VELTORSPowderBedStock"},
      {"T", "VELTORSPowderBedStock::VELTORSPowderBedStock(VELTORSPowderBedSimulatorParameters const&)"},
      {"T", "VELTORSPowderBedStock::GetStockKind() const"},
      {"T", "VELTORSPowderBedStock::InitializeStock(VELKIBNewStockSettings&)"},
      {"T", "VELTORSPowderBedStock::MoveTool(VELKIBMoveToolSettings&)"},
      {"T", "VELTORSPowderBedStock::MoveToolUpToLayerID(VELKIBMoveToolSettings&)"},
      {"T", "VELTORSPowderBedStock::MoveToolUpToPointID(VELKIBMoveToolSettings&)"},
      {"T", "VELTORSPowderBedStock::ExportAsMesh(VELKIBMeshExporterSettings&)"},
      {"T", "VELTORSPowderBedStock::ComputeMassProperties(VELBRENMassProperties&)"},
      {"T", "VELTORSPowderBedStock::ComputeDistanceAnalysis(VELBRENDistanceAnalysis&)"},
      {"T", "VELTORSPowderBedStock::GetCurrentScenarioPosition() const"},
      {"T", "VELTORSPowderBedStock::BuildRegion(VELPolyPolygon2D const&)"},
      {"T", "VELTORSPowderBedStock::ComputeSweepZones("},
      {"T", "VELTORSPowderBedStock::ComputeSweepOnTrajectory_MFG("},
      {"T", "VELTORSPowderBedStock::BuildWatertightCapPolygon("},
      {"T", "VELTORSPowderBedStock::BuildWatertightVerticalFacesBetweenLayers("},
      {"T", "VELTORSPowderBedStock::BuildBoundaryVertices("},
      {"T", "CreateExtrudedPolygonSample(double, VELMathBox const&"},
      {"T", "VELTORSPowderBedLayerAbstractMesherPriv::SampleTriangleInteriorP("},
      {"T", "VELTORSFromMFGToPolygonalToolsOpe::DiscretizeMFGContour(double) const"},
      {"T", "VELTORSFromMFGToPolygonalToolsOpe::GetPolygon() const"},
      {"T", "VELKIBPolySymmetricDiffOperator::VELKIBPolySymmetricDiffOperator(VELPolyPolygon2D const*, VELPolyPolygon2D const*)"},
      {"T", "VELKIBPolySymmetricDiffOperator::~VELKIBPolySymmetricDiffOperator()"},
      {"T", "VELKIBPolySymmetricDiffOperator::Run()"},
      {"T", "VELKIBPolySymmetricDiffOperator::Reset()"},
      {"T", "VELKIBPolySymmetricDiffOperator::GetOriginOperand(VELPolyFace2D const*) const"},
      {"T", "VELKIBPolySymmetricDiffOperator::GetBoundaryEdgeObservers("},
      {"T", "VELKIBPolySymmetricDiffOperator::CopyPolygonInBooleanOperator("},
      {"T", "VELKIBPolySymmetricDiffOperator::DuplicateOperandInResult("},
      {"T", "VELKIBPolySymmetricDiffOperator::CreateAndFillBoundaryEdgeObserver("},
      {"T", "VELKIBPolyBoundaryEdgeObserver::VELKIBPolyBoundaryEdgeObserver("},
      {"T", "VELKIBPolyBoundaryEdgeObserver::~VELKIBPolyBoundaryEdgeObserver()"},
      {"T", "VELKIBPolyBoundaryEdgeObserver::ChainBars("},
      {"T", "VELTORMeshComponentSeparator::DecomposeMesh(VELIPolyMesh const&)"},
      {"T", "VELTORSelectorOnNormal::VELTORSelectorOnNormal(double, double, bool)"},
      {"T", "VELTORTriangleSelector::Run(VELIPolyMesh const&, VELTORTriangleSelector::ISelector&, bool)"},
      {"T", "VELTORSplitOverlapingByPropagationOper::Run(VELIPolyMesh&, bool)"},
      {"T", "VELTORSplitAlong2DPoly::Run(VELIPolyMesh const&, VELPolyPolygon2D const&, bool) const"},
  };
  // EXPECT rather than ASSERT lets the loop go on after a miss, so a single run names each export
  // that is absent.
  for (const Row& row : exported) EXPECT_TRUE(HasSymbol(symbols, row.m_Kind, row.m_Name)) << row.m_Name;

  // These are searched without kind or anchor, so a hit inside a parameter list or a template
  // argument of an exported function fails as well. The endings narrow the match: with "::" a name
  // matches its members but not its use as a plain parameter type, and "CopyPolyMesh(" leaves
  // alone longer names that merely begin that way. "VELPolyFileOBJdoubleParser" does not collide
  // with the exported VELPolyFileOBJdouble, since the longer text is the one searched for.
  const std::vector<const char*> internal = {
      "VELTORComputeSupportZoneImplQIN", "VELTORComputeSupportZoneCounters::", "ZoneIdOrder",
      "VELTORLoadSwitches::",            "VELTORProcessStatics::",             "VELTORModuleDumps::",
      "VELTORDumpOutput::",              "VELPolyThreadPool",                  "CopyPolyMesh(",
      // The OBJ reader's parser and the stock's internal classes.
      "VELPolyFileOBJdoubleParser",      "VELTORSPowderBedLayerManager",       "VELKIBSetOf3DPointByVoxel",
      "VELKIBPolySymmetricDiffObserver::", "VELTORSPowderBedExtrudedPolygonSampler", "VELTOROverlay1D",
      "vel::stock::",
  };
  for (const char* name : internal) EXPECT_EQ(symbols.find(name), std::string::npos) << name;
}
