/*
 * Checks that points and vectors survive the trip to JSON text and back, that the readers refuse
 * other shapes, and that whole documents survive a trip through a file. Text goes through
 * HOVSysJSONValue::Parse first and its value then goes to fromJSON, so bad syntax and a wrong
 * shape are told apart.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "json/VELMathJSON.h"

TEST(MathJSON, PointForms) {
  const VELMathPoint p(0.1, -2.0, 1.0 / 3.0);
  // Options(true) gives the array form and Options(false) the keyed form; in both, a whole
  // coordinate such as 1 is still written as a real, 1.0.
  EXPECT_EQ(VELMathJSON::json(VELMathPoint(1, 2.5, -3), VELMathJSON::Options(true)).ToText(), "[1.0,2.5,-3.0]");
  EXPECT_EQ(VELMathJSON::json(VELMathPoint2D(1, 2.5), VELMathJSON::Options(false)).ToText(), R"({"x":1.0,"y":2.5})");
  for (bool asArray : {true, false}) {
    VELMathPoint back;
    HOVSysJSONValue parsed;
    ASSERT_EQ(HOVSysJSONValue::Parse(VELMathJSON::json(p, VELMathJSON::Options(asArray)).ToText(), parsed), S_OK);
    ASSERT_TRUE(VELMathJSON::fromJSON(parsed, back));
    EXPECT_EQ(back, p);  // exact: the text keeps every double
  }
}

TEST(MathJSON, ReadersRejectOtherShapes) {
  // All of these are valid JSON, so Parse accepts them and the refusal must come from fromJSON:
  // wrong counts, a string coordinate, a missing z, or no container at all.
  const char* bad[] = {"[1,2]", "[1,2,3,4]", R"([1,"2",3])", R"({"x":1,"y":2})", R"({"x":1,"y":2,"w":3})", "3", "null"};
  for (const char* text : bad) {
    HOVSysJSONValue value;
    ASSERT_EQ(HOVSysJSONValue::Parse(text, value), S_OK) << text;
    VELMathPoint point(7, 7, 7);
    EXPECT_FALSE(VELMathJSON::fromJSON(value, point)) << text;
    EXPECT_EQ(point, VELMathPoint(7, 7, 7)) << text;
  }
  // The text refused above as a 3D point is a good 2D vector, and integers are accepted as
  // coordinates.
  HOVSysJSONValue ints;
  ASSERT_EQ(HOVSysJSONValue::Parse("[1,2]", ints), S_OK);
  VELMathVector2D v;
  EXPECT_TRUE(VELMathJSON::fromJSON(ints, v));
  EXPECT_EQ(v, VELMathVector2D(1, 2));
}

TEST(MathJSON, FileRoundTrip) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vel_mathjson_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  HOVSysJSONObject object;
  HOVSysJSONArray curves;
  curves.Append(HOVSysJSONArray{VELMathJSON::json(VELMathPoint(0, 0, 0)), VELMathJSON::json(VELMathPoint(1, 2, 3))});
  object.Add("curves", curves);
  const HOVSysJSONValue document(object);
  const VELUnicodeString path((dir / "00_curves.json").string());
  ASSERT_EQ(VELMathJSON::writeToFile(document, path), S_OK);
  HOVSysJSONValue back;
  ASSERT_EQ(VELMathJSON::readFromFile(path, back), S_OK);
  EXPECT_EQ(back, document);

  // The directory "missing" is not created beforehand, and the writer fails rather than creating
  // it.
  EXPECT_EQ(VELMathJSON::writeToFile(document, VELUnicodeString((dir / "missing" / "x.json").string())), E_FAIL);
  HOVSysJSONValue untouched(1);
  EXPECT_EQ(VELMathJSON::readFromFile(VELUnicodeString((dir / "absent.json").string()), untouched), E_FAIL);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read below.
  std::ofstream(dir / "broken.json") << "{\"a\":";
  EXPECT_EQ(VELMathJSON::readFromFile(VELUnicodeString((dir / "broken.json").string()), untouched), E_FAIL);
  EXPECT_EQ(untouched, HOVSysJSONValue(1));
  std::filesystem::remove_all(dir);
}
