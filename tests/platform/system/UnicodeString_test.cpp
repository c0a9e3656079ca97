/*
 * VELUnicodeString is built from narrow text, wide text and paths, and the results are compared as
 * UTF-8 or converted back to wide characters. Valid text must survive in both directions, and text
 * that cannot be decoded must turn into U+FFFD without an error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "system/VELUnicodeString.h"

TEST(UnicodeString, NarrowAndWideLiteralsGiveTheSameUtf8) {
  struct Case { const char* narrow; const wchar_t* wide; };
  const Case cases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},                          // two-byte sequences
      {"\xE2\x82\xAC 5", L"\u20AC 5"},                                   // three bytes
      {"\xF0\x9F\x98\x80", L"\U0001F600"},                               // four bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VELUnicodeString(c.wide), VELUnicodeString(c.narrow)) << c.narrow;
    EXPECT_EQ(VELUnicodeString(c.narrow).ToWide(), std::wstring(c.wide)) << c.narrow;
  }
}

TEST(UnicodeString, InvalidCodePointsBecomeReplacementCharacters) {
  // 0xD800 is a surrogate and 0x110000 lies just past the last code point, 0x10FFFF, so neither
  // can be encoded. The closing 0 ends the string.
  const wchar_t bad[] = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), L'b', 0};
  // Each bad value gives its own U+FFFD, which is EF BF BD in UTF-8. The literal is split before
  // the b because a hex escape would take that letter as another digit.
  EXPECT_EQ(VELUnicodeString(bad).GetUTF8(), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
  // Malformed UTF-8: a truncated sequence, a stray continuation byte, an overlong form.
  EXPECT_EQ(VELUnicodeString("x\xC3").ToWide(), std::wstring(L"x\uFFFD"));
  EXPECT_EQ(VELUnicodeString("\x80y").ToWide(), std::wstring(L"\uFFFDy"));
  // These two bytes are an overlong form of the slash; each is replaced separately, so two
  // replacement characters come out.
  EXPECT_EQ(VELUnicodeString("\xC0\xAF").ToWide(), std::wstring(L"\uFFFD\uFFFD"));
}

TEST(UnicodeString, NullPointersBuildEmptyStrings) {
  // The casts pick the constructor, since a bare nullptr would fit both pointer types.
  EXPECT_TRUE(VELUnicodeString(static_cast<const char*>(nullptr)).IsEmpty());
  EXPECT_TRUE(VELUnicodeString(static_cast<const wchar_t*>(nullptr)).IsEmpty());
}

TEST(UnicodeString, PathRoundTrip) {
  const VELUnicodeString text(L"dump/\u00E9tape 1/Face-0.txt");
  // The conversion to a path is implicit here, and building a string from that path must give back
  // an equal value.
  const std::filesystem::path path = text;
  EXPECT_EQ(path.filename().string(), "Face-0.txt");
  EXPECT_EQ(VELUnicodeString(path), text);
  EXPECT_EQ(text.ToPath().parent_path().filename().string(), "\xC3\xA9tape 1");
}

TEST(UnicodeString, ConcatenationComparisonAndStreaming) {
  VELUnicodeString a("ab");
  a += VELUnicodeString(L"c");
  EXPECT_EQ(a + "d", VELUnicodeString("abcd"));
  // At the first difference c sorts before d, so the shorter way to equality never matters here.
  EXPECT_LT(VELUnicodeString("abc"), VELUnicodeString("abd"));
  EXPECT_EQ(a.GetLength(), 3u);
  std::ostringstream stream;
  stream << a;
  EXPECT_EQ(stream.str(), "abc");
}
