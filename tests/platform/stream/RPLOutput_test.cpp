#include <gtest/gtest.h>

#include <iomanip>
#include <string>
#include <thread>

#include "stream/VELRPLOutput.h"
#include "stream/VELRPLOutputCapture.h"

// Text reaches the sink only as whole lines: the start of a line waits for its end.
TEST(RPLOutput, WritesWholeLinesOnly) {
  VELRPLOutputCapture capture;
  std::string seen;
  VELRPLOutput::GetOut().SetSink([&seen](std::string_view iText) { seen.append("<").append(iText).append(">"); });
  VELRPLOutput::GetOut() << "a" << 1 << ' ';
  EXPECT_EQ(seen, "");
  VELRPLOutput::GetOut() << "b\nc";
  EXPECT_EQ(seen, "<a1 b\n>");
  VELRPLOutput::GetOut() << std::endl;
  EXPECT_EQ(seen, "<a1 b\n><c\n>");
  VELRPLOutput::GetOut() << "x\ny\nz";
  VELRPLOutput::GetOut().Flush();
  EXPECT_EQ(seen, "<a1 b\n><c\n><x\ny\n><z>");
  VELRPLOutput::GetOut().ResetSink();
}

// The precision applies to every later number and stays set (some callers set 16 and leave it).
TEST(RPLOutput, PrecisionStays) {
  VELRPLOutputCapture capture;
  const std::streamsize previous = VELRPLOutput::GetOut().precision(16);
  VELRPLOutput::GetOut() << 0.1 << "\n";
  VELRPLOutput::GetOut() << 2.0 / 3.0 << "\n";
  EXPECT_EQ(VELRPLOutput::GetOut().precision(previous), 16);
  VELRPLOutput::GetOut() << 2.0 / 3.0 << "\n";
  EXPECT_EQ(capture.GetText(), "0.1\n0.6666666666666666\n0.666667\n");
}

// A worker that ends in the middle of a line loses nothing.
TEST(RPLOutput, UnfinishedLineOfAnEndingThreadIsWritten) {
  VELRPLOutputCapture capture;
  std::thread([] { VELRPLOutput::GetOut() << "worker " << 3 << " left without a newline"; }).join();
  EXPECT_EQ(capture.GetText(), "worker 3 left without a newline");
}
