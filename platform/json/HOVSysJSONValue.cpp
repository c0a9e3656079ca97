#include "json/HOVSysJSONValue.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

Json ToJson(const HOVSysJSONValue& iValue) {
  switch (iValue.GetType()) {
    case HOVSysJSONValue::Type::eNull: return Json(nullptr);
    case HOVSysJSONValue::Type::eBool: { bool b = false; iValue.GetBool(b); return Json(b); }
    case HOVSysJSONValue::Type::eInteger: { std::int64_t i = 0; iValue.GetInteger(i); return Json(i); }
    case HOVSysJSONValue::Type::eReal: {
      double d = 0.0;
      iValue.GetReal(d);
      return std::isfinite(d) ? Json(d) : Json(nullptr);
    }
    case HOVSysJSONValue::Type::eString: { std::string s; iValue.GetString(s); return Json(std::move(s)); }
    case HOVSysJSONValue::Type::eArray: {
      Json array = Json::array();
      for (const HOVSysJSONValue& item : *iValue.GetArray()) array.push_back(ToJson(item));
      return array;
    }
    case HOVSysJSONValue::Type::eObject: {
      // Keys are unique already: the pairs are appended to the ordered map's storage directly,
      // since its own insertion searches the keys before it and would make this quadratic.
      Json object = Json::object();
      auto& pairs = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
      pairs.reserve(iValue.GetObject()->GetSize());
      for (const HOVSysJSONPair& pair : *iValue.GetObject()) pairs.emplace_back(pair.GetKey(), ToJson(pair.GetValue()));
      return object;
    }
  }
  return Json(nullptr);
}

/// Builds values straight from the parser's events, with one open array or object per level:
/// each key goes through HOVSysJSONObject::Add (constant time on average), so an object of n keys
/// is read in O(n), and a duplicated key keeps its last value at its first position.
class ValueBuilder {
public:
  bool null() { return Put(HOVSysJSONValue()); }
  bool boolean(bool iValue) { return Put(HOVSysJSONValue(iValue)); }
  bool number_integer(Json::number_integer_t iValue) { return Put(HOVSysJSONValue(static_cast<long long>(iValue))); }
  // An unsigned number stays an integer when it fits a signed 64-bit integer, else it is a real.
  bool number_unsigned(Json::number_unsigned_t iValue) {
    return Put(HOVSysJSONValue(static_cast<unsigned long long>(iValue)));
  }
  bool number_float(Json::number_float_t iValue, const Json::string_t&) { return Put(HOVSysJSONValue(iValue)); }
  bool string(Json::string_t& ioValue) { return Put(HOVSysJSONValue(std::move(ioValue))); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) {
    m_Open.push_back({HOVSysJSONObject(), {}});
    return true;
  }
  bool key(Json::string_t& ioKey) {
    m_Open.back().m_Key = std::move(ioKey);
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) {
    m_Open.push_back({HOVSysJSONArray(), {}});
    return true;
  }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  /// The value read, once the whole text was parsed.
  HOVSysJSONValue& GetResult() { return m_Result; }

private:
  struct Level {
    HOVSysJSONValue m_Container;  // an array or an object
    std::string m_Key;            // the key of the next value of an object
  };

  bool Put(HOVSysJSONValue iValue) {
    if (m_Open.empty()) {
      m_Result = std::move(iValue);
      return true;
    }
    Level& level = m_Open.back();
    if (HOVSysJSONArray* array = level.m_Container.GetArray()) {
      array->Append(std::move(iValue));
    } else {
      level.m_Container.GetObject()->Add(std::move(level.m_Key), std::move(iValue));
      level.m_Key.clear();
    }
    return true;
  }
  bool Close() {
    HOVSysJSONValue done = std::move(m_Open.back().m_Container);
    m_Open.pop_back();
    return Put(std::move(done));
  }

  std::vector<Level> m_Open;
  HOVSysJSONValue m_Result;
};

// Nesting depth of a JSON text, brackets inside strings excluded; checked before parsing so that
// neither the parser nor the conversion recurses without bound on hostile input.
bool IsNestingWithin(std::string_view iText, int iMaxDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : iText) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > iMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

HOVSysJSONValue::HOVSysJSONValue(unsigned long long iValue) {
  if (iValue <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
    m_Data = static_cast<std::int64_t>(iValue);
  else
    m_Data = static_cast<double>(iValue);
}

HOVSysJSONArray::HOVSysJSONArray(std::initializer_list<HOVSysJSONValue> iValues) : m_Values(iValues) {}

void HOVSysJSONArray::Append(HOVSysJSONValue iValue) { m_Values.push_back(std::move(iValue)); }

bool HOVSysJSONArray::operator==(const HOVSysJSONArray& iOther) const { return m_Values == iOther.m_Values; }

void HOVSysJSONObject::Add(std::string iKey, HOVSysJSONValue iValue) {
  const auto [found, isNew] = m_PositionOfKey.try_emplace(iKey, m_Pairs.size());
  if (!isNew) {
    m_Pairs[found->second].GetValue() = std::move(iValue);
    return;
  }
  m_Pairs.emplace_back(std::move(iKey), std::move(iValue));
}

void HOVSysJSONObject::Add(HOVSysJSONPair iPair) {
  std::string key = iPair.GetKey();
  Add(std::move(key), std::move(iPair.GetValue()));
}

const HOVSysJSONValue* HOVSysJSONObject::Find(std::string_view iKey) const {
  const auto found = m_PositionOfKey.find(iKey);
  return found == m_PositionOfKey.end() ? nullptr : &m_Pairs[found->second].GetValue();
}

HOVSysJSONValue* HOVSysJSONObject::Find(std::string_view iKey) {
  return const_cast<HOVSysJSONValue*>(static_cast<const HOVSysJSONObject*>(this)->Find(iKey));
}

bool HOVSysJSONObject::operator==(const HOVSysJSONObject& iOther) const { return m_Pairs == iOther.m_Pairs; }

bool HOVSysJSONValue::GetBool(bool& oValue) const {
  if (const bool* value = std::get_if<bool>(&m_Data)) { oValue = *value; return true; }
  return false;
}

bool HOVSysJSONValue::GetInteger(std::int64_t& oValue) const {
  if (const std::int64_t* value = std::get_if<std::int64_t>(&m_Data)) { oValue = *value; return true; }
  return false;
}

bool HOVSysJSONValue::GetReal(double& oValue) const {
  if (const double* value = std::get_if<double>(&m_Data)) { oValue = *value; return true; }
  if (const std::int64_t* value = std::get_if<std::int64_t>(&m_Data)) { oValue = static_cast<double>(*value); return true; }
  return false;
}

bool HOVSysJSONValue::GetString(std::string& oValue) const {
  if (const std::string* value = std::get_if<std::string>(&m_Data)) { oValue = *value; return true; }
  return false;
}

std::string HOVSysJSONValue::ToText(int iIndent) const {
  // Invalid UTF-8 in a string is replaced rather than thrown about.
  return ToJson(*this).dump(iIndent < 0 ? -1 : iIndent, ' ', false, Json::error_handler_t::replace);
}

HRESULT HOVSysJSONValue::Parse(std::string_view iText, HOVSysJSONValue& oValue) {
  if (!IsNestingWithin(iText, kMaxDepth)) return E_FAIL;
  ValueBuilder builder;
  bool parsed = false;
  try {
    parsed = Json::sax_parse(iText.begin(), iText.end(), &builder);
  } catch (const std::exception&) {
    // The parser reports errors through parse_error; anything else (memory) is a failure too.
    parsed = false;
  }
  if (!parsed) return E_FAIL;
  oValue = std::move(builder.GetResult());
  return S_OK;
}
