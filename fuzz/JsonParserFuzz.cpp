// Fuzzes HOVSysJSONValue::Parse: any bytes must give S_OK or E_FAIL, never a crash, a hang or
// unbounded recursion; a text that parses is written and read back to an equal value (a real
// that is not finite cannot come out of a parse, so the text always reads back).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/HOVSysJSONValue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize) {
  const std::string_view text(reinterpret_cast<const char*>(iData), iSize);
  HOVSysJSONValue value;
  if (HOVSysJSONValue::Parse(text, value) != S_OK) return 0;
  for (int indent : {-1, 2}) {
    HOVSysJSONValue back;
    if (HOVSysJSONValue::Parse(value.ToText(indent), back) != S_OK) std::abort();
    // Strings with invalid UTF-8 are written with replacement characters: compare texts then.
    if (!(back == value) && back.ToText() != value.ToText()) std::abort();
  }
  return 0;
}
