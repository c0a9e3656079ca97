// Dump folders and the module dump writers. The folder resolvers read the environment at every
// call, so their rules are tested here by changing it; each writer keeps the folder of its first
// call for the process, so each writer is called by one test only.
#include <gtest/gtest.h>

#include <locale>
#include <mutex>

#include "DumpTestSupport.h"
#include "body/VELPolyStreamPolyBody.h"
#include "fixtures/MeshFixtures.h"
#include "VELTORModuleDumps.h"
#include "VELTORProcessStatics.h"
#include "VELTORWireSupportCommonDebug.h"
#include "stream/VELRPLOutputCapture.h"

using dumptest::ReadFile;
using dumptest::ScopedCurrentDirectory;
using dumptest::ScopedEnvironment;
using dumptest::ScratchFolder;

namespace {

// A locale that writes 0.5 as "0,5" and groups thousands, to show that dumps ignore the process
// locale.
struct CommaPunctuation : std::numpunct<char> {
  // With this facet in force a plain stream would write 1234567 as 1.234.567 and 0.5 as 0,5.
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character with value 3 means groups of three digits; it is a number and not the digit "3".
  std::string do_grouping() const override { return "\3"; }
};

// std::locale::global returns the locale it replaces, so installing the new one and saving the old
// one happen in one step. The new locale owns the facet and deletes it with its last copy.
class ScopedGlobalLocale {
public:
  ScopedGlobalLocale() : m_Saved(std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation))) {}
  ~ScopedGlobalLocale() { std::locale::global(m_Saved); }

private:
  std::locale m_Saved;
};

// A failed read is recorded without ending the test, because a function that returns a value
// cannot use ASSERT. Callers check the pointer before they use the body.
rpl::SharedPtr<VELPolyBody> ReadBody(const std::string& iPath) {
  rpl::SharedPtr<VELPolyBody> body;
  EXPECT_EQ(VELPolyStreamReadPolyBody(VELUnicodeString(iPath), body), S_OK) << iPath;
  return body;
}

// Runs iDump with the process's match-border dump counter set to iCounter (under the counter's
// lock, so no other dump moves it meanwhile), then puts the counter back; returns iDump's path.
template <class Dump>
std::string DumpWithMatchBorderCounter(std::int32_t iCounter, Dump&& iDump) {
  // The lock is held while iDump runs, and std::mutex is not recursive, so iDump must not lock
  // this mutex itself.
  std::lock_guard<std::mutex> lock(VELTORProcessStatics::GetMatchBorderDumpMutex());
  std::int32_t& counter = VELTORProcessStatics::GetMatchBorderDumpCounter();
  const std::int32_t saved = counter;
  counter = iCounter;
  std::string path = iDump();
  counter = saved;
  return path;
}

}  // namespace

TEST(DumpFolder, RulesFromTheEnvironment) {
  ScratchFolder scratch;
  const std::string out = scratch.Path().string();
  struct Case {
    const char* m_Label;
    std::optional<std::string> m_Out, m_LogName, m_Slash;
    std::string m_Expected;
    bool m_Creates;
  };
  const std::vector<Case> cases = {
      {"nothing set", std::nullopt, std::nullopt, std::nullopt, "", false},
      {"log name without out", std::nullopt, "run", std::nullopt, "", false},
      {"out alone", out, std::nullopt, std::nullopt, out + "/", false},
      {"out and log name", out, "run", std::nullopt, out + "/run/", true},
      {"slash plays no part", out, std::nullopt, "\\", out + "/", false},
  };
  for (const Case& c : cases) {
    // Created anew for each row, so the variables are restored before the next row sets its own.
    // An empty optional clears the variable, whatever the process started with.
    ScopedEnvironment environment;
    environment.Set("WIX_PVN_OUT", c.m_Out);
    environment.Set("PVN_LOG_NAME", c.m_LogName);
    environment.Set("WIX_PVN_SLASH", c.m_Slash);
    EXPECT_EQ(VELTORModuleDumps::GetDumpFolder(), c.m_Expected) << c.m_Label;
    // An explicit null folder follows the same rules as no argument.
    EXPECT_EQ(VELTORModuleDumps::GetDumpFolder(nullptr), c.m_Expected) << c.m_Label;
    // Of these rows, the one with both an output folder and a log name creates the folder; with
    // the output folder alone the path is returned and nothing is made.
    EXPECT_EQ(std::filesystem::is_directory(scratch.Path() / "run"), c.m_Creates) << c.m_Label;
    // Removes the "run" folder so that a later row cannot pass or fail on what an earlier one
    // created.
    std::filesystem::remove_all(scratch.Path() / "run");
  }
}

TEST(DumpFolder, GivenFolderIsReturnedUnchanged) {
  ScratchFolder scratch;
  ScopedEnvironment environment;
  environment.Set("WIX_PVN_OUT", scratch.Path().string());
  environment.Set("PVN_LOG_NAME", "run");
  // Both variables are set, so a resolver that preferred the environment would return the "run"
  // path and create it. The given text wins, gets no "/" added, and is not created either.
  const std::string given = (scratch.Path() / "given").string();  // no trailing separator
  EXPECT_EQ(VELTORModuleDumps::GetDumpFolder(given.c_str()), given);
  EXPECT_FALSE(std::filesystem::exists(given));
  EXPECT_FALSE(std::filesystem::exists(scratch.Path() / "run"));
}

TEST(WireSupportDumpDirectory, RulesFromTheEnvironment) {
  ScratchFolder scratch;
  struct Case {
    const char* m_Label;
    std::optional<std::string> m_Out, m_Slash;
    std::string m_Expected;
  };
  // The expected fallback when either variable is missing. TMPDIR points to the scratch folder in
  // each row, which makes the temporary directory known.
  const std::string temporary = scratch.Text();
  // The two values are simply joined, so "/out" and "/" give "/out/". Nothing is created or
  // checked, which lets the rows use folders that need not exist.
  const std::vector<Case> cases = {
      {"both set", "/out", "/", "/out/"},
      {"values joined as they are", "C:\\out", "\\", "C:\\out\\"},
      {"out alone", "/out", std::nullopt, temporary},
      {"slash alone", std::nullopt, "/", temporary},
      {"nothing set", std::nullopt, std::nullopt, temporary},
  };
  for (const Case& c : cases) {
    ScopedEnvironment environment;
    environment.Set("TMPDIR", scratch.Path().string());
    environment.Set("WIX_PVN_OUT", c.m_Out);
    environment.Set("WIX_PVN_SLASH", c.m_Slash);
    // Set in every row to show that the log name has no part in this directory, unlike in
    // GetDumpFolder.
    environment.Set("PVN_LOG_NAME", "ignored");
    EXPECT_EQ(VELTORWireSupportCommonDebug::GetDumpDirectory(), c.m_Expected) << c.m_Label;
  }
}

// The lattice-family text writer keeps the folder of its first call; a failed write is reported
// and still announced.
TEST(ModuleDumps, DumpFileKeepsTheFolderOfItsFirstCall) {
  ScratchFolder scratch;
  ScopedEnvironment environment;
  environment.Set("WIX_PVN_OUT", std::nullopt);
  const std::string first = (scratch.Path() / "out").string() + "/";
  // The writer does not create missing folders, so the test makes this one before the first call.
  std::filesystem::create_directory(first);
  VELRPLOutputCapture capture;

  // This first call fixes the writer's folder for the rest of the process. A second test calling
  // the same writer in this process would get this path, even after the scratch folder is gone.
  EXPECT_EQ(VELTORModuleDumps::DumpFile("{\"a\":1}", "In.json", first.c_str()), first + "In.json");
  EXPECT_EQ(ReadFile(first + "In.json"), "{\"a\":1}");
  EXPECT_EQ(VELTORModuleDumps::DumpFile("second", "Two.txt", nullptr), first + "Two.txt");
  // The folder given here is ignored, because the one of the first call is already kept.
  EXPECT_EQ(VELTORModuleDumps::DumpFile("third", "Three.txt", "elsewhere/"), first + "Three.txt");
  EXPECT_EQ(ReadFile(first + "Three.txt"), "third");
  EXPECT_EQ(capture.GetText(), "[DumpFile] " + first + "In.json\n[DumpFile] " + first + "Two.txt\n[DumpFile] " +
                                   first + "Three.txt\n");

  capture.Clear();
  // The missing parent "no/such" makes the write fail. The path is still returned, and the
  // announcement line is still printed after the error is reported.
  const std::string missing = first + "no/such/folder.txt";
  EXPECT_EQ(VELTORModuleDumps::DumpFile("lost", "no/such/folder.txt"), missing);
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("[E] Cannot write the dump file " + missing + " ( Error happened in function "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[DumpFile] " + missing + "\n"), std::string::npos) << text;
}

TEST(ModuleDumps, PolylineIsWrittenPointPerLineInTheClassicLocale) {
  ScratchFolder scratch;
  ScopedEnvironment environment;
  environment.Set("WIX_PVN_OUT", scratch.Path().string());
  // Cleared so that the folder is WIX_PVN_OUT followed by "/", without a log name part.
  environment.Set("PVN_LOG_NAME", std::nullopt);
  // In force during the write, so a writer that used the global locale would produce "0,5" in the
  // second line.
  ScopedGlobalLocale commaLocale;
  VELRPLOutputCapture capture;
  const std::string path = VELTORModuleDumps::DUMPTORPOLYLINE(
      {{1, 2, 3}, {0.5, 0, -1}, {1234567.0, 1.0 / 3.0, -2.5e-7}}, "Curve.txt");
  EXPECT_EQ(path, scratch.Text() + "Curve.txt");
  // Numbers carry six significant digits, the stream default: 1234567 becomes 1.23457e+06 and one
  // third becomes 0.333333. A dump therefore does not give back the exact coordinates.
  EXPECT_EQ(ReadFile(path), "1 2 3\n0.5 0 -1\n1.23457e+06 0.333333 -2.5e-07\n");
  EXPECT_EQ(capture.GetText(), "[DUMPTORPOLYLINE] " + path + "\n");
}

TEST(ModuleDumps, MatchBorderFilesCarryTheDumpCounter) {
  ScratchFolder scratch;
  ScopedEnvironment environment;
  environment.Set("WIX_PVN_OUT", std::nullopt);
  // Without an output folder the path is just the file name, relative to the current directory.
  // Moving into the scratch folder keeps the file out of the working directory; being declared
  // later, this object moves back before the folder is removed.
  ScopedCurrentDirectory here(scratch.Path());
  VELRPLOutputCapture capture;
  const std::string path =
      DumpWithMatchBorderCounter(3, [] { return VELTORModuleDumps::MatchBorder::DumpFile("text", "A.json"); });
  // The counter goes directly in front of the file name, without a separator: 3 and "A.json" give
  // "3A.json".
  EXPECT_EQ(path, "3A.json");
  EXPECT_EQ(ReadFile(scratch.Path() / "3A.json"), "text");
  EXPECT_EQ(capture.GetText(), "[DumpFile] 3A.json\n");
}

// The body writer of the lattice family and its mesh form share the folder of the first call.
TEST(ModuleDumps, BodyAndMeshDumpsWriteStreamFiles) {
  ScratchFolder scratch;
  ScopedEnvironment environment;
  environment.Set("WIX_PVN_OUT", std::nullopt);
  const std::string folder = scratch.Text();
  auto mesh = vel::fixtures::MeshTetrahedron();
  // Taken before the dump. The mesh form wraps the mesh in a body, and an equal count afterwards
  // shows that the body no longer holds it.
  const unsigned long meshCount = mesh->GetRefCount();
  auto body = VELPolyBody::NewNative(false);
  body->MakeFace(*vel::fixtures::MeshSquare());
  VELRPLOutputCapture capture;

  const std::string meshPath = VELTORModuleDumps::DUMPPOLYBODY(*mesh, "Mesh.poly", folder.c_str());
  // No folder is given, yet the file lands beside the mesh: both forms keep one common folder, set
  // by the call above.
  const std::string bodyPath = VELTORModuleDumps::DUMPPOLYBODY(*body, "Body.poly");
  EXPECT_EQ(meshPath, folder + "Mesh.poly");
  EXPECT_EQ(bodyPath, folder + "Body.poly");
  EXPECT_EQ(mesh->GetRefCount(), meshCount) << "the wrapping body is released";
  EXPECT_EQ(capture.GetText(), "[DUMPPOLYBODY] " + meshPath + "\n[DUMPPOLYBODY] " + bodyPath + "\n");
  const auto readMesh = ReadBody(meshPath);
  const auto readBody = ReadBody(bodyPath);
  // Stops here if a read failed, since the checks below go through both pointers.
  ASSERT_TRUE(readMesh.Get() && readBody.Get());
  // The mesh comes back as a body with a single face, which carries all of its triangles.
  ASSERT_EQ(readMesh->GetNbFaces(), 1);
  EXPECT_EQ(readMesh->GetFace(0)->GetSurface()->GetNbTriangles(), mesh->GetNbTriangles());
  ASSERT_EQ(readBody->GetNbFaces(), 1);
  // The square fixture consists of two triangles.
  EXPECT_EQ(readBody->GetFace(0)->GetSurface()->GetNbTriangles(), 2);
}

TEST(ModuleDumps, MatchBorderBodyDumpCarriesTheDumpCounter) {
  ScratchFolder scratch;
  ScopedEnvironment environment;
  environment.Set("WIX_PVN_OUT", std::nullopt);
  ScopedCurrentDirectory here(scratch.Path());
  auto body = VELPolyBody::NewNative(false);
  body->MakeFace(*vel::fixtures::MeshSquare());
  VELRPLOutputCapture capture;
  // The body writer uses the same counter as the text writer of this family, so the value 3 set
  // here shows up as the prefix again.
  const std::string path =
      DumpWithMatchBorderCounter(3, [&] { return VELTORModuleDumps::MatchBorder::DUMPPOLY(*body, "A.poly"); });
  EXPECT_EQ(path, "3A.poly");
  const auto read = ReadBody((scratch.Path() / "3A.poly").string());
  ASSERT_TRUE(read.Get());
  EXPECT_EQ(read->GetNbFaces(), 1);
  EXPECT_EQ(capture.GetText(), "[DUMPPOLY] 3A.poly\n");
}

// Run by tests.cmake in processes of their own, so that each writer's first call sees the
// folder variables the process started with: WIX_PVN_OUT with or without PVN_LOG_NAME.
TEST(ModuleDumpsFromEnvironment, EveryWriterUsesTheFolderOfItsFirstCall) {
  // In an ordinary run without the variable the test is skipped, so it does not fix any writer's
  // folder for the tests that share the process.
  const char* out = std::getenv("WIX_PVN_OUT");
  if (!out) GTEST_SKIP() << "needs WIX_PVN_OUT";
  const char* logName = std::getenv("PVN_LOG_NAME");
  // With an output folder "/out" and a log name "run" this is "/out/run/"; without the log name it
  // is "/out/". The value is copied into a string, so the later environment changes cannot affect
  // it.
  const std::string folder = std::string(out) + "/" + (logName ? std::string(logName) + "/" : "");
  // Deletes whatever the folder holds, so that files of an earlier run cannot satisfy the checks.
  // WIX_PVN_OUT must therefore name a folder that may be lost.
  std::filesystem::remove_all(out);
  if (!logName) std::filesystem::create_directories(out);  // without a log name nothing is created

  auto body = VELPolyBody::NewNative(false);
  body->MakeFace(*vel::fixtures::MeshSquare());
  VELRPLOutputCapture capture;
  std::vector<std::string> paths;
  paths.push_back(VELTORModuleDumps::DumpFile("text", "File.txt"));
  paths.push_back(VELTORModuleDumps::DUMPTORPOLYLINE({{1, 2, 3}}, "Line.txt"));
  paths.push_back(VELTORModuleDumps::DUMPPOLYBODY(*body, "Body.poly"));
  {
    // Held across both match-border writes, so no other dump that respects the lock can move the
    // counter between them.
    std::lock_guard<std::mutex> lock(VELTORProcessStatics::GetMatchBorderDumpMutex());
    paths.push_back(VELTORModuleDumps::MatchBorder::DumpFile("match", "Match.json"));
    paths.push_back(VELTORModuleDumps::MatchBorder::DUMPPOLY(*body, "Match.poly"));
  }
  const std::string counter = std::to_string(VELTORProcessStatics::GetMatchBorderDumpCounter());
  // Both match-border files are expected with the same counter value, so neither of these writers
  // may advance it.
  const std::vector<std::string> expected = {folder + "File.txt", folder + "Line.txt", folder + "Body.poly",
                                             folder + counter + "Match.json", folder + counter + "Match.poly"};
  EXPECT_EQ(paths, expected);
  // A returned path alone proves little, as a failed write returns one too; the file itself has to
  // exist.
  for (const std::string& path : paths) EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  EXPECT_EQ(capture.GetText().find("[E]"), std::string::npos) << capture.GetText();

  // The folders stay those of the first calls when the environment changes afterwards.
  ScratchFolder elsewhere;
  // Changed after the first calls, so a writer that read the environment again would now write
  // into the other folder.
  ScopedEnvironment environment;
  environment.Set("WIX_PVN_OUT", elsewhere.Path().string());
  environment.Set("PVN_LOG_NAME", std::nullopt);
  EXPECT_EQ(VELTORModuleDumps::DumpFile("again", "Again.txt"), folder + "Again.txt");
  // Even an explicit folder no longer counts once the writer has kept one.
  EXPECT_EQ(VELTORModuleDumps::DUMPPOLYBODY(*body, "Again.poly", elsewhere.Text().c_str()), folder + "Again.poly");
  // Catches a file written to the new folder in spite of a correct returned path.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
}
