/*
 * Turns strings, doubles and object addresses into text that does not depend on the global locale.
 * The functions share no mutable state, so they can be called in any order.
 */
#include "VELTORZoneOpsText.h"

#include <charconv>
#include <cmath>

namespace VELTORZoneOpsText {

std::string EscapeJSON(std::string_view iText) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(iText.size());
  for (const char c : iText) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test below
    // 0x20.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': escaped += "\\\""; break;
      case '\\': escaped += "\\\\"; break;
      case '\b': escaped += "\\b"; break;
      case '\f': escaped += "\\f"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '\t': escaped += "\\t"; break;
      default:
        if (byte < 0x20) {
          escaped += "\\u00";
          escaped += kHex[byte >> 4];
          escaped += kHex[byte & 0xF];
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

std::string FormatFixed(double iValue) {
  if (std::isnan(iValue)) return std::signbit(iValue) ? "-nan" : "nan";
  if (std::isinf(iValue)) return iValue < 0.0 ? "-inf" : "inf";
  // 309 integer digits at most for a finite double, a sign, a point and six decimals.
  char buffer[330];
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof(buffer), iValue, std::chars_format::fixed, 6);
  // to_chars writes no terminating null, so result.ptr marks the end of the text.
  return std::string(buffer, result.ptr);
}

namespace {
std::uint32_t LowBits(const void* iObject) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(iObject) & 0xFFFFFFFFu);
}
}  // namespace

// Low bits 0xFFFFFFFE give "-2" here and "4294967294" in the unsigned form.
std::string SignedIdentity(const void* iObject) {
  return std::to_string(static_cast<std::int32_t>(LowBits(iObject)));
}

std::string UnsignedIdentity(const void* iObject) { return std::to_string(LowBits(iObject)); }

}  // namespace VELTORZoneOpsText
