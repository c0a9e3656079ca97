#pragma once
/// The host's text type: a UTF-8 string.
///
/// Built from narrow text (taken as UTF-8 bytes, unchanged), from wide text (each wchar_t is a
/// Unicode code point, UTF-32 on this platform, encoded to UTF-8; an invalid code point, a lone
/// surrogate or a value above U+10FFFF, becomes U+FFFD) or from a std::filesystem::path (its
/// native narrow form). `ToPath` gives the text back as a path. A null `const char*` or
/// `const wchar_t*` builds the empty string. Comparison is byte-wise (code-point order).
/// A value type: copies are independent; distinct objects may be used from different threads.
#include <compare>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

class VELUnicodeString {
public:
  VELUnicodeString() = default;
  VELUnicodeString(const char* iUtf8) : m_Text(iUtf8 ? iUtf8 : "") {}
  VELUnicodeString(std::string iUtf8) : m_Text(std::move(iUtf8)) {}
  VELUnicodeString(std::string_view iUtf8) : m_Text(iUtf8) {}
  VELUnicodeString(const wchar_t* iWide);
  VELUnicodeString(std::wstring_view iWide);
  VELUnicodeString(const std::wstring& iWide) : VELUnicodeString(std::wstring_view(iWide)) {}
  VELUnicodeString(const std::filesystem::path& iPath) : m_Text(iPath.string()) {}

  /// The UTF-8 bytes, null-terminated; valid until the string is changed or destroyed.
  const char* c_str() const { return m_Text.c_str(); }
  const std::string& GetUTF8() const { return m_Text; }
  /// The text as wide characters (one code point each); malformed UTF-8 bytes become U+FFFD.
  std::wstring ToWide() const;
  std::filesystem::path ToPath() const { return std::filesystem::path(m_Text); }
  operator std::filesystem::path() const { return ToPath(); }

  /// Length in bytes of the UTF-8 text.
  std::size_t GetLength() const { return m_Text.size(); }
  bool IsEmpty() const { return m_Text.empty(); }
  void Clear() { m_Text.clear(); }

  VELUnicodeString& operator+=(const VELUnicodeString& iOther) {
    m_Text += iOther.m_Text;
    return *this;
  }
  friend VELUnicodeString operator+(VELUnicodeString iLeft, const VELUnicodeString& iRight) {
    iLeft += iRight;
    return iLeft;
  }
  bool operator==(const VELUnicodeString& iOther) const = default;
  auto operator<=>(const VELUnicodeString& iOther) const = default;

private:
  std::string m_Text;
};

inline std::ostream& operator<<(std::ostream& ioStream, const VELUnicodeString& iText) {
  return ioStream << iText.GetUTF8();
}
