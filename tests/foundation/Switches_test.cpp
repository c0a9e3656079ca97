// The load-time switches. Each test compares what the library kept with the environment the
// process started with; tests.cmake runs this file again in processes where each variable is set.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VELTORLoadSwitches.h"
#include "VELTORProcessStatics.h"
#include "VELTORSwitchReport.h"
#include "polygon2d/VELPolyBuildSimplePolygonOper2D.h"

namespace {

namespace sw = VELTORLoadSwitches;

// The three flag kinds look only at whether a variable exists, so TORDumpDebug=0 counts as set.
// eInvertedFlag is true while its variable is absent. eText keeps unset apart from empty, and
// eString turns both into an empty string.
enum class Kind { eFlag, eInvertedFlag, eEitherFlag, eText, eString };

// One switch: its variables (two for a pair read as one flag), its kind and its accessor.
struct SwitchRow {
  std::vector<const char*> m_Variables;
  Kind m_Kind;
  // Filled for the three flag kinds, while m_Text is filled for eText and eString. The other one
  // stays empty, and calling an empty std::function throws, so test it first when the kind is not
  // known.
  std::function<bool()> m_Flag;
  std::function<std::optional<std::string>()> m_Text;
};

// The null check is required, as a std::string can't be built from a null pointer. A variable set
// to nothing gives an empty string, not nullopt.
std::optional<std::string> TextOf(const char* iValue) {
  return iValue ? std::optional<std::string>(iValue) : std::nullopt;
}

// Every switch, in reading order.
const std::vector<SwitchRow>& Switches() {
  // The order is part of the test: the report must list its lines in the same sequence. The rows
  // store accessors and not answers, so each use asks the library again.
  static const std::vector<SwitchRow> rows = {
      {{"TORComputeZoneQIN"}, Kind::eFlag, sw::IsComputeZoneQINSet, {}},
      {{"TORDumpDebug"}, Kind::eFlag, sw::IsDumpDebugSet, {}},
      {{"TORSaveSupportZone", "TORSupportZoneMeshData"}, Kind::eEitherFlag, sw::IsSaveSupportZoneSet, {}},
      {{"TORSaveSupportZoneResultOBJ", "TORSaveSupportZoneResultOFF"}, Kind::eEitherFlag,
       sw::IsSaveSupportZoneResultSet, {}},
      {{"TORDisableTwoWayDoubleFloat"}, Kind::eInvertedFlag, sw::IsTwoWayDoubleFloatOn, {}},
      {{"TORDumpOverlaySupportZone"}, Kind::eFlag, sw::IsDumpOverlaySupportZoneSet, {}},
      {{"QONOSplitTopOverlap"}, Kind::eInvertedFlag, sw::IsSplitTopOverlapOn, {}},
      {{"VELTORLatticeSupportSaveInput"}, Kind::eText, {}, [] { return TextOf(sw::GetLatticeSupportSaveInput()); }},
      {{"VELTORLatticeSupportDoDump"}, Kind::eText, {}, [] { return TextOf(sw::GetLatticeSupportDoDump()); }},
      {{"VELTORLatticeSupportAccuracy"}, Kind::eText, {}, [] { return TextOf(sw::GetLatticeSupportAccuracy()); }},
      {{"VELTORLatticeSupportAllComponent"}, Kind::eText, {},
       [] { return TextOf(sw::GetLatticeSupportAllComponent()); }},
      {{"VELTORMatchBorderIn2DOperSaveInput"}, Kind::eText, {},
       [] { return TextOf(sw::GetMatchBorderIn2DOperSaveInput()); }},
      {{"VELTORVolumeSupportSaveInput"}, Kind::eText, {}, [] { return TextOf(sw::GetVolumeSupportSaveInput()); }},
      {{"VELTORVolumeSupportSaveOutput"}, Kind::eText, {}, [] { return TextOf(sw::GetVolumeSupportSaveOutput()); }},
      {{"BRENSaveSupport"}, Kind::eFlag, sw::IsSaveSupportSet, {}},
      {{"TORDumpFacesSupport"}, Kind::eFlag, sw::IsDumpFacesSupportSet, {}},
      {{"VELTORWireUseBentleyOttmann"}, Kind::eString, {},
       [] { return std::optional<std::string>(sw::GetWireUseBentleyOttmann()); }},
      {{"VELTORZoneTangencyCleanerSaveInput"}, Kind::eText, {},
       [] { return TextOf(sw::GetZoneTangencyCleanerSaveInput()); }},
      {{"VELTORZoneTangencyCleanerDoDump"}, Kind::eText, {}, [] { return TextOf(sw::GetZoneTangencyCleanerDoDump()); }},
  };
  return rows;
}

bool IsSetNow(const char* iVariable) { return std::getenv(iVariable) != nullptr; }

// What a row must answer for the current environment.
void ExpectRowMatchesEnvironment(const SwitchRow& iRow) {
  const char* first = iRow.m_Variables[0];
  switch (iRow.m_Kind) {
    case Kind::eFlag: EXPECT_EQ(iRow.m_Flag(), IsSetNow(first)) << first; break;
    case Kind::eInvertedFlag: EXPECT_EQ(iRow.m_Flag(), !IsSetNow(first)) << first; break;
    case Kind::eEitherFlag:
      EXPECT_EQ(iRow.m_Flag(), IsSetNow(first) || IsSetNow(iRow.m_Variables[1])) << first;
      break;
    case Kind::eText: EXPECT_EQ(iRow.m_Text(), TextOf(std::getenv(first))) << first; break;
    case Kind::eString:
      // An unset variable and one set to nothing give the same answer here, so this accessor can't
      // tell them apart.
      EXPECT_EQ(iRow.m_Text(), std::optional<std::string>(IsSetNow(first) ? std::getenv(first) : "")) << first;
      break;
  }
}

// Flags and texts as answered now, for comparison after the environment changed.
struct Snapshot {
  std::vector<bool> m_Flags;
  std::vector<std::optional<std::string>> m_Texts;
  bool operator==(const Snapshot&) const = default;
};

// Each row adds one entry to both lists, with a placeholder for the accessor it lacks, so an index
// means the same switch in both lists and in Switches().
Snapshot TakeSnapshot() {
  Snapshot snapshot;
  for (const SwitchRow& row : Switches()) {
    snapshot.m_Flags.push_back(row.m_Flag ? row.m_Flag() : false);
    snapshot.m_Texts.push_back(row.m_Text ? row.m_Text() : std::nullopt);
  }
  return snapshot;
}

// Restores the environment a test changed.
class EnvironmentRestorer {
public:
  EnvironmentRestorer() {
    for (const SwitchRow& row : Switches())
      for (const char* variable : row.m_Variables) {
        // The value is copied into a string at once, because a later setenv or unsetenv may
        // invalidate the pointer that getenv returned.
        const char* value = std::getenv(variable);
        m_Saved.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
      }
  }
  ~EnvironmentRestorer() {
    for (const auto& [variable, value] : m_Saved) {
      // The last argument allows overwriting. A variable that was absent must be removed and not
      // set to an empty text, since the flags react to mere presence.
      if (value) setenv(variable, value->c_str(), 1);
      else unsetenv(variable);
    }
  }

private:
  std::vector<std::pair<const char*, std::optional<std::string>>> m_Saved;
};

}  // namespace

TEST(LoadSwitches, EverySwitchMatchesTheEnvironmentAtLoad) {
  for (const SwitchRow& row : Switches()) ExpectRowMatchesEnvironment(row);
}

// The kept values are owned copies: overwriting or clearing a variable after load changes nothing,
// and a text switch still reads its old value (the C library may have freed the old buffer).
TEST(LoadSwitches, LaterChangesOfTheEnvironmentHaveNoEffect) {
  // Taken before the restorer's scope opens, so it shows the answers under the untouched
  // environment.
  const Snapshot before = TakeSnapshot();
  {
    EnvironmentRestorer restorer;
    for (const SwitchRow& row : Switches())
      for (const char* variable : row.m_Variables) {
        // Flips the presence of each variable: those set end up unset, the others get a value. The
        // long text written first makes a library that kept getenv's pointer read changed or freed
        // memory.
        if (IsSetNow(variable)) {
          setenv(variable, std::string(200, 'x').c_str(), 1);
          unsetenv(variable);
        } else {
          setenv(variable, "changed after load", 1);
        }
      }
    // Compared while the environment is still changed. The second comparison, after the scope,
    // runs once the restorer has put it back.
    EXPECT_TRUE(TakeSnapshot() == before);
  }
  EXPECT_TRUE(TakeSnapshot() == before);
}

// Builds the expected line for each switch and walks through the report with a cursor. An unset
// TORDumpDebug, for example, must give "TORDumpDebug : not set" and a line break.
TEST(LoadSwitches, ReportListsEverySwitchInReadingOrder) {
  const std::string report = VELTORDescribeLoadSwitches();
  std::size_t position = 0;
  for (const SwitchRow& row : Switches()) {
    std::string name = row.m_Variables[0];
    if (row.m_Variables.size() == 2) name += std::string(" or ") + row.m_Variables[1];
    std::string expected = name + " : ";
    const char* value = std::getenv(row.m_Variables[0]);
    bool set = value != nullptr;
    // Either variable of a pair is enough. The value pointer may then be null, which does no harm
    // because pairs are flags and their value is not printed.
    if (row.m_Variables.size() == 2) set = set || IsSetNow(row.m_Variables[1]);
    if (row.m_Kind == Kind::eString) set = set && *value != '\0';  // kept as a string, empty when unset
    // Only the text kinds print their value in quotes. An eText variable set to nothing gives two
    // quotes, while an eString one counts as not set.
    if ((row.m_Kind == Kind::eText || row.m_Kind == Kind::eString) && set)
      expected.append("\"").append(value).append("\"\n");
    else
      expected += set ? "set\n" : "not set\n";
    const std::size_t found = report.find(expected, position);
    // Finding the line later in the report is a failure too, since it would mean an extra or
    // misplaced line before it. The size check after the loop rules out trailing text.
    ASSERT_EQ(found, position) << "expected line: " << expected << "in:\n" << report;
    position = found + expected.size();
  }
  EXPECT_EQ(position, report.size());
}

// The values just outside 0 to 3 and a very large one must give "Unknown", which guards against a
// table lookup without a range check.
TEST(ProcessStatics, BooleanOperationNames) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "None"}, {1, "Union"}, {2, "Intersection"}, {3, "Subtraction"}, {-1, "Unknown"}, {4, "Unknown"},
      {1 << 30, "Unknown"}};
  for (const auto& [operation, name] : cases)
    EXPECT_EQ(VELTORProcessStatics::GetBooleanOperationName(operation), name) << operation;
}

// The shared operator answers inside 1, border 0, outside -1, in mode eDouble.
TEST(ProcessStatics, SharedPointInPolygonOperator) {
  const VELPolyPointInPolygonOper2D& oper = VELTORProcessStatics::GetSupportZonePointInPolygonOper();
  EXPECT_EQ(VELTORProcessStatics::GetSupportZoneExactArithmetic().GetMode(), VELPolyExactArithmetic::eDouble);
  EXPECT_EQ(oper.GetArithmetic().GetMode(), VELPolyExactArithmetic::eDouble);
  VELPolyPolygon2D square;
  // The builder fills the polygon it was given by pointer, so Run must succeed before the square
  // is queried.
  VELPolyBuildSimplePolygonOper2D builder(&square);
  ASSERT_EQ(builder.Run({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), S_OK);
  // Doubles near 2 lie closer together than 1e-15, so 2 + 1e-15 and 2 - 1e-15 are distinct from 2.
  // The expected -1 and 1 show that the operator applies no tolerance of that size around the
  // edge.
  const std::vector<std::pair<VELMathPoint2D, int>> cases = {
      {{1, 1}, 1}, {{0, 1}, 0}, {{2, 2}, 0}, {{3, 1}, -1}, {{1, 2 + 1e-15}, -1}, {{1, 2 - 1e-15}, 1}};
  for (const auto& [point, expected] : cases)
    EXPECT_EQ(oper.IsInsidePolygon(point, square), expected) << point.x << " " << point.y;
}

TEST(ProcessStatics, CountersHandOutConsecutiveNumbers) {
  for (auto* counter : {&VELTORProcessStatics::GetWireSupportCounter(),
                        &VELTORProcessStatics::GetWireSupportDumpCounter()}) {
    // fetch_add returns the value before the increment, so two calls in a row must differ by one.
    // The start is read and not assumed, because earlier code in the process may have taken
    // numbers.
    const std::int32_t first = counter->fetch_add(1);
    EXPECT_EQ(counter->fetch_add(1), first + 1);
    EXPECT_GE(first, 0);
  }
}

// Loads the shared library in a child process started in an empty folder: loading and unloading
// must write nothing on standard output or error and create no file, whatever the switches say.
TEST(LibraryLoad, PrintsNothingAndCreatesNoFile) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the X characters in place, so it needs a writable string, and the folder's
  // real name is known only after the call.
  std::string pattern = (fs::temp_directory_path() / "veltor-load-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  int pipeEnds[2];
  // The pipe must exist before the fork, so that parent and child share its two ends.
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit code alone and leaves with _exit, which skips the exit
  // handlers inherited from the test process.
  if (child == 0) {
    // Moving into the empty folder makes any file created under a relative path show up in the
    // check at the end.
    if (chdir(folder.c_str()) != 0) _exit(2);
    dup2(pipeEnds[1], STDOUT_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[0]);
    // RTLD_NOW resolves the functions at load time, so a missing one ends here with code 3 and not
    // later in a call.
    void* library = dlopen(VELTOR_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) _exit(3);
    auto marker = reinterpret_cast<int (*)()>(dlsym(library, "VELTORModuleMarker"));
    if (!marker || marker() != 1) _exit(4);
    // Unloading happens while both streams still lead to the pipe, so output from the library's
    // cleanup is captured as well.
    dlclose(library);
    std::fflush(nullptr);  // _exit does not flush what the library may have buffered
    _exit(0);
  }
  // The parent has to close its own write end, otherwise read would never report the end of the
  // data and the loop below would hang.
  close(pipeEnds[1]);
  std::string output;
  char buffer[256];
  // Drains the pipe before waiting for the child. In the opposite order, a child that filled the
  // pipe would block on writing while the parent waited for its exit.
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: chdir, 3: dlopen, 4: marker";
  EXPECT_EQ(output, "");
  // Must come before remove_all, which deletes the evidence.
  EXPECT_TRUE(fs::is_empty(folder));
  fs::remove_all(folder);
}
