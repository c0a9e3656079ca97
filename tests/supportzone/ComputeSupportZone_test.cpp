// The support-zone computation's interface: factories with their notices and dump numbering,
// defaults, setters and getters, ownership of inputs, callbacks and results, and the two orders
// of zone ids and projection hits. tests.cmake runs parts of this file again with
// TORComputeZoneQIN and KIB_DISABLE_PPL set.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "VELTORComputeSupportZone.h"
#include "VELTORComputeSupportZoneCounters.h"
#include "VELTORComputeSupportZoneImplQIN.h"
#include "VELTORLoadSwitches.h"
#include "fixtures/MeshFixtures.h"
#include "math/VELTolerance.h"
#include "stream/VELKIBPerfo.h"
#include "stream/VELProgressCallback.h"
#include "stream/VELRPLOutputCapture.h"

namespace {

using ZoneId = VELTORSupportZone::ZoneId;
using Impl = VELTORComputeSupportZoneImplQIN;

// The blank before the newline belongs to the text, because the factory test compares everything
// captured with this string, not just a part of it.
constexpr const char* kUsingQINNotice = "Using VELTORComputeSupportZoneImplQIN \n";
// Adjacent literals join into one string, so this is a single line of output. It is expected from
// the plain factory when TORComputeZoneQIN is not set, and its spelling must match what is printed
// letter for letter.
constexpr const char* kReplacedNotice =
    "VELTORComputeSupportZoneImpl is not supported anymore, we automaticaly use VELTORComputeSupportZoneImplQIN "
    "instead\n";

// The counter is shared by the whole process and earlier tests may have advanced it. Tests
// therefore compare a reading taken before a call with one taken after it, and expect absolute
// values only in a process of their own.
std::int32_t DumpNumber() { return VELTORComputeSupportZoneCounters::GetDumpCounter().load(); }

// Runs a factory, collecting what it prints on standard output.
struct FactoryCall {
  // Owns the computation, which is destroyed with the FactoryCall unless the pointer is moved out
  // first.
  std::unique_ptr<VELTORComputeSupportZone> m_Object;
  std::string m_Stdout;
};

// Only the factory call itself runs under the capture. GoogleTest allows one stdout capture at a
// time, so a caller must not have its own capture open when it comes here, directly or through
// NewComputation.
FactoryCall Call(VELTORComputeSupportZone* (*iFactory)()) {
  FactoryCall call;
  testing::internal::CaptureStdout();
  call.m_Object.reset(iFactory());
  call.m_Stdout = testing::internal::GetCapturedStdout();
  return call;
}

// A new computation built by the QIN factory, its notice swallowed.
std::unique_ptr<VELTORComputeSupportZone> NewComputation() { return std::move(Call(VELTORCreateComputeSupportZoneQIN).m_Object); }

// The cast is to a reference, so an object of another implementation throws std::bad_cast and
// fails the test instead of giving a null to be used later.
Impl& AsImpl(VELTORComputeSupportZone& iObject) { return dynamic_cast<Impl&>(iObject); }

// Counts the tests selected to run, not those already done. With a filter that leaves one test, no
// other test can have moved the process-wide counters, so absolute values such as -1 and 0 can be
// expected.
bool IsFreshProcess() { return testing::UnitTest::GetInstance()->test_to_run_count() == 1; }

// A callback that counts its calls; its reference count is what the tests look at.
class CountingCallback : public VELProgressCallback {
public:
  // Answers true and touches no state. The ownership test reads only the reference count that
  // comes with the base class.
  bool OnProgress(double) override { return true; }
};

// Each call builds a new ZoneId, so two zones on the same mesh are still told apart by their
// unique ids.
VELTORSupportZone ZoneOn(VELIPolyMesh* iMesh, ZoneId::TopBottom iType) {
  return VELTORSupportZone(iMesh, ZoneId(iType, 0));
}

}  // namespace

// --- Factories -------------------------------------------------------------------------------

TEST(ComputeSupportZoneFactories, NoticesAndDumpNumbering) {
  // Read once, because it decides both the notice and the step expected of the plain factory. If
  // the dump number is 4, the QIN factory takes it to 5; the plain factory then leaves it at 5
  // with the switch set and takes it to 6 without.
  const bool qinSwitch = VELTORLoadSwitches::IsComputeZoneQINSet();
  struct Row {
    const char* m_Label;
    VELTORComputeSupportZone* (*m_Factory)();
    std::string m_Notice;
    // How far one call of the factory moves the dump number: 0 means that it must stay where it
    // was.
    int m_DumpStep;
  };
  const std::vector<Row> rows = {
      {"QIN factory", VELTORCreateComputeSupportZoneQIN, kUsingQINNotice, 1},
      {"plain factory", VELTORCreateComputeSupportZone, qinSwitch ? kUsingQINNotice : kReplacedNotice,
       qinSwitch ? 0 : 1},
  };
  for (const Row& row : rows) {
    // Read again for each row, since the row before may have advanced the number.
    const std::int32_t before = DumpNumber();
    FactoryCall call = Call(row.m_Factory);
    ASSERT_NE(call.m_Object, nullptr) << row.m_Label;
    EXPECT_NE(dynamic_cast<Impl*>(call.m_Object.get()), nullptr) << row.m_Label;
    EXPECT_EQ(call.m_Stdout, row.m_Notice) << row.m_Label;
    EXPECT_EQ(DumpNumber(), before + row.m_DumpStep) << row.m_Label;
  }
}

// The dumps of the first computation of a process carry 0: the number starts at -1.
TEST(ComputeSupportZoneFactories, FirstFactoryCallOfAProcessNumbersItsDumpsZero) {
  // In a shared process other tests have already called factories, so the starting value of -1 can
  // no longer be seen.
  if (!IsFreshProcess()) GTEST_SKIP() << "needs a process of its own (CTest runs each test alone)";
  EXPECT_EQ(DumpNumber(), -1);
  // The plain factory is called here only when the switch is set. Without the switch it would
  // advance the number itself, and the QIN call below would then end at 1 instead of 0.
  if (VELTORLoadSwitches::IsComputeZoneQINSet()) {
    Call(VELTORCreateComputeSupportZone);
    EXPECT_EQ(DumpNumber(), -1) << "with TORComputeZoneQIN set the plain factory does not advance it";
  }
  // The returned object dies at the end of this statement, yet the next line still expects 0:
  // destroying a computation does not give its dump number back.
  Call(VELTORCreateComputeSupportZoneQIN);
  EXPECT_EQ(DumpNumber(), 0);
}

// The difference of exactly 1 holds only while nothing else constructs a computation between the
// two calls. Instance numbers start at 0 in a new process, whereas the dump number starts at -1
// and reaches 0 with the first counted call.
TEST(ComputeSupportZoneFactories, ObjectsCarryConsecutiveInstanceNumbers) {
  auto first = NewComputation();
  auto second = NewComputation();
  EXPECT_EQ(AsImpl(*second).GetInstanceNumber(), AsImpl(*first).GetInstanceNumber() + 1);
  if (IsFreshProcess()) {
    EXPECT_EQ(AsImpl(*first).GetInstanceNumber(), 0);
  }
}

// --- Defaults, setters and getters ------------------------------------------------------------

TEST(ComputeSupportZoneSettings, Defaults) {
  auto object = NewComputation();
  // Some settings have getters only on the implementation class, so they are read through this
  // reference to the same object.
  const Impl& impl = AsImpl(*object);
  struct Row {
    const char* m_Label;
    double m_Value;
    double m_Expected;
  };
  const std::vector<Row> rows = {
      {"minimum thinness", object->GetMinimumThinnessTolerance(), 0.01},
      {"minimum area", object->GetMinimumAreaTolerance(), 0.1},
      {"tangency", object->GetTangencyTolerance(), 0.1},
      {"cutter offset", object->GetCutterOffset(), 0.0},
      {"z tolerance", impl.GetZTolerance(), 0.005},
      {"support volume tolerance", impl.GetSupportVolumeTolerance(), 0.001},
      {"heal tolerance", impl.GetHealTolerance(), 0.1},
  };
  // Exact comparison is right here: the defaults are expected to be the very same literals, not
  // results of arithmetic.
  for (const Row& row : rows) EXPECT_EQ(row.m_Value, row.m_Expected) << row.m_Label;
  EXPECT_FALSE(object->GetLimitedCheck());
  EXPECT_EQ(object->GetResultOrientationConvention(), 0);
  // Compares pointers, not tolerance values. The default must be the very object that
  // GetIsolatedScaledVELTolerance(3) hands out, which also requires that function to return the
  // same object on each call.
  EXPECT_EQ(object->GetNVTolerance(), GetIsolatedScaledVELTolerance(3));
  EXPECT_EQ(impl.GetSupportVolumeMergeFace(), 0);
  EXPECT_FALSE(impl.GetHealInput());
  EXPECT_FALSE(impl.GetHealOutput());
  EXPECT_EQ(impl.GetProgressCallback(), nullptr);
  EXPECT_EQ(impl.GetSpy(), nullptr);
}

// Every plain setter stores its value as given (no check) and prints nothing; another object
// keeps its defaults.
TEST(ComputeSupportZoneSettings, PlainSettersStoreTheirValueSilently) {
  // Both objects are built before the stdout capture below starts, because NewComputation opens
  // and closes a capture of its own.
  auto object = NewComputation();
  auto other = NewComputation();
  const VELTolerance tolerance(2);
  VELKIBPerfo spyObject;
  VELKIBPerfo* const spy = &spyObject;
  // Collects the messages that go through the RPL output, while the stdout capture takes direct
  // printing. Silence has to be checked on both.
  VELRPLOutputCapture capture;
  testing::internal::CaptureStdout();
  struct Row {
    const char* m_Label;
    std::function<void(VELTORComputeSupportZone&)> m_Set;
    // Evaluated straight after the m_Set of the same row, so a later row may overwrite the value,
    // as cutter offset -1 does with 0.25.
    std::function<bool(const VELTORComputeSupportZone&)> m_HasValue;
  };
  // NaN never compares equal to itself, so its row has to check with std::isnan where the others
  // use ==.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Row> rows = {
      {"tangency -3", [](auto& o) { o.SetTangencyTolerance(-3.0); }, [](auto& o) { return o.GetTangencyTolerance() == -3.0; }},
      {"tangency NaN", [&](auto& o) { o.SetTangencyTolerance(nan); },
       [](auto& o) { return std::isnan(o.GetTangencyTolerance()); }},
      {"cutter offset 0.25", [](auto& o) { o.SetCutterOffset(0.25); }, [](auto& o) { return o.GetCutterOffset() == 0.25; }},
      {"cutter offset -1", [](auto& o) { o.SetCutterOffset(-1.0); }, [](auto& o) { return o.GetCutterOffset() == -1.0; }},
      {"limited check", [](auto& o) { o.SetLimitedCheck(true); }, [](auto& o) { return o.GetLimitedCheck(); }},
      {"model tolerance", [&](auto& o) { o.SetNVTolerance(&tolerance); },
       [&](auto& o) { return o.GetNVTolerance() == &tolerance; }},
      {"null model tolerance", [](auto& o) { o.SetNVTolerance(nullptr); },
       [](auto& o) { return o.GetNVTolerance() == nullptr; }},
      {"orientation convention", [](auto& o) { o.SetResultOrientationConvention(VELTORComputeSupportZone::eKeepBottomMeshes); },
       [](auto& o) { return o.GetResultOrientationConvention() == VELTORComputeSupportZone::eKeepBottomMeshes; }},
      {"support volume check", [](auto& o) { o.SetSupportVolumeCheckConfig(0.02, 1); },
       [](auto& o) {
         const Impl& impl = dynamic_cast<const Impl&>(o);
         return impl.GetSupportVolumeTolerance() == 0.02 && impl.GetSupportVolumeMergeFace() == 1;
       }},
      {"healing options", [&](auto& o) { o.SetHealingOptions(true, false, 0.3, &tolerance); },
       [&](auto& o) {
         // The fourth argument of SetHealingOptions ends up in the same model tolerance that
         // SetNVTolerance sets. An earlier row left that pointer null, so finding &tolerance here
         // proves that this call stored it.
         const Impl& impl = dynamic_cast<const Impl&>(o);
         return impl.GetHealInput() && !impl.GetHealOutput() && impl.GetHealTolerance() == 0.3 &&
                o.GetNVTolerance() == &tolerance;
       }},
      {"spy", [&](auto& o) { o.SetSpy(spy); }, [&](auto& o) { return dynamic_cast<const Impl&>(o).GetSpy() == spy; }},
      {"optional tolerance changes nothing", [](auto& o) { o.SetOptionalTolerance(7.0); },
       [](auto& o) { return o.GetMinimumThinnessTolerance() == 0.01 && o.GetMinimumAreaTolerance() == 0.1; }},
  };
  // The rows share one object and run in table order. The last row expects the default thinness
  // and area, so no row before it may change those two.
  for (const Row& row : rows) {
    row.m_Set(*object);
    EXPECT_TRUE(row.m_HasValue(*object)) << row.m_Label;
  }
  // GoogleTest prints failures on stdout as well, so a row that fails above puts its message into
  // this capture and makes this check fail too.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(capture.GetText(), "");
  // Settings belong to their object.
  EXPECT_EQ(other->GetTangencyTolerance(), 0.1);
  EXPECT_EQ(other->GetCutterOffset(), 0.0);
  EXPECT_FALSE(other->GetLimitedCheck());
  EXPECT_EQ(other->GetNVTolerance(), GetIsolatedScaledVELTolerance(3));
  EXPECT_EQ(other->GetResultOrientationConvention(), VELTORComputeSupportZone::eFlipBottomMeshes);
  EXPECT_FALSE(AsImpl(*other).GetHealInput());
}

// Pointers to members let the same sequence of values run against both tolerances, each on a new
// object. A refused value must leave the current one in place and give one warning; an accepted
// one gives one info line.
TEST(ComputeSupportZoneSettings, MinimumTolerancesRefuseValuesThatAreNotPositive) {
  using Setter = void (VELTORComputeSupportZone::*)(double);
  using Getter = double (VELTORComputeSupportZone::*)() const;
  struct Tolerance {
    const char* m_Name;
    Setter m_Set;
    Getter m_Get;
    double m_Default;
  };
  const std::vector<Tolerance> tolerances = {
      {"SetMinimumThinnessTolerance", &VELTORComputeSupportZone::SetMinimumThinnessTolerance,
       &VELTORComputeSupportZone::GetMinimumThinnessTolerance, 0.01},
      {"SetMinimumAreaTolerance", &VELTORComputeSupportZone::SetMinimumAreaTolerance,
       &VELTORComputeSupportZone::GetMinimumAreaTolerance, 0.1},
  };
  struct Step {
    double m_Value;
    bool m_Accepted;
  };
  // The order matters. For the thinness the expected value stays 0.01 through five refusals,
  // becomes 0.02, stays 0.02 when 0.0 is refused, then becomes 1e-12. The second 0.0 shows that a
  // refusal keeps the last accepted value and does not go back to the initial one. NaN is refused
  // too, which a test for value <= 0 alone would not do, since that comparison is false for NaN.
  const std::vector<Step> steps = {{0.0, false},
                                   {-0.0, false},
                                   {-1.0, false},
                                   {std::numeric_limits<double>::quiet_NaN(), false},
                                   {-std::numeric_limits<double>::infinity(), false},
                                   {0.02, true},
                                   {0.0, false},
                                   {1e-12, true}};
  for (const Tolerance& tolerance : tolerances) {
    auto object = NewComputation();
    // Carried from step to step, as it follows the value the object should hold at that moment.
    double expected = tolerance.m_Default;
    for (const Step& step : steps) {
      // A new capture for each step, so the text read below holds the message of this one call.
      VELRPLOutputCapture capture;
      (object.get()->*tolerance.m_Set)(step.m_Value);
      std::ostringstream value;
      // Must come before the value is streamed: the message is expected to show the value in force
      // after the call, which for a refused input is the earlier one.
      if (step.m_Accepted) expected = step.m_Value;
      // Default stream formatting gives "0.02" and "1e-12", and the messages must be formatted
      // alike. std::to_string would not do, as it writes six decimals and turns 1e-12 into
      // "0.000000"; it serves only for the label.
      value << expected;
      const std::string text = capture.GetText();
      const std::string label = std::string(tolerance.m_Name) + "(" + std::to_string(step.m_Value) + ")";
      EXPECT_EQ((object.get()->*tolerance.m_Get)(), expected) << label;
      if (step.m_Accepted) {
        EXPECT_EQ(text, "[i] " + std::string(tolerance.m_Name) + " : " + value.str() + "\n") << label;
      } else {
        // Stops after "Line : " because the number that follows changes with edits to the
        // implementation's source.
        const std::string start = "[w] " + std::string(tolerance.m_Name) +
                                  " : Input value is null or negative. Default value is used : " + value.str() +
                                  " ( Warning In function VELTORComputeSupportZoneImplQIN::" + tolerance.m_Name +
                                  " / Source : VELTORComputeSupportZoneImplQIN / Line : ";
        // With position 0, rfind can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(text.rfind(start, 0), 0u) << label << "\n" << text;
        EXPECT_EQ(text.back(), '\n') << label;
        // A single newline, found at the end by the check above, means one message on one line.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << label;
      }
    }
  }
}

// --- Ownership ---------------------------------------------------------------------------------

TEST(ComputeSupportZoneOwnership, ProgressCallbackHoldsOneReference) {
  // Attach takes over the reference that the new object is born with, so the count is 1 here and 2
  // once the computation holds it as well.
  auto first = rpl::SharedPtr<CountingCallback>::Attach(new CountingCallback);
  auto second = rpl::SharedPtr<CountingCallback>::Attach(new CountingCallback);
  {
    // The inner scope destroys the computation while both callbacks are still held outside, so
    // their counts can be read afterwards.
    auto object = NewComputation();
    object->SetProgressCallback(first.Get());
    EXPECT_EQ(first->GetRefCount(), 2u);
    object->SetProgressCallback(first.Get());
    EXPECT_EQ(first->GetRefCount(), 2u) << "setting the same callback again keeps one reference";
    object->SetProgressCallback(second.Get());
    EXPECT_EQ(first->GetRefCount(), 1u);
    EXPECT_EQ(second->GetRefCount(), 2u);
    EXPECT_EQ(AsImpl(*object).GetProgressCallback(), second.Get());
    object->SetProgressCallback(nullptr);
    EXPECT_EQ(second->GetRefCount(), 1u);
    // Set again so that the destructor has a reference to release. After the null above, the last
    // check would hold even if the destructor released nothing.
    object->SetProgressCallback(second.Get());
  }
  EXPECT_EQ(second->GetRefCount(), 1u) << "destruction releases the callback";
}

TEST(ComputeSupportZoneOwnership, InputsAreCopiesSharingTheMeshes) {
  auto topMesh = vel::fixtures::MeshSquare();
  auto bottomMesh = vel::fixtures::MeshAnnulus();
  const std::vector<VELTORSupportZone> tops = {ZoneOn(topMesh.Get(), ZoneId::Top)};
  const std::vector<VELTORSupportZone> bottoms = {ZoneOn(bottomMesh.Get(), ZoneId::Bottom),
                                                  ZoneOn(bottomMesh.Get(), ZoneId::Bottom)};
  // Taken after the two lists are built, since their zones hold references to the meshes too. From
  // here on, each difference comes from the computation or the output lists.
  const unsigned long topCount = topMesh->GetRefCount();
  const unsigned long bottomCount = bottomMesh->GetRefCount();
  {
    auto object = NewComputation();
    object->SetInputs(tops, bottoms);
    EXPECT_EQ(topMesh->GetRefCount(), topCount + 1);
    // One reference for each zone, not for each mesh: both bottom zones lie on the same mesh,
    // hence +2.
    EXPECT_EQ(bottomMesh->GetRefCount(), bottomCount + 2);

    // The output lists are replaced, whatever they held.
    std::vector<VELTORSupportZone> outTops = bottoms;
    std::vector<VELTORSupportZone> outBottoms;
    object->GetInputs(outTops, outBottoms);
    ASSERT_EQ(outTops.size(), 1u);
    ASSERT_EQ(outBottoms.size(), 2u);
    EXPECT_EQ(outTops[0].GetPolyMesh(), topMesh.Get());
    // The copy keeps the unique id, so a caller can match a returned zone with the one it passed
    // in.
    EXPECT_EQ(outTops[0].GetZoneId().m_UniqueId, tops[0].GetZoneId().m_UniqueId);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(outBottoms[i].GetPolyMesh(), bottomMesh.Get());
      EXPECT_EQ(outBottoms[i].GetZoneId().m_UniqueId, bottoms[i].GetZoneId().m_UniqueId);
      EXPECT_EQ(outBottoms[i].GetZoneId().m_TopOrBottom, ZoneId::Bottom);
    }
    // Two references come from the computation's copies and two from outBottoms. The two bottom
    // zones that outTops started with must be gone, otherwise this would be +6.
    EXPECT_EQ(bottomMesh->GetRefCount(), bottomCount + 4);

    // Handing back what it returned, or replacing by empty lists, leaves it consistent.
    object->SetInputs(outTops, outBottoms);
    object->GetInputs(outTops, outBottoms);
    EXPECT_EQ(outBottoms.size(), 2u);
    // Drops the computation's copies. The +2 that remains belongs to outBottoms, which still holds
    // its two zones until the next GetInputs empties it.
    object->SetInputs({}, {});
    EXPECT_EQ(bottomMesh->GetRefCount(), bottomCount + 2);
    object->GetInputs(outTops, outBottoms);
    EXPECT_TRUE(outTops.empty());
    EXPECT_TRUE(outBottoms.empty());
    // Filled again so that the checks after the scope really test the destructor's release.
    object->SetInputs(tops, bottoms);
  }
  EXPECT_EQ(topMesh->GetRefCount(), topCount) << "destruction releases the input copies";
  EXPECT_EQ(bottomMesh->GetRefCount(), bottomCount);
}

// Before Run the result is empty, and reading it changes nothing.
TEST(ComputeSupportZoneResult, EmptyBeforeRunAndStableAcrossReads) {
  auto topMesh = vel::fixtures::MeshSquare();
  auto object = NewComputation();
  object->SetInputs({ZoneOn(topMesh.Get(), ZoneId::Top)}, {ZoneOn(topMesh.Get(), ZoneId::Bottom)});

  // Starts with three pairs, so an empty list afterwards shows that GetResult replaces the
  // contents and does not append.
  std::vector<VELTORSupportZonePair> result(3);
  object->GetResult(result);
  EXPECT_TRUE(result.empty()) << "before Run the result is empty and replaces the list";

  std::vector<VELTORSupportZonePair> first, second;
  object->GetResult(first);
  object->GetResult(second);
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(first.size(), second.size());
}

// --- Parallel switch ---------------------------------------------------------------------------

// KIB_DISABLE_PPL is read at the first construction of the process; changing it later has no
// effect on that process.
TEST(ComputeSupportZoneParallel, ParallelModeFollowsTheSwitchAtFirstConstruction) {
  // Must be read before the first construction below, which may be the one that fixes the mode.
  // Only the presence of the variable counts here, not its value.
  const bool setAtStart = std::getenv("KIB_DISABLE_PPL") != nullptr;
  auto first = NewComputation();
  const bool useParallel = AsImpl(*first).GetUseParallel();
  // In a shared process an earlier test may already have fixed the mode, so only the agreement of
  // the two objects can be checked there.
  if (IsFreshProcess()) {
    EXPECT_EQ(useParallel, !setAtStart);
  }
  const char* saved = std::getenv("KIB_DISABLE_PPL");
  // Copies the text, because the pointer from getenv may become invalid once setenv or unsetenv
  // changes the variable.
  const std::optional<std::string> savedValue = saved ? std::optional<std::string>(saved) : std::nullopt;
  // Turns the environment into the opposite of what it was. If the variable were read at each
  // construction, the second object would now get the other mode.
  if (savedValue) unsetenv("KIB_DISABLE_PPL");
  else setenv("KIB_DISABLE_PPL", "1", 1);
  auto second = NewComputation();
  EXPECT_EQ(AsImpl(*second).GetUseParallel(), useParallel);
  // Puts the variable back as it was, so that tests run later in this process see the environment
  // they were started with.
  if (savedValue) setenv("KIB_DISABLE_PPL", savedValue->c_str(), 1);
  else unsetenv("KIB_DISABLE_PPL");
}

// --- Orders ------------------------------------------------------------------------------------

TEST(ComputeSupportZoneOrders, ZoneIdOrderByReferencePointThenUniqueId) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* m_Label;
    std::array<double, 3> m_A, m_B;
    bool m_AFirstById;  // a gets the smaller unique id
    // Expected results of less(a, b) and less(b, a). No row expects both to be true, as a strict
    // order forbids it.
    bool m_AIsLess, m_BIsLess;
  };
  // Where the points differ, the ids mostly point the other way, so a comparison that looked at
  // ids first would fail. The NaN rows put NaN after 1e300 and treat two NaNs as equal, which lets
  // y decide between 1 and 2.
  const std::vector<Row> rows = {
      {"x decides", {0, 9, 9}, {1, 0, 0}, false, true, false},
      {"y decides", {1, 2, 9}, {1, 3, 0}, false, true, false},
      {"(1,2,3) before (1,3,0) whatever the ids", {1, 2, 3}, {1, 3, 0}, false, true, false},
      {"z decides", {1, 2, 3}, {1, 2, 4}, false, true, false},
      {"equal points: smaller unique id first", {1, 2, 3}, {1, 2, 3}, true, true, false},
      {"equal points: larger unique id after", {1, 2, 3}, {1, 2, 3}, false, false, true},
      {"signed zeros are equal", {-0.0, 0, 0}, {0.0, 0, 0}, true, true, false},
      {"NaN after every number", {nan, 0, 0}, {1e300, 0, 0}, true, false, true},
      {"NaN equal to NaN, then y", {nan, 1, 0}, {nan, 2, 0}, false, true, false},
  };
  const ZoneIdOrder less;
  for (const Row& row : rows) {
    // Unique ids grow with construction, so a, declared first, gets the smaller one. The swap
    // below exchanges only the ids and leaves the top and bottom types in place.
    ZoneId a(ZoneId::Top, 0), b(ZoneId::Bottom, 0);
    if (!row.m_AFirstById) std::swap(a.m_UniqueId, b.m_UniqueId);
    a.SetRefPt(row.m_A);
    b.SetRefPt(row.m_B);
    EXPECT_EQ(less(a, b), row.m_AIsLess) << row.m_Label;
    EXPECT_EQ(less(b, a), row.m_BIsLess) << row.m_Label;
    EXPECT_FALSE(less(a, a)) << row.m_Label;
  }
}

// Keys with non-finite points stay findable in a map ordered by zone ids.
TEST(ComputeSupportZoneOrders, MapKeyedByZoneIdsFindsEveryKey) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The first and last points are the same, so only their unique ids keep them as two keys. With a
  // plain < on the coordinates, NaN would look equivalent to every number; the order would then be
  // inconsistent and find could miss keys that are present.
  const std::vector<std::array<double, 3>> points = {{0, 0, 0}, {nan, 0, 0}, {1, nan, 2}, {inf, 0, 0},
                                                     {-inf, 1, 1}, {1, 1, 1}, {nan, nan, nan}, {0, 0, 0}};
  std::map<ZoneId, int, ZoneIdOrder> map;
  std::vector<ZoneId> ids;
  for (std::size_t i = 0; i < points.size(); ++i) {
    ids.emplace_back(ZoneId::Top, 0);
    ids.back().SetRefPt(points[i]);
    // The key is a copy that keeps its unique id, which is why the lookup below can use ids[i].
    // The value is the index, so finding the wrong key shows up as well.
    map.emplace(ids.back(), static_cast<int>(i));
  }
  // All eight insertions must have succeeded; a smaller size would mean that two keys were taken
  // as equivalent.
  ASSERT_EQ(map.size(), points.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto found = map.find(ids[i]);
    ASSERT_NE(found, map.end()) << i;
    EXPECT_EQ(found->second, static_cast<int>(i));
  }
}

TEST(ComputeSupportZoneOrders, HitsOrderedHighestFirstWithinTheZTolerance) {
  auto object = NewComputation();
  // The comparison object comes from the computation because it works with that object's z
  // tolerance, here the default of 0.005.
  const Impl::ExtendedZoneIdOrder_t& higher = AsImpl(*object).GetExtendedZoneIdOrder();
  const ZoneId zone(ZoneId::Top, 0);
  struct Row {
    double m_Za, m_Zb;
    bool m_AFirst, m_BFirst;
  };
  // Heights 1.000 and 1.006 differ by 0.006, more than 0.005, so the higher one goes first; 1.000
  // and 1.004 are equivalent, with both results false. A row at exactly 0.005 would depend on
  // floating-point rounding.
  const std::vector<Row> rows = {
      {1.000, 1.004, false, false},  // within 0.005: equivalent
      {1.000, 1.006, false, true},   // 1.006 first
      {1.006, 1.000, true, false},
      {5.0, 5.0, false, false},
      {-2.0, 3.0, false, true},
      {1.0, 1.0 + 0.005 / 2, false, false},
  };
  for (const Row& row : rows) {
    // The other arguments differ between a and b on purpose of the check: at equal heights of 5.0
    // the two must still be equivalent, so height alone decides.
    const Impl::ExtendedZoneId_t a(zone, 0, row.m_Za, 0), b(zone, 1, row.m_Zb, 7);
    EXPECT_EQ(higher(a, b), row.m_AFirst) << row.m_Za << " vs " << row.m_Zb;
    EXPECT_EQ(higher(b, a), row.m_BFirst) << row.m_Zb << " vs " << row.m_Za;
  }
  // A set ordered by it keeps hits that are more than the tolerance apart, highest first.
  std::set<Impl::ExtendedZoneId_t, Impl::ExtendedZoneIdOrder_t> hits(higher);
  // Heights in such a set need to be more than the tolerance apart. Equivalence does not carry
  // over: 1.000 matches 1.004 and 1.004 matches 1.008, yet 1.008 goes before 1.000. With heights
  // that close, the hits kept would depend on the order of insertion.
  for (double z : {1.0, 3.0, 2.0, -1.0}) hits.emplace(zone, 0, z, 0);
  std::vector<double> heights;
  for (const auto& hit : hits) heights.push_back(hit.m_Z);
  EXPECT_EQ(heights, (std::vector<double>{3.0, 2.0, 1.0, -1.0}));
}
