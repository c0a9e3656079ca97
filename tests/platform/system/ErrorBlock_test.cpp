/*
 * A VELError thrown by an operator is followed through the handlers that turn it into a return
 * code, dispose of it or pass it on. RPLTkCompatCtx objects are counted by depth along the way,
 * and the depth must be back at 0 after each exit, normal or by exception. In a handler,
 * CatchBlockProlog comes first, then any use of the error, then Flush.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "system/VELError.h"

namespace {

void HostOperatorThatFails() { throw VELError(E_OUTOFMEMORY, "no memory for the layer manager"); }

// The shape every caller of a host operator uses: a host error becomes the caller's code.
int GuardedStep(bool iFail, int& oDepthInside, VELError& oSeen) {
  try {
    // The context lives inside the try block, so unwinding destroys it before the handler runs.
    RPLTkCompatCtx context;
    oDepthInside = RPLTkCompatCtx::GetDepth();
    if (iFail) HostOperatorThatFails();
    return 0;
  } catch (VELError& error) {
    VELXHContextCxx::CatchBlockProlog(nullptr, 0, &error);
    // The copy has to be taken before Flush, which leaves the error with an empty text.
    oSeen = error;
    Flush(&error);
    return 1;
  }
}

}  // namespace

TEST(ErrorBlock, HostErrorBecomesTheStepCode) {
  int depth = 0;
  VELError seen;
  EXPECT_EQ(GuardedStep(false, depth, seen), 0);
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(GuardedStep(true, depth, seen), 1);
  EXPECT_EQ(seen.GetCode(), E_OUTOFMEMORY);
  EXPECT_EQ(seen.GetMessage(), "no memory for the layer manager");
  EXPECT_TRUE(seen.IsCaught());
  EXPECT_EQ(RPLTkCompatCtx::GetDepth(), 0);  // the context ended with the block
}

TEST(ErrorBlock, FlushDisposesOfTheError) {
  VELError error(E_FAIL, "text");
  VELXHContextCxx::CatchBlockProlog(nullptr, 0, &error);
  Flush(&error);
  EXPECT_TRUE(error.IsFlushed());
  EXPECT_STREQ(error.what(), "");
  // Both calls must accept a null error and simply return.
  Flush(nullptr);
  VELXHContextCxx::CatchBlockProlog(nullptr, 0, nullptr);
}

TEST(ErrorBlock, RethrowPassesTheErrorOn) {
  try {
    try {
      RPLTkCompatCtx outer;
      try {
        RPLTkCompatCtx inner;
        EXPECT_EQ(RPLTkCompatCtx::GetDepth(), 2);
        HostOperatorThatFails();
      } catch (VELError& error) {
        // By now the inner context is gone and the outer one still exists; the rethrown error ends
        // that one too on its way out.
        RPLTkCompatCtx::Rethrow(error);
      }
    } catch (const std::exception& error) {
      // A VELError is a std::exception too.
      EXPECT_STREQ(error.what(), "no memory for the layer manager");
      // A bare throw passes on the original object, so the outer handler still receives a VELError
      // although this one caught it as std::exception.
      throw;
    }
    FAIL() << "the error must reach the caller";
  } catch (const VELError& error) {
    EXPECT_EQ(error.GetCode(), E_OUTOFMEMORY);
  }
  EXPECT_EQ(RPLTkCompatCtx::GetDepth(), 0);
}

TEST(ErrorBlock, CodesAreFailures) {
  // A success code makes no sense in an error, so S_OK is replaced by E_FAIL while real failure
  // codes are kept.
  EXPECT_EQ(VELError(S_OK).GetCode(), E_FAIL);
  EXPECT_EQ(VELError(E_POINTER).GetCode(), E_POINTER);
  EXPECT_EQ(VELToleranceError("x").GetCode(), E_INVALIDARG);
}
