/*
 * These tests fix the exact text of an error line and the way a function name is cut out of a
 * compiler's signature string.
 */
#include <gtest/gtest.h>

#include "stream/VELLogLines.h"
#include "stream/VELRPLOutputCapture.h"

namespace ns {
struct Widget {
  int Fail(int iLayer) {
    VEL_LOG_ERROR("bad layer " << iLayer);
    // The subtraction yields the line of the macro above, so the two statements must stay on
    // adjacent lines.
    return __LINE__ - 1;
  }
};
}  // namespace ns

TEST(LogLines, ErrorLineShape) {
  VELRPLOutputCapture capture;
  const int line = ns::Widget().Fail(3);
  EXPECT_EQ(capture.GetText(), "[E] bad layer 3 ( Error happened in function ns::Widget::Fail / Source : " +
                                   std::string(__FILE__) + " / Line : " + std::to_string(line) + ")\n");
}

TEST(LogLines, QualifiedNames) {
  struct Case { const char* pretty; const char* name; };
  // Return type, parameters and a trailing const are dropped, while spaces inside template
  // arguments and the parentheses of operator() belong to the name.
  const Case cases[] = {
      {"int ns::Widget::Fail(int)", "ns::Widget::Fail"},
      {"void f()", "f"},
      {"std::vector<int, std::allocator<int> > a::b<c d>::g(const x&) const", "a::b<c d>::g"},
      {"bool S::operator()(int) const", "S::operator()"},
      {"ns::Widget::Widget()", "ns::Widget::Widget"},
  };
  for (const Case& c : cases) EXPECT_EQ(vel::log::QualifiedFunctionName(c.pretty), c.name) << c.pretty;
}
