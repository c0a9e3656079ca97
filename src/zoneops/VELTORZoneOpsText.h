#pragma once
/// Text pieces shared by the dumps of the zone operators: JSON string escaping, the "%f" number
/// format and the identity numbers that keep dump files of distinct objects apart.
#include <cstdint>
#include <string>
#include <string_view>

namespace VELTORZoneOpsText {

/// iText as the inside of a JSON string: '"' and '\\' escaped, control characters below 0x20 as
/// \b \f \n \r \t or \u00XX; every other byte (UTF-8 included) unchanged.
std::string EscapeJSON(std::string_view iText);

/// The number in fixed notation with six decimals, as printf's "%f" writes it, in the classic
/// locale ("nan", "inf" and "-inf" for the values that have no digits).
std::string FormatFixed(double iValue);

/// The low 32 bits of the object's address, read as a signed / an unsigned integer, in decimal.
std::string SignedIdentity(const void* iObject);
std::string UnsignedIdentity(const void* iObject);

}  // namespace VELTORZoneOpsText
