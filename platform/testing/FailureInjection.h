#pragma once
/// Failure seam for tests: a test makes the next N calls of a named operator fail, so that the
/// error branches of the code that calls the operator run for real.
///
/// In an operator that can fail, test the seam once at the start of the call, before any work,
/// with the operator's qualified name, and fail exactly as a real failure of that call would
/// (same result code, same log line, outputs left as a failure leaves them):
///
///   int VELPolyBooleanOper2D::Run(...) {
///     if (vel::testing::ShouldFail("VELPolyBooleanOper2D::Run")) return eKIBHostFailure;
///     ...
///   }
///
/// In a test: `vel::testing::InjectFailures("VELPolyBooleanOper2D::Run", 2);` makes the next two
/// calls fail, the third and later succeed; `vel::testing::ClearFailures()` (put it in the
/// fixture's TearDown, or use `vel::testing::ScopedFailures`) disarms every name.
///
/// Cost: while no name is armed, `ShouldFail` is one relaxed atomic load and a branch. Thread
/// safety: all functions may be called from any thread; when several threads call an armed
/// operator, exactly N of those calls fail (which ones depends on timing, so arm a seam in a
/// parallel section only to test that the failure is reported, not which task saw it).
#include <atomic>
#include <string_view>

namespace vel::testing {

namespace detail {
/// Number of names whose remaining count is positive.
extern std::atomic<int> g_ArmedNames;
bool ConsumeFailure(std::string_view iOperator);
}  // namespace detail

/// Makes the next iCount calls of iOperator fail (iCount <= 0 disarms it). Replaces any count
/// set before for that name.
void InjectFailures(std::string_view iOperator, int iCount);

/// True when this call of iOperator must fail; the name's remaining count drops by one.
inline bool ShouldFail(std::string_view iOperator) {
  if (detail::g_ArmedNames.load(std::memory_order_relaxed) == 0) return false;
  return detail::ConsumeFailure(iOperator);
}

/// The number of failures still to come for iOperator.
int GetRemainingFailures(std::string_view iOperator);

/// Disarms every name.
void ClearFailures();

/// Arms a name for the scope of the object and clears every name when it ends.
class ScopedFailures {
public:
  ScopedFailures(std::string_view iOperator, int iCount) { InjectFailures(iOperator, iCount); }
  ~ScopedFailures() { ClearFailures(); }
  ScopedFailures(const ScopedFailures&) = delete;
  ScopedFailures& operator=(const ScopedFailures&) = delete;
};

}  // namespace vel::testing
