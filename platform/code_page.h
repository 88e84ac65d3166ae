// Conversions between code pages and UTF-16, on glibc iconv, behaving as the Windows
// MultiByteToWideChar / WideCharToMultiByte do with flags 0: bytes invalid in the source
// and characters the target lacks become the substitute and the conversion goes on.
// Substitutes: U+FFFD for invalid UTF-8 and for a lone surrogate written as UTF-8; "?"
// (U+003F, code page 936's default character) for undecodable code-page-936 bytes and
// for characters code page 936 lacks. No best-fit mapping.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform {

inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageUtf8 = 65001;
// The system's ANSI code page: 936 on this platform.
int ansi_code_page();
// Whether the conversions below know `code_page` (936 and 65001).
bool code_page_supported(int code_page);

// `bytes` in `code_page` to UTF-16 code units (no terminator added or expected).
// An unsupported code page gives an empty result.
std::u16string multibyte_to_wide(int code_page, const std::string& bytes);

// UTF-16 units to `code_page`. An unsupported code page gives an empty result.
std::string wide_to_multibyte(int code_page, const std::u16string& units);

// UTF-8 straight to code page 936 in one pass: byte for byte the result of
// wide_to_multibyte(936, multibyte_to_wide(65001, utf8)), without the UTF-16 copy.
std::string utf8_to_gbk_direct(std::string_view utf8);

}  // namespace platform
