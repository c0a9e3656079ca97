#pragma once
/// The host's JSON value model: `HOVSysJSONValue` (null, boolean, integer, real, string, array or
/// object), `HOVSysJSONArray` (values in order), `HOVSysJSONObject` (pairs in insertion order) and
/// `HOVSysJSONPair` (a key and a value).
///
/// Building: values convert implicitly from bool, integers, doubles, text, arrays and objects;
///   HOVSysJSONObject object;
///   object.Add("OperA", pathA);                // appends a pair, or replaces the value of an
///   object.Add("operation", 3);                // existing key in place (keys stay unique)
///   HOVSysJSONArray points; points.Append(HOVSysJSONArray{1.0, 2.0, 3.0});
///   object.Add("Curve3D", points);
/// Writing: `ToText` writes JSON text (UTF-8, keys in insertion order, integers in decimal, reals
/// with the shortest text that reads back to the same double, in the classic locale whatever the
/// process locale); a real that is not finite is written as null. `iIndent` < 0 writes one line,
/// otherwise pretty text with that many blanks per level.
/// Reading: `Parse` reads a JSON text; integers that fit a signed 64-bit integer stay integers,
/// other numbers become reals; a duplicated key keeps its last value at its first position.
/// Malformed text, or nesting deeper than `kMaxDepth`, fails with E_FAIL and leaves the output
/// unchanged; nothing is thrown.
/// Values are plain values: copies are deep and independent; distinct values may be used from
/// different threads, one value must not be written concurrently.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "system/VELKIBErrorTypes.h"

class HOVSysJSONValue;
class HOVSysJSONPair;

class HOVSysJSONArray {
public:
  HOVSysJSONArray() = default;
  HOVSysJSONArray(std::initializer_list<HOVSysJSONValue> iValues);

  void Append(HOVSysJSONValue iValue);
  std::size_t GetSize() const { return m_Values.size(); }
  bool IsEmpty() const { return m_Values.empty(); }
  /// Precondition: i < GetSize().
  const HOVSysJSONValue& operator[](std::size_t i) const { return m_Values[i]; }
  HOVSysJSONValue& operator[](std::size_t i) { return m_Values[i]; }
  auto begin() const { return m_Values.begin(); }
  auto end() const { return m_Values.end(); }
  bool operator==(const HOVSysJSONArray& iOther) const;

private:
  std::vector<HOVSysJSONValue> m_Values;
};

class HOVSysJSONObject {
public:
  HOVSysJSONObject() = default;

  /// Appends the pair, or replaces the value when the key is present (its position is kept).
  void Add(std::string iKey, HOVSysJSONValue iValue);
  void Add(HOVSysJSONPair iPair);
  /// The value of a key, or null when the key is absent. The pointer is valid until the object
  /// is changed.
  const HOVSysJSONValue* Find(std::string_view iKey) const;
  HOVSysJSONValue* Find(std::string_view iKey);
  bool Has(std::string_view iKey) const { return Find(iKey) != nullptr; }
  std::size_t GetSize() const { return m_Pairs.size(); }
  bool IsEmpty() const { return m_Pairs.empty(); }
  /// Pairs in insertion order. Precondition: i < GetSize().
  const HOVSysJSONPair& GetPair(std::size_t i) const { return m_Pairs[i]; }
  auto begin() const { return m_Pairs.begin(); }
  auto end() const { return m_Pairs.end(); }
  bool operator==(const HOVSysJSONObject& iOther) const;

private:
  std::vector<HOVSysJSONPair> m_Pairs;
};

class HOVSysJSONValue {
public:
  enum class Type { eNull, eBool, eInteger, eReal, eString, eArray, eObject };
  static constexpr int kMaxDepth = 512;

  HOVSysJSONValue() = default;
  HOVSysJSONValue(std::nullptr_t) {}
  HOVSysJSONValue(bool iValue) : m_Data(iValue) {}
  HOVSysJSONValue(int iValue) : m_Data(static_cast<std::int64_t>(iValue)) {}
  HOVSysJSONValue(unsigned iValue) : m_Data(static_cast<std::int64_t>(iValue)) {}
  HOVSysJSONValue(long iValue) : m_Data(static_cast<std::int64_t>(iValue)) {}
  HOVSysJSONValue(long long iValue) : m_Data(static_cast<std::int64_t>(iValue)) {}
  HOVSysJSONValue(double iValue) : m_Data(iValue) {}
  HOVSysJSONValue(const char* iText) : m_Data(std::string(iText ? iText : "")) {}
  HOVSysJSONValue(std::string iText) : m_Data(std::move(iText)) {}
  HOVSysJSONValue(std::string_view iText) : m_Data(std::string(iText)) {}
  HOVSysJSONValue(HOVSysJSONArray iArray) : m_Data(std::move(iArray)) {}
  HOVSysJSONValue(HOVSysJSONObject iObject) : m_Data(std::move(iObject)) {}

  Type GetType() const { return static_cast<Type>(m_Data.index()); }
  bool IsNull() const { return GetType() == Type::eNull; }
  bool IsBool() const { return GetType() == Type::eBool; }
  bool IsInteger() const { return GetType() == Type::eInteger; }
  bool IsReal() const { return GetType() == Type::eReal; }
  /// An integer or a real.
  bool IsNumber() const { return IsInteger() || IsReal(); }
  bool IsString() const { return GetType() == Type::eString; }
  bool IsArray() const { return GetType() == Type::eArray; }
  bool IsObject() const { return GetType() == Type::eObject; }

  /// Each getter writes the value and returns true when the value has that type (GetReal also
  /// accepts an integer); otherwise returns false and leaves the output unchanged.
  bool GetBool(bool& oValue) const;
  bool GetInteger(std::int64_t& oValue) const;
  bool GetReal(double& oValue) const;
  bool GetString(std::string& oValue) const;
  /// The array or object held, or null when the value is of another type.
  const HOVSysJSONArray* GetArray() const { return std::get_if<HOVSysJSONArray>(&m_Data); }
  HOVSysJSONArray* GetArray() { return std::get_if<HOVSysJSONArray>(&m_Data); }
  const HOVSysJSONObject* GetObject() const { return std::get_if<HOVSysJSONObject>(&m_Data); }
  HOVSysJSONObject* GetObject() { return std::get_if<HOVSysJSONObject>(&m_Data); }

  std::string ToText(int iIndent = -1) const;
  static HRESULT Parse(std::string_view iText, HOVSysJSONValue& oValue);

  bool operator==(const HOVSysJSONValue& iOther) const { return m_Data == iOther.m_Data; }

private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, HOVSysJSONArray, HOVSysJSONObject> m_Data;
};

class HOVSysJSONPair {
public:
  HOVSysJSONPair() = default;
  HOVSysJSONPair(std::string iKey, HOVSysJSONValue iValue) : m_Key(std::move(iKey)), m_Value(std::move(iValue)) {}

  const std::string& GetKey() const { return m_Key; }
  const HOVSysJSONValue& GetValue() const { return m_Value; }
  HOVSysJSONValue& GetValue() { return m_Value; }
  bool operator==(const HOVSysJSONPair& iOther) const = default;

private:
  std::string m_Key;
  HOVSysJSONValue m_Value;
};
