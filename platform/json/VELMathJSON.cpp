/*
 * Converts points and vectors to JSON values and back, and moves JSON text to and from files. The
 * json overloads copy their members into a plain double array for Coordinates, which picks the
 * array or object form; the fromJSON overloads go back through ReadCoordinates, which tells the
 * form from the value itself and needs no options. The type is not recorded, so a point and a
 * vector with equal coordinates give the same JSON and the caller must know which to read.
 */
#include "json/VELMathJSON.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace VELMathJSON {

namespace {

// Indexed by coordinate position and shared by writer and reader, so changing a key here changes
// both; counts must stay within 3.
constexpr const char* kAxisNames[] = {"x", "y", "z"};

HOVSysJSONValue Coordinates(const double* iCoords, int iCount, const Options& iOptions) {
  if (iOptions.m_AsArray) {
    HOVSysJSONArray array;
    for (int i = 0; i < iCount; ++i) array.Append(iCoords[i]);
    return array;
  }
  HOVSysJSONObject object;
  for (int i = 0; i < iCount; ++i) object.Add(kAxisNames[i], iCoords[i]);
  return object;
}

// Fills a local buffer and copies it out only at the end, so a bad third coordinate leaves oCoords
// untouched.
bool ReadCoordinates(const HOVSysJSONValue& iValue, int iCount, double* oCoords) {
  double read[3] = {0.0, 0.0, 0.0};
  if (const HOVSysJSONArray* array = iValue.GetArray()) {
    if (array->GetSize() != static_cast<std::size_t>(iCount)) return false;
    for (int i = 0; i < iCount; ++i) {
      if (!(*array)[i].GetReal(read[i])) return false;
    }
  } else if (const HOVSysJSONObject* object = iValue.GetObject()) {
    // The size must match exactly: an object with x, y and z read as a 2D point is refused instead
    // of losing z. Key order is free, since coordinates are looked up by name.
    if (object->GetSize() != static_cast<std::size_t>(iCount)) return false;
    for (int i = 0; i < iCount; ++i) {
      const HOVSysJSONValue* coord = object->Find(kAxisNames[i]);
      if (!coord || !coord->GetReal(read[i])) return false;
    }
  } else {
    return false;
  }
  for (int i = 0; i < iCount; ++i) oCoords[i] = read[i];
  return true;
}

}  // namespace

HOVSysJSONValue json(const VELMathPoint& iPoint, const Options& iOptions) {
  const double c[] = {iPoint.x, iPoint.y, iPoint.z};
  return Coordinates(c, 3, iOptions);
}
HOVSysJSONValue json(const VELMathVector& iVector, const Options& iOptions) {
  const double c[] = {iVector.x, iVector.y, iVector.z};
  return Coordinates(c, 3, iOptions);
}
HOVSysJSONValue json(const VELMathPoint2D& iPoint, const Options& iOptions) {
  const double c[] = {iPoint.x, iPoint.y};
  return Coordinates(c, 2, iOptions);
}
HOVSysJSONValue json(const VELMathVector2D& iVector, const Options& iOptions) {
  const double c[] = {iVector.x, iVector.y};
  return Coordinates(c, 2, iOptions);
}

bool fromJSON(const HOVSysJSONValue& iValue, VELMathPoint& oPoint) {
  double c[3];
  if (!ReadCoordinates(iValue, 3, c)) return false;
  oPoint = {c[0], c[1], c[2]};
  return true;
}
bool fromJSON(const HOVSysJSONValue& iValue, VELMathVector& oVector) {
  double c[3];
  if (!ReadCoordinates(iValue, 3, c)) return false;
  oVector = {c[0], c[1], c[2]};
  return true;
}
bool fromJSON(const HOVSysJSONValue& iValue, VELMathPoint2D& oPoint) {
  double c[2];
  if (!ReadCoordinates(iValue, 2, c)) return false;
  oPoint = {c[0], c[1]};
  return true;
}
bool fromJSON(const HOVSysJSONValue& iValue, VELMathVector2D& oVector) {
  double c[2];
  if (!ReadCoordinates(iValue, 2, c)) return false;
  oVector = {c[0], c[1]};
  return true;
}

HRESULT writeToFile(const HOVSysJSONValue& iValue, const VELUnicodeString& iPath) {
  const std::string text = iValue.ToText(2) + "\n";
  std::ofstream file(iPath.ToPath(), std::ios::binary | std::ios::trunc);
  if (!file) return E_FAIL;
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffered text, so the state tested next also covers errors that appear
  // only at that point.
  file.close();
  return file ? S_OK : E_FAIL;
}

HRESULT readFromFile(const VELUnicodeString& iPath, HOVSysJSONValue& oValue) {
  std::ifstream file(iPath.ToPath(), std::ios::binary);
  if (!file) return E_FAIL;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return E_FAIL;
  return HOVSysJSONValue::Parse(text.str(), oValue);
}

}  // namespace VELMathJSON
