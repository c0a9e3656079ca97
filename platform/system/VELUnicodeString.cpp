/*
 * Converts between wide strings and the UTF-8 text held in m_Text. Construction encodes each wide
 * character with AppendUtf8, and ToWide walks the bytes with DecodeUtf8. Neither direction fails:
 * whatever cannot be represented becomes U+FFFD.
 */
#include "system/VELUnicodeString.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Surrogates, 0xD800 to 0xDFFF, are not characters in their own right and are refused in both
// directions.
bool IsValidCodePoint(char32_t iCode) { return iCode <= 0x10FFFF && (iCode < 0xD800 || iCode > 0xDFFF); }

void AppendUtf8(char32_t iCode, std::string& ioText) {
  if (!IsValidCodePoint(iCode)) iCode = kReplacement;
  if (iCode < 0x80) {
    ioText += static_cast<char>(iCode);
  } else if (iCode < 0x800) {
    // The lead byte carries the top bits and each following byte six more: U+00E9 becomes C3 A9.
    ioText += static_cast<char>(0xC0 | (iCode >> 6));
    ioText += static_cast<char>(0x80 | (iCode & 0x3F));
  } else if (iCode < 0x10000) {
    ioText += static_cast<char>(0xE0 | (iCode >> 12));
    ioText += static_cast<char>(0x80 | ((iCode >> 6) & 0x3F));
    ioText += static_cast<char>(0x80 | (iCode & 0x3F));
  } else {
    ioText += static_cast<char>(0xF0 | (iCode >> 18));
    ioText += static_cast<char>(0x80 | ((iCode >> 12) & 0x3F));
    ioText += static_cast<char>(0x80 | ((iCode >> 6) & 0x3F));
    ioText += static_cast<char>(0x80 | (iCode & 0x3F));
  }
}

// Decodes one code point starting at ioPos; a malformed or overlong sequence yields U+FFFD and
// consumes one byte, so decoding always advances.
char32_t DecodeUtf8(const std::string& iText, std::size_t& ioPos) {
  const auto lead = static_cast<unsigned char>(iText[ioPos]);
  int extra = 0;
  char32_t code = 0;
  if (lead < 0x80) { ++ioPos; return lead; }
  if ((lead & 0xE0) == 0xC0) { extra = 1; code = lead & 0x1F; }
  else if ((lead & 0xF0) == 0xE0) { extra = 2; code = lead & 0x0F; }
  else if ((lead & 0xF8) == 0xF0) { extra = 3; code = lead & 0x07; }
  else { ++ioPos; return kReplacement; }
  // The sequence would run past the end of the text; checking here keeps the loop below within
  // bounds.
  if (ioPos + extra >= iText.size()) { ++ioPos; return kReplacement; }
  for (int i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(iText[ioPos + i]);
    // Only the lead byte is consumed, so the offending byte is decoded afresh: C3 41 gives U+FFFD,
    // then 'A'.
    if ((next & 0xC0) != 0x80) { ++ioPos; return kReplacement; }
    code = (code << 6) | (next & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  // The table is indexed by the number of following bytes and rejects overlong forms: C0 80
  // decodes to 0, below the minimum of 0x80.
  if (code < kMinimum[extra] || !IsValidCodePoint(code)) { ++ioPos; return kReplacement; }
  ioPos += extra + 1;
  return code;
}

}  // namespace

VELUnicodeString::VELUnicodeString(const wchar_t* iWide)
    : VELUnicodeString(iWide ? std::wstring_view(iWide) : std::wstring_view()) {}

VELUnicodeString::VELUnicodeString(std::wstring_view iWide) {
  m_Text.reserve(iWide.size());
  // Every wchar_t is taken as a whole code point; surrogate pairs are not combined, so each half
  // becomes U+FFFD.
  for (wchar_t c : iWide) AppendUtf8(static_cast<char32_t>(c), m_Text);
}

std::wstring VELUnicodeString::ToWide() const {
  std::wstring wide;
  // Enough for any text, since each decoded character uses up at least one byte.
  wide.reserve(m_Text.size());
  // The loop has no increment of its own because DecodeUtf8 advances pos.
  for (std::size_t pos = 0; pos < m_Text.size();) wide += static_cast<wchar_t>(DecodeUtf8(m_Text, pos));
  return wide;
}
