#pragma once
/// The host's JSON value model: `HOVSysJSONValue` (null, boolean, integer, real, string, array or
/// object), `HOVSysJSONArray` (values in order), `HOVSysJSONObject` (pairs in insertion order) and
/// `HOVSysJSONPair` (a key and a value).
///
/// Building: values convert implicitly from bool, integers (sizes included), doubles, text,
/// arrays and objects (any other pointer is refused at compile time);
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
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "system/VELKIBErrorTypes.h"

class HOVSysJSONValue;
class HOVSysJSONPair;

// The members that touch the elements of a container are defined at the end of this header,
// once HOVSysJSONValue and HOVSysJSONPair are complete: C++20's constexpr std::vector instantiates
// its members where they are used, and an element type that is still incomplete there is an
// error (clang rejects it; GCC happens to defer it).

class HOVSysJSONArray {
public:
  using const_iterator = std::vector<HOVSysJSONValue>::const_iterator;

  HOVSysJSONArray();
  HOVSysJSONArray(const HOVSysJSONArray& iOther);
  HOVSysJSONArray(HOVSysJSONArray&& ioOther) noexcept;
  HOVSysJSONArray& operator=(const HOVSysJSONArray& iOther);
  HOVSysJSONArray& operator=(HOVSysJSONArray&& ioOther) noexcept;
  ~HOVSysJSONArray();
  HOVSysJSONArray(std::initializer_list<HOVSysJSONValue> iValues);

  void Append(HOVSysJSONValue iValue);
  std::size_t GetSize() const;
  bool IsEmpty() const;
  /// Precondition: i < GetSize().
  const HOVSysJSONValue& operator[](std::size_t i) const;
  HOVSysJSONValue& operator[](std::size_t i);
  const_iterator begin() const;
  const_iterator end() const;
  bool operator==(const HOVSysJSONArray& iOther) const;

private:
  std::vector<HOVSysJSONValue> m_Values;
};

/// Pairs are kept in insertion order with an index from key to position, so that `Add` and `Find`
/// take constant time on average and building an object of n keys takes O(n).
class HOVSysJSONObject {
public:
  using const_iterator = std::vector<HOVSysJSONPair>::const_iterator;

  HOVSysJSONObject();
  HOVSysJSONObject(const HOVSysJSONObject& iOther);
  HOVSysJSONObject(HOVSysJSONObject&& ioOther) noexcept;
  HOVSysJSONObject& operator=(const HOVSysJSONObject& iOther);
  HOVSysJSONObject& operator=(HOVSysJSONObject&& ioOther) noexcept;
  ~HOVSysJSONObject();

  /// Appends the pair, or replaces the value when the key is present (its position is kept).
  void Add(std::string iKey, HOVSysJSONValue iValue);
  void Add(HOVSysJSONPair iPair);
  /// The value of a key, or null when the key is absent. The pointer is valid until the object
  /// is changed.
  const HOVSysJSONValue* Find(std::string_view iKey) const;
  HOVSysJSONValue* Find(std::string_view iKey);
  bool Has(std::string_view iKey) const { return Find(iKey) != nullptr; }
  std::size_t GetSize() const;
  bool IsEmpty() const;
  /// Pairs in insertion order. Precondition: i < GetSize().
  const HOVSysJSONPair& GetPair(std::size_t i) const;
  const_iterator begin() const;
  const_iterator end() const;
  /// Same pairs in the same order.
  bool operator==(const HOVSysJSONObject& iOther) const;

private:
  /// Hashes keys given as std::string or std::string_view alike, so a lookup copies no key.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view iKey) const { return std::hash<std::string_view>()(iKey); }
  };

  std::vector<HOVSysJSONPair> m_Pairs;
  std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> m_PositionOfKey;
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
  /// Unsigned counts (sizes): an integer when it fits a signed 64-bit integer, else a real.
  HOVSysJSONValue(unsigned long iValue) : HOVSysJSONValue(static_cast<unsigned long long>(iValue)) {}
  HOVSysJSONValue(unsigned long long iValue);
  HOVSysJSONValue(double iValue) : m_Data(iValue) {}
  HOVSysJSONValue(const char* iText) : m_Data(std::string(iText ? iText : "")) {}
  HOVSysJSONValue(std::string iText) : m_Data(std::move(iText)) {}
  HOVSysJSONValue(std::string_view iText) : m_Data(std::string(iText)) {}
  HOVSysJSONValue(HOVSysJSONArray iArray) : m_Data(std::move(iArray)) {}
  HOVSysJSONValue(HOVSysJSONObject iObject) : m_Data(std::move(iObject)) {}
  /// Pointers other than text would silently become booleans: refused at compile time.
  HOVSysJSONValue(const void*) = delete;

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

inline HOVSysJSONArray::HOVSysJSONArray() = default;
inline HOVSysJSONArray::HOVSysJSONArray(const HOVSysJSONArray& iOther) = default;
inline HOVSysJSONArray::HOVSysJSONArray(HOVSysJSONArray&& ioOther) noexcept = default;
inline HOVSysJSONArray& HOVSysJSONArray::operator=(const HOVSysJSONArray& iOther) = default;
inline HOVSysJSONArray& HOVSysJSONArray::operator=(HOVSysJSONArray&& ioOther) noexcept = default;
inline HOVSysJSONArray::~HOVSysJSONArray() = default;
inline std::size_t HOVSysJSONArray::GetSize() const { return m_Values.size(); }
inline bool HOVSysJSONArray::IsEmpty() const { return m_Values.empty(); }
inline const HOVSysJSONValue& HOVSysJSONArray::operator[](std::size_t i) const { return m_Values[i]; }
inline HOVSysJSONValue& HOVSysJSONArray::operator[](std::size_t i) { return m_Values[i]; }
inline HOVSysJSONArray::const_iterator HOVSysJSONArray::begin() const { return m_Values.begin(); }
inline HOVSysJSONArray::const_iterator HOVSysJSONArray::end() const { return m_Values.end(); }

inline HOVSysJSONObject::HOVSysJSONObject() = default;
inline HOVSysJSONObject::HOVSysJSONObject(const HOVSysJSONObject& iOther) = default;
inline HOVSysJSONObject::HOVSysJSONObject(HOVSysJSONObject&& ioOther) noexcept = default;
inline HOVSysJSONObject& HOVSysJSONObject::operator=(const HOVSysJSONObject& iOther) = default;
inline HOVSysJSONObject& HOVSysJSONObject::operator=(HOVSysJSONObject&& ioOther) noexcept = default;
inline HOVSysJSONObject::~HOVSysJSONObject() = default;
inline std::size_t HOVSysJSONObject::GetSize() const { return m_Pairs.size(); }
inline bool HOVSysJSONObject::IsEmpty() const { return m_Pairs.empty(); }
inline const HOVSysJSONPair& HOVSysJSONObject::GetPair(std::size_t i) const { return m_Pairs[i]; }
inline HOVSysJSONObject::const_iterator HOVSysJSONObject::begin() const { return m_Pairs.begin(); }
inline HOVSysJSONObject::const_iterator HOVSysJSONObject::end() const { return m_Pairs.end(); }
