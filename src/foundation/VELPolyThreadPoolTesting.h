#pragma once
/// Test seam of the thread pool: after the next iSkip thread starts of any pool (workers and
/// launchers, counted together) succeed, the following iCount starts fail with std::system_error
/// (resource unavailable, try again), as a real failure to create a thread does. (0, 0) turns the
/// seam off. Costs one atomic read per thread start when unused. Not for concurrent use by tests.
namespace VELPolyThreadPoolTesting {
void FailThreadStarts(unsigned iSkip, unsigned iCount);
}  // namespace VELPolyThreadPoolTesting
