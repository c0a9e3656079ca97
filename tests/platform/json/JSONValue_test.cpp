#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/HOVSysJSONValue.h"

namespace {

// A dump document as the debug writers build it: paths, an operation code, points, flags.
HOVSysJSONValue DumpDocument() {
  HOVSysJSONObject object;
  object.Add("OperA", "dump/00_BooleanA.poly");
  object.Add("OperB", std::string("dump/00_BooleanB.poly"));
  object.Add("operation", 3);
  HOVSysJSONArray curve;
  curve.Append(HOVSysJSONArray{0.1, 1.0 / 3.0, -2.5e-12});
  curve.Append(HOVSysJSONArray{1e300, -0.0, 123456789.123456789});
  object.Add("Curve3D", curve);
  object.Add("ThicknessIn", 0.35);
  object.Add("closed", true);
  object.Add("none", nullptr);
  object.Add("big", static_cast<long long>(1) << 53);
  object.Add("text", "quote \" backslash \\ tab \t \xC3\xA9");
  return object;
}

}  // namespace

TEST(JSONValue, RoundTripKeepsValuesOrderAndTypes) {
  const HOVSysJSONValue document = DumpDocument();
  for (int indent : {-1, 0, 2}) {
    HOVSysJSONValue back;
    ASSERT_EQ(HOVSysJSONValue::Parse(document.ToText(indent), back), S_OK) << indent;
    EXPECT_EQ(back, document) << indent;
    EXPECT_EQ(back.ToText(indent), document.ToText(indent));
  }
  const HOVSysJSONObject* object = document.GetObject();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetPair(0).GetKey(), "OperA");
  EXPECT_EQ(object->GetPair(object->GetSize() - 1).GetKey(), "text");
}

TEST(JSONValue, CompactTextShape) {
  HOVSysJSONObject object;
  object.Add("b", 1);
  object.Add("a", HOVSysJSONArray{1.5, "x", false});
  object.Add("b", 2);  // an existing key keeps its place and takes the new value
  EXPECT_EQ(HOVSysJSONValue(object).ToText(), R"({"b":2,"a":[1.5,"x",false]})");
  EXPECT_EQ(HOVSysJSONValue(0.1).ToText(), "0.1");
  const std::vector<int> items(3);
  EXPECT_TRUE(HOVSysJSONValue(items.size()).IsInteger());
  EXPECT_TRUE(HOVSysJSONValue(std::numeric_limits<unsigned long long>::max()).IsReal());
  EXPECT_EQ(HOVSysJSONValue(std::numeric_limits<double>::quiet_NaN()).ToText(), "null");
  EXPECT_EQ(HOVSysJSONValue(std::numeric_limits<double>::infinity()).ToText(), "null");
}

TEST(JSONValue, TypedGettersLeaveOutputsOnMismatch) {
  const HOVSysJSONValue integer(42);
  std::int64_t i = 0;
  double d = 0;
  std::string s = "keep";
  bool b = true;
  EXPECT_TRUE(integer.GetInteger(i));
  EXPECT_EQ(i, 42);
  EXPECT_TRUE(integer.GetReal(d));  // an integer reads as a real
  EXPECT_EQ(d, 42.0);
  EXPECT_FALSE(integer.GetString(s));
  EXPECT_EQ(s, "keep");
  EXPECT_FALSE(integer.GetBool(b));
  EXPECT_TRUE(b);
  EXPECT_EQ(integer.GetArray(), nullptr);
  EXPECT_EQ(integer.GetObject(), nullptr);
  EXPECT_TRUE(HOVSysJSONValue().IsNull());
  EXPECT_FALSE(HOVSysJSONValue(2.5).GetInteger(i));
  EXPECT_EQ(i, 42);
}

TEST(JSONValue, ParsedNumbers) {
  HOVSysJSONValue value;
  ASSERT_EQ(HOVSysJSONValue::Parse(R"([1, -7, 2.5, 1e2, 18446744073709551615, {"k": "v"}])", value), S_OK);
  const HOVSysJSONArray& array = *value.GetArray();
  ASSERT_EQ(array.GetSize(), 6u);
  EXPECT_TRUE(array[0].IsInteger());
  EXPECT_TRUE(array[1].IsInteger());
  EXPECT_TRUE(array[2].IsReal());
  EXPECT_TRUE(array[3].IsReal());
  EXPECT_TRUE(array[4].IsReal());  // beyond the signed 64-bit range
  std::string v;
  ASSERT_NE(array[5].GetObject(), nullptr);
  EXPECT_TRUE(array[5].GetObject()->Find("k")->GetString(v));
  EXPECT_EQ(v, "v");
  EXPECT_EQ(array[5].GetObject()->Find("missing"), nullptr);
}

TEST(JSONValue, MalformedTextFailsAndKeepsTheOutput) {
  const char* bad[] = {"", "{", "[1,]", R"({"a":1,})", "nul", "[1] 2", R"({"a" 1})", "\"unterminated"};
  for (const char* text : bad) {
    HOVSysJSONValue value(7);
    EXPECT_EQ(HOVSysJSONValue::Parse(text, value), E_FAIL) << text;
    EXPECT_EQ(value, HOVSysJSONValue(7)) << text;
  }
}

// Hostile nesting is refused before any recursion; nesting within the limit reads back.
TEST(JSONValue, NestingDepthIsBounded) {
  const int limit = HOVSysJSONValue::kMaxDepth;
  HOVSysJSONValue value(7);
  EXPECT_EQ(HOVSysJSONValue::Parse(std::string(100000, '[') + std::string(100000, ']'), value), E_FAIL);
  EXPECT_EQ(value, HOVSysJSONValue(7));
  EXPECT_EQ(HOVSysJSONValue::Parse(std::string(limit, '[') + std::string(limit, ']'), value), S_OK);
  // Brackets inside strings do not count.
  EXPECT_EQ(HOVSysJSONValue::Parse("\"" + std::string(2 * limit, '[') + "\"", value), S_OK);
}

// An object of many keys, some given twice: every key keeps its first position and its last
// value, every key is found, and the text written is the compact JSON of those pairs in that
// order (each key and value as nlohmann-json writes it). A size where a search through the
// pairs for every key would be slow.
TEST(JSONValue, ManyKeysKeepFirstPositionsAndLastValues) {
  constexpr int kKeys = 20000;
  constexpr int kRepeatEvery = 7;  // keys given a second time at the end, with a new value
  const auto keyOf = [](int k) { return "key" + std::to_string((k * 7919) % kKeys); };  // not in sorted order
  std::string text = "{";
  std::vector<std::pair<std::string, nlohmann::json>> expected;  // first positions, last values
  for (int k = 0; k < kKeys; ++k) {
    text += (k ? "," : "") + nlohmann::json(keyOf(k)).dump() + ":" + std::to_string(k);
    expected.emplace_back(keyOf(k), k);
  }
  for (int k = 0; k < kKeys; k += kRepeatEvery) {
    const std::string again = "again " + std::to_string(k);
    text += "," + nlohmann::json(keyOf(k)).dump() + ":" + nlohmann::json(again).dump();
    expected[static_cast<std::size_t>(k)].second = again;
  }
  text += "}";
  std::string expectedText = "{";
  for (const auto& [key, item] : expected) {
    expectedText += (expectedText.size() > 1 ? "," : "") + nlohmann::json(key).dump() + ":" + item.dump();
  }
  expectedText += "}";

  HOVSysJSONValue value;
  ASSERT_EQ(HOVSysJSONValue::Parse(text, value), S_OK);
  const HOVSysJSONObject* object = value.GetObject();
  ASSERT_TRUE(object);
  ASSERT_EQ(object->GetSize(), expected.size());
  for (std::size_t position = 0; position < expected.size(); ++position) {
    const std::string& key = expected[position].first;
    ASSERT_EQ(object->GetPair(position).GetKey(), key) << position;
    const HOVSysJSONValue* found = object->Find(key);
    ASSERT_TRUE(found) << key;
    EXPECT_EQ(found, &object->GetPair(position).GetValue()) << key;
  }
  EXPECT_EQ(value.ToText(), expectedText);
  HOVSysJSONValue back;
  ASSERT_EQ(HOVSysJSONValue::Parse(value.ToText(2), back), S_OK);
  EXPECT_EQ(back, value);
}

// Copies and moves keep the key index with the pairs: each object finds its own values.
TEST(JSONValue, CopiedAndMovedObjectsFindTheirOwnKeys) {
  HOVSysJSONObject original;
  original.Add("a", 1);
  original.Add("b", 2);
  HOVSysJSONObject copy = original;
  copy.Add("a", 10);
  copy.Add("c", 3);
  EXPECT_EQ(*original.Find("a"), HOVSysJSONValue(1));
  EXPECT_EQ(original.Find("c"), nullptr);
  EXPECT_EQ(*copy.Find("a"), HOVSysJSONValue(10));
  EXPECT_EQ(copy.GetPair(0).GetKey(), "a") << "a replaced value keeps its position";
  HOVSysJSONObject moved = std::move(copy);
  EXPECT_EQ(*moved.Find("c"), HOVSysJSONValue(3));
  moved.Add(HOVSysJSONPair("d", 4));
  EXPECT_EQ(moved.GetSize(), 4u);
  EXPECT_EQ(moved.GetPair(3).GetKey(), "d");
  HOVSysJSONObject assigned;
  assigned.Add("z", 0);
  assigned = original;
  EXPECT_EQ(assigned.Find("z"), nullptr);
  EXPECT_EQ(*assigned.Find("b"), HOVSysJSONValue(2));
  EXPECT_EQ(assigned, original);
}
