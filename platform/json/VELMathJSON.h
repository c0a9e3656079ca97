#pragma once
/// JSON forms of the math value types, and JSON files.
///
/// The JSON form of a point or vector is an array of its coordinates, [x, y, z] or [x, y], when
/// the options are built from true (the form every dump uses), or an object {"x":..,"y":..,"z":..}
/// when built from false. Coordinates are reals; the text keeps every double exactly.
///
/// `writeToFile` writes the value's JSON text (pretty, two blanks per level, a final newline) to
/// the path, replacing the file; it returns S_OK, or E_FAIL when the file cannot be written.
/// `readFromFile` reads and parses a file: S_OK, or E_FAIL (output unchanged) when the file
/// cannot be read or is not JSON. The `fromJSON` readers accept both forms and return false
/// (output unchanged) for anything else. Thread-safety: all functions are reentrant; two writers
/// of the same path at once give one of the two texts.
#include "json/HOVSysJSONValue.h"
#include "math/VELMathPoint.h"
#include "math/VELMathPoint2D.h"
#include "math/VELMathVector.h"
#include "math/VELMathVector2D.h"
#include "system/VELUnicodeString.h"

namespace VELMathJSON {

struct Options {
  explicit Options(bool iAsArray = true) : m_AsArray(iAsArray) {}
  bool m_AsArray;
};

HOVSysJSONValue json(const VELMathPoint& iPoint, const Options& iOptions = Options(true));
HOVSysJSONValue json(const VELMathVector& iVector, const Options& iOptions = Options(true));
HOVSysJSONValue json(const VELMathPoint2D& iPoint, const Options& iOptions = Options(true));
HOVSysJSONValue json(const VELMathVector2D& iVector, const Options& iOptions = Options(true));

bool fromJSON(const HOVSysJSONValue& iValue, VELMathPoint& oPoint);
bool fromJSON(const HOVSysJSONValue& iValue, VELMathVector& oVector);
bool fromJSON(const HOVSysJSONValue& iValue, VELMathPoint2D& oPoint);
bool fromJSON(const HOVSysJSONValue& iValue, VELMathVector2D& oVector);

HRESULT writeToFile(const HOVSysJSONValue& iValue, const VELUnicodeString& iPath);
HRESULT readFromFile(const VELUnicodeString& iPath, HOVSysJSONValue& oValue);

}  // namespace VELMathJSON
