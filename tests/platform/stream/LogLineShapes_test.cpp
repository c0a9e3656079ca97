/*
 * Pins the exact text of each log line shape, from the head in brackets to the closing newline.
 * Every test writes through a log macro or a timing function, then compares what the fixture's
 * capture collected with a literal or with a line built by a helper that adds function, file and
 * line number. The last tests change process-wide state, the global locale and the text colour,
 * and expect the captured text to be unaffected. Any change of a space or separator in the log
 * format therefore shows up here.
 */
#include <gtest/gtest.h>

#include <locale>
#include <string>

#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

// Expands to the same path as a log macro used in this file, so the expected source matches
// wherever the tests are built.
const std::string kFile = __FILE__;

// Gives the log macros a known class and method to report. Each method returns the line number of
// its macro for the expected text.
struct Reporter {
  int Warn(double iValue) {
    // The macro has to stay on the line directly above the return, because the returned number is
    // that line minus one. The same holds in the methods below.
    VEL_LOG_WARNING("margin " << iValue << " too big");
    return __LINE__ - 1;
  }
  int FailedCall() {
    VEL_LOG_FAILUREOF("Oper.Run(iMesh, true)");
    return __LINE__ - 1;
  }
  int NullPointer() {
    VEL_LOG_NULLPOINTER("m_PerforatedFace");
    return __LINE__ - 1;
  }
};

// The head must already contain the opening bracket and the words before the function name; the
// closing bracket and the newline are added here.
std::string Located(const std::string& iHead, const std::string& iFunction, int iLine) {
  return iHead + iFunction + " / Source : " + kFile + " / Line : " + std::to_string(iLine) + ")\n";
}

// A process locale that writes numbers with a decimal comma and digit groups: log lines must
// not follow it.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character with value 3 asks for groups of three digits, so this locale would write 12345.5
  // as 12.345,5.
  std::string do_grouping() const override { return "\3"; }
};

class LogLineShapes : public ::testing::Test {
protected:
  // Built anew for each test, so a test starts with no text from the one before.
  VELRPLOutputCapture m_Capture;
};

}  // namespace

TEST_F(LogLineShapes, Warning) {
  const int line = Reporter().Warn(2.5);
  EXPECT_EQ(m_Capture.GetText(), Located("[w] margin 2.5 too big ( Warning In function ", "{anonymous}::Reporter::Warn", line));
}

TEST_F(LogLineShapes, Information) {
  VEL_LOG_INFO("Triangulation FinalPolygons have " << 12 << " vertices");
  EXPECT_EQ(m_Capture.GetText(), "[i] Triangulation FinalPolygons have 12 vertices\n");
}

TEST_F(LogLineShapes, FailedCall) {
  const int line = Reporter().FailedCall();
  EXPECT_EQ(m_Capture.GetText(),
            Located("[E] [FAILUREOF:Oper.Run(iMesh, true)] ( Error happened in function ", "{anonymous}::Reporter::FailedCall", line));
}

TEST_F(LogLineShapes, NullPointer) {
  const int line = Reporter().NullPointer();
  EXPECT_EQ(m_Capture.GetText(), Located("[E] Error Null Pointer : (m_PerforatedFace) ( Error happened in function ",
                                         "{anonymous}::Reporter::NullPointer", line));
}

TEST_F(LogLineShapes, VerbatimLocation) {
  // These forms take function, source name and line number from the caller and print them
  // unchanged, so neither this file nor its line numbers appear in the expected text.
  VEL_LOG_ERROR_AT("VELTORWireSupportImpl::CreatePerforatedPolygon::<lambda_1>::operator ()", "VELTORWireSupportImpl", 2752,
                   "[FAILUREOF:m_PerforatedFace->AddVertex(currentVertex)]");
  VEL_LOG_WARNING_AT("VELTORComputeSupportZoneImplQIN::Run", "VELTORComputeSupportZoneImplQIN", 17, "no tolerance");
  EXPECT_EQ(m_Capture.GetText(),
            "[E] [FAILUREOF:m_PerforatedFace->AddVertex(currentVertex)] ( Error happened in function "
            "VELTORWireSupportImpl::CreatePerforatedPolygon::<lambda_1>::operator () / Source : VELTORWireSupportImpl / "
            "Line : 2752)\n"
            "[w] no tolerance ( Warning In function VELTORComputeSupportZoneImplQIN::Run / Source : "
            "VELTORComputeSupportZoneImplQIN / Line : 17)\n");
}

TEST_F(LogLineShapes, TimingLines) {
  struct Case {
    const char* name;
    void (*write)();
    const char* expected;
  };
  // The separators differ on purpose of the comparison: two shapes put a space after the bar and
  // two do not. Six significant digits turn 1234.56789 into 1234.57, and let the float 0.1f print
  // as 0.1.
  const Case cases[] = {
      {"LOGTIME", [] { vel::log::WriteTime("DoPerforate", 0.25, "auto SupportPerforate = PerfoOper.Run(*CurrentSupport, Tools);"); },
       "[LOGTIME:DoPerforate] 0.25 s | auto SupportPerforate = PerfoOper.Run(*CurrentSupport, Tools);\n"},
      {"Perfo took", [] { vel::log::WritePerfoTime("Perforate", 1.5, "Perforate(_VELTol, m, Tools, resu)"); },
       "[Perfo:Perforate] took 1.5 s |Perforate(_VELTol, m, Tools, resu)\n"},
      {"Perfo step", [] { vel::log::WritePerfoStepTime("CutTop", 0.125, "oTopCut = Cutter2D.Run(iMeshTop, cuttingFace, true);"); },
       "[Perfo:CutTop] 0.125 s |oTopCut = Cutter2D.Run(iMeshTop, cuttingFace, true);\n"},
      {"VELTOR_LOGTIME", [] { vel::log::WriteVeltorTime("DoWrap", 0.1f, "oCleaned = DoWrap( *Body, _WrappingVoxelSize);"); },
       "[VELTOR_LOGTIME:DoWrap] take 0.1 s | oCleaned = DoWrap( *Body, _WrappingVoxelSize);\n"},
      {"six digits", [] { vel::log::WriteTime("Step", 1234.56789, "x"); }, "[LOGTIME:Step] 1234.57 s | x\n"},
  };
  for (const Case& c : cases) {
    // Without this, the text of the earlier cases would precede the line under comparison.
    m_Capture.Clear();
    c.write();
    EXPECT_EQ(m_Capture.GetText(), c.expected) << c.name;
  }
}

// Every line shape formats numbers in the classic locale, whatever the global locale says.
TEST_F(LogLineShapes, NumbersIgnoreTheProcessLocale) {
  // The locale takes ownership of the new facet and deletes it with its last copy, so there is no
  // delete here.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  VEL_LOG_INFO("area " << 12345.5);
  vel::log::WriteTime("Step", 1234.5, "s");
  vel::log::WritePerfoTime("Tag", 2.5, "s");
  vel::log::WriteVeltorTime("Tag", 2.5f, "s");
  // Restored before the comparison, so neither the check nor later tests run under the comma
  // locale.
  std::locale::global(previous);
  EXPECT_EQ(m_Capture.GetText(),
            "[i] area 12345.5\n[LOGTIME:Step] 1234.5 s | s\n[Perfo:Tag] took 2.5 s |s\n[VELTOR_LOGTIME:Tag] take 2.5 s | s\n");
}

// The capture turns colours off: no escape sequence reaches a captured line.
TEST_F(LogLineShapes, NoColourEscapesWhenCaptured) {
  VELRPLOutputColor::SetTextColor(12);
  VEL_LOG_ERROR("e");
  VELRPLOutputColor::SetTextColor(7);
  // Terminal colour sequences begin with the escape character, so its absence rules them all out.
  EXPECT_EQ(m_Capture.GetText().find('\033'), std::string::npos);
  EXPECT_FALSE(VELRPLOutput::GetOut().IsColourEnabled());
}
