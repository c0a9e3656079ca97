#include "json/HOVSysJSONValue.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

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
      Json object = Json::object();
      for (const HOVSysJSONPair& pair : *iValue.GetObject()) object[pair.GetKey()] = ToJson(pair.GetValue());
      return object;
    }
  }
  return Json(nullptr);
}

HOVSysJSONValue FromJson(const Json& iJson) {
  switch (iJson.type()) {
    case Json::value_t::boolean: return HOVSysJSONValue(iJson.get<bool>());
    case Json::value_t::number_integer: return HOVSysJSONValue(static_cast<long long>(iJson.get<std::int64_t>()));
    case Json::value_t::number_unsigned: {
      const auto u = iJson.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return HOVSysJSONValue(static_cast<long long>(u));
      return HOVSysJSONValue(static_cast<double>(u));
    }
    case Json::value_t::number_float: return HOVSysJSONValue(iJson.get<double>());
    case Json::value_t::string: return HOVSysJSONValue(iJson.get<std::string>());
    case Json::value_t::array: {
      HOVSysJSONArray array;
      for (const Json& item : iJson) array.Append(FromJson(item));
      return array;
    }
    case Json::value_t::object: {
      HOVSysJSONObject object;
      for (auto it = iJson.begin(); it != iJson.end(); ++it) object.Add(it.key(), FromJson(it.value()));
      return object;
    }
    default: return HOVSysJSONValue();
  }
}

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

HOVSysJSONArray::HOVSysJSONArray(std::initializer_list<HOVSysJSONValue> iValues) : m_Values(iValues) {}

void HOVSysJSONArray::Append(HOVSysJSONValue iValue) { m_Values.push_back(std::move(iValue)); }

bool HOVSysJSONArray::operator==(const HOVSysJSONArray& iOther) const { return m_Values == iOther.m_Values; }

void HOVSysJSONObject::Add(std::string iKey, HOVSysJSONValue iValue) {
  if (HOVSysJSONValue* existing = Find(iKey)) {
    *existing = std::move(iValue);
    return;
  }
  m_Pairs.emplace_back(std::move(iKey), std::move(iValue));
}

void HOVSysJSONObject::Add(HOVSysJSONPair iPair) {
  std::string key = iPair.GetKey();
  Add(std::move(key), std::move(iPair.GetValue()));
}

const HOVSysJSONValue* HOVSysJSONObject::Find(std::string_view iKey) const {
  for (const HOVSysJSONPair& pair : m_Pairs) {
    if (pair.GetKey() == iKey) return &pair.GetValue();
  }
  return nullptr;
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
  Json parsed = Json::parse(iText.begin(), iText.end(), nullptr, false);
  if (parsed.is_discarded()) return E_FAIL;
  oValue = FromJson(parsed);
  return S_OK;
}
